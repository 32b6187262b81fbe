#pragma once

#include <juce_core/juce_core.h>

// The stem caches of the other sessions, which the settings menu sizes and offers to clear.
namespace SessionStemCaches
{
    // The "Stems.nosync" folder of every session folder (prefix...) directly inside root, except
    // the one at excludedFolderPath (the current session).
    juce::Array<juce::File> findOtherSessionStemCacheFolders (const juce::File& root, const juce::String& prefix,
                                                              const juce::String& excludedFolderPath);

    // The bytes of every file below the folder, at any depth; 0 for an empty or missing folder.
    juce::int64 getFolderSizeBytes (const juce::File& folder);

    // Deletes each folder that is still a session's stem cache under root, measuring it first, and
    // returns the bytes of the folders whose deletion succeeded (one failing even in part counts
    // nothing). Any thread: it only touches the file system.
    juce::int64 deleteStemCacheFolders (const juce::Array<juce::File>& folders, const juce::File& root,
                                        const juce::String& prefix);
}
