#pragma once

#include <juce_core/juce_core.h>

// Exports, the MP3 stage and reel recordings stage their work in the temporary folder; whatever a
// failed run leaves there is removed once per process, a little after the first editor opens, when
// it is more than a day old. Only items a day old are touched, so exports running now are safe.
// Deletion failures are ignored. Message thread.
namespace ExportLeftoverSweep
{
    inline constexpr juce::int64 ageLimitMs = 86400000;

    // Posts the sweep to the message thread the first time it is called in this process.
    // True when this call posted it.
    bool postOncePerProcess();

    // Removes the stale leftovers directly inside `tempFolder` (and the stale sessions inside its
    // reel sessions folder) last modified before nowMs - one day.
    void sweep (const juce::File& tempFolder, juce::int64 nowMs);

    // Removes the folders directly inside `folder` whose names begin with `prefix` and that were
    // last modified before `cutoffMs`. Files are left alone.
    void sweepStaleFolders (const juce::File& folder, const juce::String& prefix, juce::int64 cutoffMs);
}
