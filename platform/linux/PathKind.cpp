/*
 * Classifies absolute paths with stat, which follows links, and words the reason when a path
 * cannot be used. The last function goes further and tries a real open, since stat succeeds
 * without read permission on the file itself.
 */
#include "PathKind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

PathKind kindOfPath (const juce::String& fullPath)
{
    struct stat info {};

    if (! fullPath.startsWithChar ('/') || ::stat (fullPath.toRawUTF8(), &info) != 0)
        return PathKind::missing;

    return S_ISREG (info.st_mode) ? PathKind::regularFile : PathKind::other;
}

juce::String whyNotARegularFile (const juce::String& fullPath)
{
    struct stat info {};

    if (fullPath.startsWithChar ('/') && ::stat (fullPath.toRawUTF8(), &info) == 0)
        return S_ISREG (info.st_mode) ? juce::String() : juce::String ("it is not a file");

    // Saved before lstat, which may overwrite errno. For a path without a leading '/' no stat ran
    // and the value means nothing, but the test below then fails first.
    const auto loops = errno == ELOOP;
    struct stat link {};

    // stat failed on the target, yet the link's own entry is there.
    if (fullPath.startsWithChar ('/') && ::lstat (fullPath.toRawUTF8(), &link) == 0 && S_ISLNK (link.st_mode))
        return loops ? "it is a link that loops back on itself" : "it is a link that leads nowhere";

    return "the file was not found";
}

juce::String whyARegularFileCannotBeRead (const juce::String& fullPath)
{
    // Empty here means only that this function has no reason to give; whyNotARegularFile words the
    // other cases.
    if (kindOfPath (fullPath) != PathKind::regularFile)
        return {};

    // Non-blocking, should a FIFO take the file's place since the check above.
    const auto fd = ::open (fullPath.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd >= 0)
    {
        ::close (fd);
        return {};
    }

    if (errno == EACCES || errno == EPERM)
        return "the file is there, but this account is not allowed to read it";

    return "the file is there, but it cannot be opened (" + juce::String (std::strerror (errno)).toLowerCase() + ")";
}
