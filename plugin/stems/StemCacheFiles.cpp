#include "StemCacheFiles.h"

#include "core/ApplicationPaths.h"
#include "core/StemCacheFolders.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>

namespace StemCacheFiles
{
namespace
{
    constexpr int digestReadBlockBytes = 1 << 16;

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

juce::String whyNotOpened (const juce::File& file)
{
    const auto folder = openFolderOf (file);

    if (! folder.isOpen())
        return folder.getError() == ELOOP || folder.getError() == ENOTDIR ? "its folder in the stem cache is a link or not a folder"
                                                                          : "its folder is missing";

    switch (folder.kindOf (file.getFileName()))
    {
        case FolderEntryKind::missing: return "its file is missing";
        case FolderEntryKind::link:    return "its file in the stem cache is a link";
        case FolderEntryKind::file:    return "its file cannot be opened";
        case FolderEntryKind::folder:
        case FolderEntryKind::other:   break;
    }

    return "its file is not a regular file that can be read";
}

juce::String computeFileMd5Hex (const juce::File& file, std::function<bool()> shouldCancel)
{
    if (file.getFullPathName().isEmpty())
        return {};

    RegularFileHandle handle (file.getFullPathName());
    return computeMd5Hex (handle, shouldCancel);
}

namespace
{
    // A file read from its start through a handle, failing once and for all on a cancellation or a
    // read short of the size the file had when it was opened.
    class HandleInputStream final : public juce::InputStream
    {
    public:
        HandleInputStream (RegularFileHandle& f, const std::function<bool()>& c) : file (f), shouldCancel (c) {}

        bool hasReadAll() const noexcept { return ! failed && position == file.getSize(); }

        juce::int64 getTotalLength() override { return file.getSize(); }
        bool isExhausted() override { return failed || position >= file.getSize(); }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64 newPosition) override
        {
            if (failed || newPosition < 0 || newPosition > file.getSize())
                return false;

            position = newPosition;
            return true;
        }

        int read (void* dest, int bytesWanted) override
        {
            const auto wanted = (int) juce::jmin ((juce::int64) bytesWanted, file.getSize() - position);

            if (failed || wanted <= 0)
                return 0;

            if (juce::Thread::currentThreadShouldExit() || (shouldCancel != nullptr && shouldCancel())
                || file.readAt (position, dest, wanted) != wanted)
            {
                failed = true;
                return 0;
            }

            position += wanted;
            return wanted;
        }

    private:
        RegularFileHandle& file;
        const std::function<bool()>& shouldCancel;
        juce::int64 position = 0;
        bool failed = false;
    };
}

juce::String computeMd5Hex (RegularFileHandle& file, const std::function<bool()>& shouldCancel)
{
    if (! file.isOpen())
        return {};

    // The digest takes 512 bytes at a time; the buffer reads the file in larger blocks beneath it.
    HandleInputStream stream (file, shouldCancel);
    juce::BufferedInputStream buffered (stream, digestReadBlockBytes);
    const juce::MD5 digest (buffered);

    if (! stream.hasReadAll())
        return {};

    return digest.toHexString().toLowerCase();
}

void deleteLegacyOriginalFiles (const juce::File& folder)
{
    const auto handle = openFolder (folder);

    for (const auto& original : { stemWavFile (folder, "Original"), legacyStemWavFile (folder, "Original") })
        if (handle.kindOf (original.getFileName()) == FolderEntryKind::file)
            handle.removeEntry (original.getFileName());
}
}
