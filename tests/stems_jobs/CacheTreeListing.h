#pragma once

#include "stems/StemCacheFiles.h"

#include <juce_core/juce_core.h>

// Every entry below folder, links not followed, sorted: its path from folder, and a file's digest,
// a link's target or a folder's "/". Two listings are equal only when nothing below folder was
// created, changed, moved or removed.
inline juce::StringArray treeWithDigests (const juce::File& folder)
{
    juce::StringArray entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const auto name = file.getRelativePathFrom (folder);

        if (file.isSymbolicLink())
            entries.add (name + " -> " + file.getNativeLinkedTarget());
        else if (file.isDirectory())
            entries.add (name + "/");
        else
            entries.add (name + " " + StemCacheFiles::computeFileMd5Hex (file));
    }

    entries.sort (false);
    return entries;
}
