#include "StemSeparationGate.h"

#include "platform/linux/PlatformFolders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace StemSeparation
{
namespace
{
    // A held lock is rare and short-lived next to a separation, so a waiter simply looks again
    // this often.
    constexpr int retryIntervalMs = 20;

    // A descriptor closed when it goes out of scope, unless it was handed on.
    struct Descriptor
    {
        int fd = -1;

        explicit Descriptor (int opened) : fd (opened) {}
        ~Descriptor()   { if (fd >= 0) ::close (fd); }

        int release()   { return std::exchange (fd, -1); }

        JUCE_DECLARE_NON_COPYABLE (Descriptor)
    };

    juce::String systemText()   { return juce::String (std::strerror (errno)); }

    // Closes what is ours to everyone else; false when it belongs to another user.
    bool isOwnAndPrivate (int fd, mode_t privateMode)
    {
        struct stat info {};
        return ::fstat (fd, &info) == 0 && info.st_uid == ::geteuid()
            && ((info.st_mode & 07777) == privateMode || ::fchmod (fd, privateMode) == 0);
    }

    bool isKind (int fd, mode_t kind)
    {
        struct stat info {};
        return ::fstat (fd, &info) == 0 && (info.st_mode & S_IFMT) == kind;
    }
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
    const auto runtimeFolder = PlatformFolders::getUserRuntimeFolder();

    if (runtimeFolder == PlatformFolders::getUserCacheFolder())
        runtimeFolder.createDirectory();

    return runtimeFolder.getChildFile ("TavikStemSeparation").getChildFile ("TavikStemSeparationGate.lock");
}

StemSeparationGate::Entry StemSeparationGate::enter (int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    for (;;)
    {
        if (const auto entry = tryLock(); entry != Entry::busy)
            return entry;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (left <= 0)
            return Entry::busy;

        juce::Thread::sleep ((int) juce::jmin ((decltype (left)) retryIntervalMs, left));
    }
}

StemSeparationGate::Entry StemSeparationGate::unusable (const juce::String& why)
{
    problem = why;
    return Entry::unusable;
}

StemSeparationGate::Entry StemSeparationGate::tryLock()
{
    if (fd >= 0)
        return Entry::held;

    const auto gateFolder = lockFile.getParentDirectory();
    const auto runtimeFolder = gateFolder.getParentDirectory();
    const auto gateFolderName = gateFolder.getFileName().toStdString();
    const auto lockFileName = lockFile.getFileName().toStdString();

    // Each step works from the descriptor of the folder before it, so no link or folder put in
    // place between two steps can lead the next one elsewhere. The runtime folder itself may be
    // a link (a cache folder on another disk, say); what it leads to must be ours.
    Descriptor runtime (::open (runtimeFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (runtime.fd < 0)
        return unusable ("the runtime folder " + runtimeFolder.getFullPathName() + " cannot be opened (" + systemText() + ")");

    struct stat runtimeInfo {};

    if (::fstat (runtime.fd, &runtimeInfo) != 0 || runtimeInfo.st_uid != ::geteuid())
        return unusable ("the runtime folder " + runtimeFolder.getFullPathName() + " belongs to another user");

    // Only our own folder is ever made, never the runtime folder or any folder above it.
    if (::mkdirat (runtime.fd, gateFolderName.c_str(), 0700) != 0 && errno != EEXIST)
        return unusable ("the folder " + gateFolder.getFullPathName() + " cannot be made (" + systemText() + ")");

    Descriptor folder (::openat (runtime.fd, gateFolderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

    if (folder.fd < 0 || ! isOwnAndPrivate (folder.fd, 0700))
        return unusable (gateFolder.getFullPathName() + " is not a private folder of this user");

    // Not blocking: a FIFO in the file's place must not hold the open up before it is refused.
    Descriptor lock (::openat (folder.fd, lockFileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));

    if (lock.fd < 0 || ! isKind (lock.fd, S_IFREG) || ! isOwnAndPrivate (lock.fd, 0600))
        return unusable (lockFile.getFullPathName() + " is not a private file of this user");

    int locked;
    do
        locked = ::flock (lock.fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked != 0)
        return errno == EWOULDBLOCK ? Entry::busy
                                    : unusable (lockFile.getFullPathName() + " cannot be locked (" + systemText() + ")");

    fd = lock.release();
    return Entry::held;
}
}
