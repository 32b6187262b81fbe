#include "StemCacheFolders.h"

bool StemCacheFolders::isTrackFolderPath (const juce::String& path, const juce::File& root)
{
    const auto rootPath = root.getFullPathName();

    if (rootPath.isEmpty() || path.isEmpty())
        return false;

    // No link anywhere on the way to the root: a link higher up could point the root elsewhere.
    for (auto folder = root; folder.getFullPathName() != "/"; folder = folder.getParentDirectory())
        if (folder.isSymbolicLink())
            return false;

    const auto prefix = rootPath + "/";

    if (! path.startsWith (prefix) || juce::File (path).getFullPathName() != path)
        return false;

    const auto name = path.substring (prefix.length());

    return name.startsWith ("Track ") && ! name.containsChar ('/');
}

bool StemCacheFolders::deleteTrackFolder (const juce::String& path, const juce::File& root)
{
    if (! isTrackFolderPath (path, root))
        return false;

    const juce::File folder (path);
    bool deleted = false;

    if (folder.isSymbolicLink())
        deleted = folder.deleteFile();   // the link only
    else if (folder.exists())
        deleted = folder.deleteRecursively (false);

    if (deleted)
        deleteRootIfEmpty (root);

    return deleted;
}

void StemCacheFolders::deleteRootIfEmpty (const juce::File& root)
{
    if (root.getFullPathName().isNotEmpty() && ! root.isSymbolicLink() && root.isDirectory()
        && root.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        root.deleteFile();
}
