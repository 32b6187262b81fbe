#pragma once

#include "platform/linux/FolderHandle.h"

#include <juce_core/juce_core.h>

// The only deletions of stem-cache folders, and the way into them. A track's folder path comes from
// outside (a restored state, a project file), so it is trusted only when its text names a folder
// directly inside the session's stem-cache root, whose name begins with "Track " exactly (names
// are compared case-sensitively), and that needs no normalising (no "..", ".", doubled or trailing
// separator). Below the session folder nothing is followed: the root and the track folders are
// opened from the folder above them without following a link, a link named like a track folder is
// removed itself, its target is left alone, and a root that is a link, or lies below one, is not
// touched at all.
//
// Threads: any; deletions on the message thread (and engine teardown, which runs there).
class StemCacheFolders
{
public:
    static bool isTrackFolderPath (const juce::String& path, const juce::File& root);

    // Why the stems of a track folder that is a link (or no folder) are not read, as a clause
    // after what was refused.
    static constexpr const char* linkedFolderClause = "its folder in the stem cache is a link or not a folder";

    // The root, from its session folder; made when create and missing. Closed when it is a link
    // or not a folder.
    static FolderHandle openRoot (const juce::File& root, bool create);

    // The track folder of a cache record: a "Track " folder whose parent is a folder named as the
    // stem-cache root, each of the two opened without following a link. Closed otherwise.
    static FolderHandle openTrackFolder (const juce::String& path);

    // Deletes the folder named by path when isTrackFolderPath holds, then the root when it is left
    // empty. True when something was deleted.
    static bool deleteTrackFolder (const juce::String& path, const juce::File& root);

    // Deletes root when it is a real folder (not a link) without entries.
    static void deleteRootIfEmpty (const juce::File& root);
};
