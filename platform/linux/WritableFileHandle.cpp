/*
 * Creates a new file in an open folder and writes it at a position the object tracks itself.
 * Failures pass through fail, which keeps the first error; from then on write and seek refuse, and
 * sync and close return false.
 */
#include "WritableFileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

WritableFileHandle::WritableFileHandle (const FolderHandle& folder, const juce::String& name)
{
    if (! folder.isOpen() || ! FolderHandle::isSingleEntry (name))
    {
        error = ENOENT;
        return;
    }

    // O_EXCL makes an existing name fail, a symbolic link included; O_RDWR lets readBack read
    // through a duplicate of this descriptor.
    descriptor = ::openat (folder.getDescriptor(), name.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (descriptor < 0)
        error = errno;
}

WritableFileHandle::~WritableFileHandle()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool WritableFileHandle::fail (int errorNumber)
{
    // After a full disk, a further write calls this with EBADF, yet the error stays ENOSPC.
    if (error == 0)
        error = errorNumber != 0 ? errorNumber : EIO;

    return false;
}

bool WritableFileHandle::write (const void* data, size_t bytes)
{
    if (descriptor < 0 || error != 0)
        return fail (EBADF);

    const auto* from = static_cast<const char*> (data);

    while (bytes > 0)
    {
        auto chunk = bytes;

        if (spaceLeft >= 0)
        {
            if (spaceLeft == 0)
                return fail (ENOSPC);

            // With spaceLeft 10 and 16 bytes to write, 10 are written and the next pass fails with
            // ENOSPC, position having moved by 10.
            chunk = (size_t) juce::jmin ((juce::int64) chunk, spaceLeft);
        }

        // pwrite leaves the file offset alone, which a duplicate from readBack shares.
        const auto written = ::pwrite (descriptor, from, chunk, (off_t) position);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return fail (errno);
        }

        if (written == 0)
            return fail (ENOSPC);

        if (spaceLeft >= 0)
            spaceLeft -= written;

        from += written;
        bytes -= (size_t) written;
        position += written;
    }

    return true;
}

bool WritableFileHandle::seek (juce::int64 newPosition)
{
    if (descriptor < 0 || error != 0 || newPosition < 0)
        return fail (EINVAL);

    position = newPosition;
    return true;
}

bool WritableFileHandle::sync()
{
    if (descriptor < 0)
        return fail (EBADF);

    if (error == 0 && ::fsync (descriptor) != 0)
        fail (errno);

    return error == 0;
}

RegularFileHandle WritableFileHandle::readBack() const
{
    return RegularFileHandle::ofDescriptor (descriptor >= 0 ? ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0) : -1);
}

bool WritableFileHandle::close()
{
    if (descriptor < 0)
        return fail (EBADF);

    // The descriptor is forgotten even when closing fails, so the destructor cannot close a number
    // that may since have been reused.
    if (::close (std::exchange (descriptor, -1)) != 0)
        fail (errno);

    return error == 0;
}
