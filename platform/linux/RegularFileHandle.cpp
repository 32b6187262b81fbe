/*
 * Opens a file read-only and keeps the descriptor only if fstat reports a regular file. Each way
 * of creating a handle ends in that same check, so an open handle always refers to a regular file,
 * and reads then go through pread.
 */
#include "RegularFileHandle.h"

#include "FolderHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFileHandle::RegularFileHandle (const juce::String& fullPath)
{
    if (! fullPath.startsWithChar ('/'))
        return;

    // A link as the last entry is followed here, unlike in the folder constructor, which passes
    // O_NOFOLLOW.
    descriptor = ::open (fullPath.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    keepOnlyRegularFile();
}

RegularFileHandle::RegularFileHandle (const FolderHandle& folder, const juce::String& name)
{
    if (! folder.isOpen() || ! FolderHandle::isSingleEntry (name))
        return;

    descriptor = ::openat (folder.getDescriptor(), name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    keepOnlyRegularFile();
}

// Leaves -1 in the source, so the descriptor is closed by one destructor only.
RegularFileHandle::RegularFileHandle (RegularFileHandle&& other) noexcept
    : descriptor (std::exchange (other.descriptor, -1)), size (other.size)
{
}

RegularFileHandle RegularFileHandle::ofDescriptor (int fd)
{
    RegularFileHandle file;
    file.descriptor = fd;
    file.keepOnlyRegularFile();
    return file;
}

void RegularFileHandle::keepOnlyRegularFile()
{
    if (descriptor < 0)
        return;

    struct stat info {};

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        // Marks the handle closed, so the destructor does not close the same number again, which
        // may by then belong to another file.
        descriptor = -1;
        return;
    }

    size = (juce::int64) info.st_size;
}

RegularFileHandle::~RegularFileHandle()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

int RegularFileHandle::readAt (juce::int64 offset, void* dest, int bytes)
{
    if (descriptor < 0 || offset < 0 || bytes < 0)
        return -1;

    for (;;)
    {
        // May return fewer bytes than asked before the file's end; a caller that needs them all
        // must call again from offset plus the count.
        const auto got = ::pread (descriptor, dest, (size_t) bytes, (off_t) offset);

        if (got >= 0)
            return (int) got;

        if (errno != EINTR)
            return -1;
    }
}
