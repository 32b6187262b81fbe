/*
 * Finds, measures and deletes the stem folders of sessions by walking the file system, with no
 * state kept between calls. A list from the finder can be handed to the deleter later, because the
 * deleter checks every folder again before it measures and removes it.
 */
#include "SessionStemCaches.h"

#include "core/ApplicationPaths.h"

namespace SessionStemCaches
{
juce::Array<juce::File> findOtherSessionStemCacheFolders (const juce::File& root, const juce::String& prefix,
                                                          const juce::String& excludedFolderPath)
{
    juce::Array<juce::File> caches;

    if (root.getFullPathName().isEmpty() || ! root.isDirectory())
        return caches;

    for (const auto& entry : juce::RangedDirectoryIterator (root, false, prefix + "*", juce::File::findDirectories))
    {
        const auto session = entry.getFile();

        // The comparison is on the exact path text, so excludedFolderPath has to be spelled as the
        // iterator returns it.
        if (session.getFullPathName() == excludedFolderPath)
            continue;

        const auto cache = session.getChildFile (ApplicationPaths::getStemsFolderName());

        if (cache.isDirectory() && ApplicationPaths::isSessionStemCacheFolder (cache, root, prefix))
            caches.add (cache);
    }

    return caches;
}

juce::int64 getFolderSizeBytes (const juce::File& folder)
{
    juce::int64 total = 0;

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return total;

    // The sum is of file lengths, not of the blocks used on disk.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        total += entry.getFileSize();

    return total;
}

juce::int64 deleteStemCacheFolders (const juce::Array<juce::File>& folders, const juce::File& root, const juce::String& prefix)
{
    juce::int64 freed = 0;

    for (const auto& folder : folders)
    {
        if (! ApplicationPaths::isSessionStemCacheFolder (folder, root, prefix))
            continue;

        // Measured before the deletion, since afterwards there is nothing left to count.
        const auto size = getFolderSizeBytes (folder);

        if (folder.deleteRecursively())
            freed += size;
    }

    return freed;
}
}
