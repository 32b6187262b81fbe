/*
 * Holds an exclusive flock on a file through a descriptor that stays open until this object is
 * destroyed.
 */
#include "CaptureInstanceLock.h"

#include "shared/CaptureRendezvous.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace TavikCapture
{
CaptureInstanceLock::~CaptureInstanceLock()
{
    if (fd >= 0)
        ::close (fd);
}

juce::File CaptureInstanceLock::lockFile()
{
    return TavikCaptureIpc::captureIpcRendezvousFile().getSiblingFile ("instance.lock");
}

CaptureInstanceLock::Outcome CaptureInstanceLock::acquire()
{
    // A second open of the file would conflict with the lock already held here and look like
    // another instance.
    if (fd >= 0)
        return Outcome::acquired;

    if (! TavikCaptureIpc::makeCaptureIpcFolderPrivate())
        return Outcome::failed;

    // Close-on-exec matters because a program started from here would otherwise inherit the
    // descriptor and keep the lock alive.
    const auto opened = ::open (lockFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened < 0)
        return Outcome::failed;

    int locked;
    do
        locked = ::flock (opened, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked == 0)
    {
        fd = opened;
        return Outcome::acquired;
    }

    // Read before close(), which may overwrite errno.
    const auto busy = errno == EWOULDBLOCK;
    ::close (opened);
    return busy ? Outcome::heldByAnother : Outcome::failed;
}
}
