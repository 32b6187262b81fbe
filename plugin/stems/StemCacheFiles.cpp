/*
 * Names a track's stem files, opens them, explains failed opens and computes their MD5. Opening,
 * explaining and deleting all reach the folder through openFolder, so they apply the same rule
 * about links. The digests go through the guarded stream instead, and report every failure as an
 * empty string.
 */
#include "StemCacheFiles.h"

#include "audio/SafeFileInputStream.h"
#include "core/ApplicationPaths.h"
#include "core/StemCacheFolders.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>

namespace StemCacheFiles
{
namespace
{
    constexpr int digestReadBlockBytes = 1 << 16;

    // For a folder "Song" and the name "Vocals" this gives "Song - Vocals.flac" inside it. The
    // folder's own name is part of the file's, so after a folder is renamed only the oldest form
    // would still be found.
    juce::File namedInFolder (const juce::File& folder, const juce::String& name, const char* extension)
    {
        return folder.getChildFile (folder.getFileName() + " - " + name + extension);
    }
}

juce::File stemFlacFile (const juce::File& folder, const juce::String& stemName)      { return namedInFolder (folder, stemName, ".flac"); }
juce::File stemWavFile (const juce::File& folder, const juce::String& stemName)       { return namedInFolder (folder, stemName, ".wav"); }
juce::File legacyStemWavFile (const juce::File& folder, const juce::String& stemName) { return folder.getChildFile (stemName + ".wav"); }

juce::File findCachedStemFile (const juce::File& folder, const juce::String& stemName)
{
    for (const auto& candidate : { stemFlacFile (folder, stemName), stemWavFile (folder, stemName) })
        if (candidate.exists() && ! candidate.isDirectory())
            return candidate;

    return legacyStemWavFile (folder, stemName);
}

namespace
{
    // A track folder of a stem-cache root from the root's session folder, any other folder by its
    // path (never through a link at its own name).
    FolderHandle openFolder (const juce::File& folder)
    {
        // Looks only at the name of the parent folder, not at the whole path.
        if (folder.getParentDirectory().getFileName() == ApplicationPaths::getStemsFolderName())
            return StemCacheFolders::openTrackFolder (folder.getFullPathName());

        return FolderHandle::openPath (folder.getFullPathName());
    }

    FolderHandle openFolderOf (const juce::File& file) { return openFolder (file.getParentDirectory()); }
}

RegularFileHandle openStemFile (const juce::File& file)
{
    return RegularFileHandle (openFolderOf (file), file.getFileName());
}

// Opens the folder again and describes what is there now, which may differ from what the failed
// open met.
juce::String whyNotOpened (const juce::File& file)
{
    const auto folder = openFolderOf (file);

    if (! folder.isOpen())
        return folder.getError() == ELOOP || folder.getError() == ENOTDIR ? juce::String (StemCacheFolders::linkedFolderClause)
                                                                          : juce::String ("its folder is missing");

    switch (folder.kindOf (file.getFileName()))
    {
        case FolderEntryKind::missing: return "its file is missing";
        case FolderEntryKind::link:    return "its file in the stem cache is a link";
        case FolderEntryKind::file:    return "its file cannot be opened";
        // Both kinds leave the switch for the general clause below. Without a default label, a
        // compiler can warn when a new kind is not handled.
        case FolderEntryKind::folder:
        case FolderEntryKind::other:   break;
    }

    return "its file is not a regular file that can be read";
}

juce::String computeFileMd5Hex (const juce::File& file, std::function<bool()> shouldCancel)
{
    if (file.getFullPathName().isEmpty())
        return {};

    SafeAudioFileStreams::SafeFileInputStream stream (file, std::move (shouldCancel));
    return computeMd5Hex (stream);
}

juce::String computeMd5Hex (SafeAudioFileStreams::SafeFileInputStream& stream)
{
    // The guarded stream opens regular files only and fails on a file cut short, so a short read
    // never passes as a digest. The digest takes 512 bytes at a time; the buffer reads the file in
    // larger blocks beneath it.
    if (! stream.openedOk())
        return {};

    // Refers to the caller's stream without owning it, so the stream outlives the buffer and can
    // still be asked whether it failed.
    juce::BufferedInputStream buffered (stream, digestReadBlockBytes);
    const juce::MD5 digest (buffered);

    // Checked after the digest, because MD5 simply stops where the reading stops and would give a
    // plausible value for part of a file.
    if (stream.hasFailed())
        return {};

    return digest.toHexString().toLowerCase();
}

void deleteLegacyOriginalFiles (const juce::File& folder)
{
    // One handle serves both names, so the check and the removal act on the same opened folder.
    const auto handle = openFolder (folder);

    // Covers the two WAV forms only; an "Original" in the FLAC form stays.
    for (const auto& original : { stemWavFile (folder, "Original"), legacyStemWavFile (folder, "Original") })
        if (handle.kindOf (original.getFileName()) == FolderEntryKind::file)
            handle.removeEntry (original.getFileName());
}
}
