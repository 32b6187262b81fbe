#pragma once

#include "core/SharedText.h"

#include <atomic>

// What the views show of the running import beyond the job flags: its progress, its conversion
// quality, the last failure or notice for the information bar, and what the last install asked of them.
//
// Writers: importProgressPercent and isHdResamplingImport by the engine (the audio thread when an
// import is armed or ends, the import thread while it runs); hintText and the unshown outcomes by
// the message thread when an import fails or succeeds; the completion fields by the audio thread's
// install. Readers: the views (the tempo and key prompt after an install, and the File Not Found
// notice, are DialogRequest flags).
struct ImportStatus
{
    std::atomic<int> importProgressPercent { 0 };       // 0..100
    std::atomic<bool> isHdResamplingImport { false };   // the running import converts with the HD quality
    SharedText hintText;                                // "Import failed: <file>: <reason>", a successful import's
                                                        // notice ("<file> ends early: 0:42 of 1:30 read"), else empty

    // The failures and notices the information bar has not taken yet, oldest first: the relay adds
    // each one (message thread), the bar takes them all on its tick (message thread). Without an
    // editor to take them only the first maxUnshownOutcomes are kept.
    static constexpr int maxUnshownOutcomes = 32;
    SharedValue<juce::StringArray> unshownOutcomes;

    void addOutcome (const juce::String& text)
    {
        hintText.set (text);

        if (auto unshown = unshownOutcomes.get(); text.isNotEmpty() && unshown.size() < maxUnshownOutcomes)
        {
            unshown.add (text);
            unshownOutcomes.set (unshown);
        }
    }

    juce::StringArray takeUnshownOutcomes()
    {
        auto taken = unshownOutcomes.get();
        unshownOutcomes.set ({});
        return taken;
    }

    std::atomic<bool> importFinished { false };         // an import has been installed
    std::atomic<int> importCompletionCount { 0 };       // installs, user and restore imports
    std::atomic<int> userImportCount { 0 };             // installs of user imports

    // A host restore re-imports the tracks' last files while this holds: from construction until the
    // first user import (its install clears it) or the first restore (the state's apply clears it).
    std::atomic<bool> autoReimportOnRestore { true };
};
