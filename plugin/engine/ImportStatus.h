#pragma once

#include "core/SharedText.h"

#include <atomic>

// What the views show of the running import beyond the job flags: its progress, its conversion
// quality and the last failure for the information bar.
//
// Writers: importProgressPercent and isHdResamplingImport by the engine (the audio thread when an
// import is armed or ends, the import thread while it runs); hintText by the message thread when an
// import fails or succeeds. Readers: the views.
struct ImportStatus
{
    std::atomic<int> importProgressPercent { 0 };       // 0..100
    std::atomic<bool> isHdResamplingImport { false };   // the running import converts with the HD quality
    SharedText hintText;                                // "Import failed: <file>: <reason>", else empty
};
