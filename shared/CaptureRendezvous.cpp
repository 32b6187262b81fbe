/*
 * Publishes the helper's port and token in a file that readers find either whole or not at all.
 * The text goes into a new, randomly named file in the private folder, is flushed to disk, and is
 * then renamed over the target. A failure on the way removes the temporary file and returns false.
 */
#include "CaptureRendezvous.h"

#include "platform/linux/PlatformFolders.h"
#include "platform/linux/PrivateFiles.h"
#include "platform/linux/SecureRandom.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TavikCaptureIpc
{
namespace
{
    bool writeAll (int fd, const char* data, size_t size)
    {
        // One write may take fewer bytes than asked: if 4 of 10 go out, the next round offers the
        // remaining 6.
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);

            if (written < 0 && errno == EINTR)
                continue;

            // Zero counts as failure too, otherwise the loop could spin without progress.
            if (written <= 0)
                return false;

            data += written;
            size -= (size_t) written;
        }

        return true;
    }

    // A new file of exactly these bytes, created 0600 before anything is written into it; removed
    // again when the bytes could not all be written.
    bool writeNewPrivateFile (const juce::File& file, const std::string& content)
    {
        const auto* path = file.getFullPathName().toRawUTF8();
        // O_EXCL refuses a name that already exists, so the token never goes into a file someone
        // else has opened before.
        const auto fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
            return false;

        // The mode is set again because the umask may have narrowed the one given to open.
        const auto written = ::fchmod (fd, 0600) == 0 && writeAll (fd, content.data(), content.size()) && ::fsync (fd) == 0;

        // close stands first so that the descriptor is released even after a failed write.
        if (::close (fd) == 0 && written)
            return true;

        ::unlink (path);
        return false;
    }
}

juce::File captureIpcRendezvousFile()
{
    return PlatformFolders::getUserRuntimeFolder().getChildFile ("Tavik Audio Capture").getChildFile ("rendezvous");
}

bool makeCaptureIpcFolderPrivate()
{
    return PrivateFiles::makePrivateFolder (captureIpcRendezvousFile().getParentDirectory());
}

bool writeCaptureIpcRendezvous (int port, const juce::String& token)
{
    const auto target = captureIpcRendezvousFile();
    const auto suffix = SecureRandom::hexDigits (8);

    if (suffix.empty() || ! makeCaptureIpcFolderPrivate())
        return false;

    // A sibling of the target, since rename replaces a file in one step only within the same file
    // system.
    const auto temporary = target.getSiblingFile (".rendezvous-" + juce::String (suffix));
    const auto content = std::to_string (port) + "\r\n" + token.toStdString() + "\r\n";

    if (! writeNewPrivateFile (temporary, content))
        return false;

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return false;
}
}
