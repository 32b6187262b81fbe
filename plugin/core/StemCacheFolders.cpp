/*
 * Checks the text of a track folder's path first, then reaches the folder through handles, one
 * name at a time from the session folder down. Both opening and deleting a track folder pass
 * through isTrackFolderPath and openRoot, so a change to either affects both.
 */
#include "StemCacheFolders.h"

#include "ApplicationPaths.h"

namespace
{
    bool hasNoLinkOnTheWay (const juce::File& root)
    {
        // Tests the root itself and each parent below "/". The walk ends only at "/", so the
        // caller must refuse an empty path first.
        for (auto folder = root; folder.getFullPathName() != "/"; folder = folder.getParentDirectory())
            if (folder.isSymbolicLink())
                return false;

        return true;
    }
}

bool StemCacheFolders::isTrackFolderPath (const juce::String& path, const juce::File& root)
{
    const auto rootPath = root.getFullPathName();

    if (rootPath.isEmpty() || path.isEmpty())
        return false;

    // No link anywhere on the way to the root: a link higher up could point the root elsewhere.
    if (! hasNoLinkOnTheWay (root))
        return false;

    // The separator keeps a sibling out: with root /a/Stems, the path /a/Stems2/Track 1 does not
    // match.
    const auto prefix = rootPath + "/";

    // Building a File normalises the text, so /a/Stems/Track 1/ loses its last slash, differs from
    // the input and is refused.
    if (! path.startsWith (prefix) || juce::File (path).getFullPathName() != path)
        return false;

    const auto name = path.substring (prefix.length());

    return name.startsWith ("Track ") && ! name.containsChar ('/');
}

FolderHandle StemCacheFolders::openRoot (const juce::File& root, bool create)
{
    if (root.getFullPathName().isEmpty())
        return {};

    const auto session = FolderHandle::openPath (root.getParentDirectory().getFullPathName());
    return create ? session.openOrCreateFolder (root.getFileName()) : session.openFolder (root.getFileName());
}

FolderHandle StemCacheFolders::openTrackFolder (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File folder (path);
    const auto root = folder.getParentDirectory();

    // No root is given here, so it is taken from the path itself and must at least carry the
    // stem-cache root's name.
    if (root.getFileName() != ApplicationPaths::getStemsFolderName() || ! isTrackFolderPath (path, root))
        return {};

    return openRoot (root, false).openFolder (folder.getFileName());
}

bool StemCacheFolders::deleteTrackFolder (const juce::String& path, const juce::File& root)
{
    if (! isTrackFolderPath (path, root))
        return false;

    const auto rootFolder = openRoot (root, false);
    const auto name = juce::File (path).getFileName();

    // A missing entry returns false before any removal, and the root is then left in place even if
    // empty.
    if (rootFolder.kindOf (name) == FolderEntryKind::missing || ! rootFolder.removeEntry (name))
        return false;

    deleteRootIfEmpty (root);
    return true;
}

void StemCacheFolders::deleteRootIfEmpty (const juce::File& root)
{
    if (root.getFullPathName().isEmpty())
        return;

    // Only a real folder, and only while nothing is in it.
    const auto session = FolderHandle::openPath (root.getParentDirectory().getFullPathName());

    // The kind is asked through the parent's handle, so a root that is a link does not count as a
    // folder and stays.
    if (session.kindOf (root.getFileName()) == FolderEntryKind::folder)
        session.removeEmptyFolder (root.getFileName());
}
