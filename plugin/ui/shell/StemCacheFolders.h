#pragma once

#include <juce_core/juce_core.h>

// The stem caches of the data root's sessions: each "Stems.nosync" folder directly inside a
// "<prefix>n" folder. Message thread (they scan the disk).
namespace StemCacheFolders
{
    // Every session's stem cache except the one inside `skipSession`.
    juce::Array<juce::File> findOtherSessionStemCacheFolders (const juce::File& root, const juce::String& prefix,
                                                              const juce::File& skipSession);

    // The bytes of every file below the folder; symbolic links are not followed.
    juce::int64 getFolderSizeBytes (const juce::File& folder);
}
