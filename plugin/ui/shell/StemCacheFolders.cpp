/*
 * Finds the stem caches of the sessions under a data root and measures a folder's size on disk,
 * reading only.
 */
#include "StemCacheFolders.h"

#include "core/ApplicationPaths.h"

namespace StemCacheFolders
{
juce::Array<juce::File> findOtherSessionStemCacheFolders (const juce::File& root, const juce::String& prefix,
                                                          const juce::File& skipSession)
{
    juce::Array<juce::File> found;

    for (const auto& session : root.findChildFiles (juce::File::findDirectories, false, prefix + "*"))
    {
        const auto cache = session.getChildFile (ApplicationPaths::getStemsFolderName());

        // `skipSession` is compared with the session folder, not with the cache inside it.
        if (session != skipSession && cache.isDirectory() && ApplicationPaths::isSessionStemCacheFolder (cache, root, prefix))
            found.add (cache);
    }

    // The directory scan promises no order, so sorting gives the same folders in the same
    // sequence.
    found.sort();
    return found;
}

juce::int64 getFolderSizeBytes (const juce::File& folder)
{
    juce::int64 total = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (! entry.getFile().isSymbolicLink())
            total += entry.getFileSize();

    return total;
}
}
