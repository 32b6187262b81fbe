#pragma once

#include <juce_core/juce_core.h>

// The only deletions of stem-cache folders. A track's folder path comes from outside (a restored
// state, a project file), so it is trusted only when its text names a folder directly inside the
// session's stem-cache root, whose name begins with "Track " exactly (names are compared
// case-sensitively), and that needs no normalising (no "..", ".", doubled or trailing separator).
// Symbolic links are never followed: a link named like a track folder is removed itself, its
// target is left alone, and a root that is a link, or lies below one, is not touched at all.
//
// Threads: the message thread (and engine teardown, which runs there).
class StemCacheFolders
{
public:
    static bool isTrackFolderPath (const juce::String& path, const juce::File& root);

    // Deletes the folder named by path when isTrackFolderPath holds, then the root when it is left
    // empty. True when something was deleted.
    static bool deleteTrackFolder (const juce::String& path, const juce::File& root);

    // Deletes root when it is a real folder (not a link) without entries.
    static void deleteRootIfEmpty (const juce::File& root);
};
