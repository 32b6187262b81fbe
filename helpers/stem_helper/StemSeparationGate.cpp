#include "StemSeparationGate.h"

#include "platform/linux/PlatformFolders.h"
#include "platform/linux/PrivateFiles.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StemSeparation
{
namespace
{
    // The file is this user's own, a plain file, and closed to everyone else.
    bool isPrivateFile (int fd)
    {
        struct stat info {};
        return ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid()
            && ((info.st_mode & 077) == 0 || ::fchmod (fd, 0600) == 0);
    }

    // A held lock is rare and short-lived next to a separation, so a waiter simply looks again
    // this often.
    constexpr int retryIntervalMs = 20;
}

StemSeparationGate::StemSeparationGate (juce::File file)
    : lockFile (std::move (file))
{
}

StemSeparationGate::~StemSeparationGate()
{
    if (fd >= 0)
        ::close (fd);
}

juce::File StemSeparationGate::defaultLockFile()
{
    return PlatformFolders::getUserRuntimeFolder().getChildFile ("TavikStemSeparation")
        .getChildFile ("TavikStemSeparationGate.lock");
}

bool StemSeparationGate::enter (int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    for (;;)
    {
        if (tryLock())
            return true;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (left <= 0)
            return false;

        juce::Thread::sleep ((int) juce::jmin ((decltype (left)) retryIntervalMs, left));
    }
}

bool StemSeparationGate::tryLock()
{
    if (fd >= 0)
        return true;

    if (! PrivateFiles::makePrivateFolder (lockFile.getParentDirectory()))
        return false;

    const auto opened = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (opened < 0)
        return false;

    int locked;
    do
        locked = ::flock (opened, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked != 0 || ! isPrivateFile (opened))
    {
        ::close (opened);
        return false;
    }

    fd = opened;
    return true;
}
}
