/*
 * Clears away what earlier helpers of this user left on disk: shared-memory rings and rendezvous
 * files. Rings are judged in two steps: the shared-memory folder gives the candidates by name and
 * owner, then the memory maps of this user's processes show which of them are still in use, and
 * the rest are unlinked. Rendezvous files get no such test, so the caller must hold the instance
 * lock first. Both removals go through the same ownership check and return how many files went.
 */
#include "CaptureLeftovers.h"

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace TavikCapture::CaptureLeftovers
{
namespace
{
    // lstat looks at the entry itself, so a symbolic link is refused whatever it points to. A file
    // that has gone missing, a folder or another user's file gives false too.
    bool isOwnFile (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid();
    }

    // Every ring file that a process of this user maps now, by name. The maps of other users'
    // processes cannot be read and hold none of this user's rings (they are 0600).
    std::set<juce::String> mappedRingNames (const juce::File& processFolder, const juce::File& sharedMemoryFolder)
    {
        std::set<juce::String> names;
        const auto prefix = sharedMemoryFolder.getFullPathName() + "/";

        for (const auto& entry : juce::RangedDirectoryIterator (processFolder, false, "*", juce::File::findDirectories))
        {
            const auto process = entry.getFile();

            if (! process.getFileName().containsOnly ("0123456789") || ! isOwnFile (process.getChildFile ("maps")))
                continue;

            juce::StringArray lines;
            process.getChildFile ("maps").readLines (lines);

            // A line ending in the folder, a slash and a ring name yields that name. Cutting at
            // the next space also drops the " (deleted)" that Linux appends once a mapped file has
            // been unlinked.
            for (const auto& line : lines)
                if (const auto at = line.indexOf (prefix); at >= 0)
                    if (const auto name = line.substring (at + prefix.length()).upToFirstOccurrenceOf (" ", false, false); isRingFileName (name))
                        names.insert (name);
        }

        return names;
    }
}

bool isRingFileName (const juce::String& name)
{
    // 4 characters of prefix and 24 digits make 28. The length must be tested as well, because
    // containsOnly accepts an empty string.
    return name.length() == 28 && name.startsWith ("qcb.") && name.substring (4).containsOnly ("0123456789abcdef");
}

int removeAbandonedRings (const juce::File& sharedMemoryFolder, const juce::File& processFolder)
{
    std::vector<juce::File> candidates;

    // The folder is listed before the maps are read. In the other order, a ring created and mapped
    // between the two steps would be a candidate that no map mentions, and would be removed while
    // in use.
    for (const auto& entry : juce::RangedDirectoryIterator (sharedMemoryFolder, false, "qcb.*", juce::File::findFiles))
        if (isRingFileName (entry.getFile().getFileName()) && isOwnFile (entry.getFile()))
            candidates.push_back (entry.getFile());

    if (candidates.empty())
        return 0;

    const auto mapped = mappedRingNames (processFolder, sharedMemoryFolder);
    int removed = 0;

    for (const auto& ring : candidates)
        if (mapped.count (ring.getFileName()) == 0 && ::unlink (ring.getFullPathName().toRawUTF8()) == 0)
            ++removed;

    return removed;
}

int removeRendezvousLeftovers (const juce::File& rendezvousFile)
{
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (rendezvousFile.getParentDirectory(), false, ".rendezvous-*", juce::File::findFiles))
        if (isOwnFile (entry.getFile()) && entry.getFile().deleteFile())
            ++removed;

    // deleteFile also returns true for a file that does not exist, so the ownership check in front
    // keeps a missing rendezvous out of the count.
    if (isOwnFile (rendezvousFile) && rendezvousFile.deleteFile())
        ++removed;

    return removed;
}
}
