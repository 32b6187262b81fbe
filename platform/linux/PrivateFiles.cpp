#include "PrivateFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles
{
juce::File createUniqueFile (const juce::File& folder, const juce::String& stem, const juce::String& suffix)
{
    if (! folder.isDirectory())
        return {};

    auto pattern = folder.getChildFile ("." + stem + ".XXXXXX" + suffix).getFullPathName().toStdString();
    const auto fd = mkstemps (pattern.data(), (int) suffix.getNumBytesAsUTF8());

    if (fd < 0)
        return {};

    ::close (fd);
    return juce::File (juce::String (pattern));
}

bool moveFile (const juce::File& source, const juce::File& target, bool replaceExisting)
{
    const auto from = source.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();
    const auto flags = replaceExisting ? 0u : (unsigned) RENAME_NOREPLACE;
    return renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

bool publishFile (const juce::File& source, const juce::File& target, bool replaceExisting)
{
    const auto fd = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info {};
    const auto modeSet = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && ::fchmod (fd, (mode_t) newFileMode()) == 0;
    ::close (fd);
    return modeSet && moveFile (source, target, replaceExisting);
}

// umask() can only be read by setting it, which races every other thread that creates a file;
// the kernel shows it in /proc/self/status instead ("Umask:\t0022").
int newFileMode()
{
    constexpr int privateMode = 0600;
    const auto fd = ::open ("/proc/self/status", O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return privateMode;

    char text[4096];
    size_t size = 0;

    for (ssize_t got = 0; size < sizeof (text) - 1 && (got = ::read (fd, text + size, sizeof (text) - 1 - size)) > 0;)
        size += (size_t) got;

    ::close (fd);
    text[size] = 0;

    constexpr char key[] = "\nUmask:";
    const auto* line = std::strstr (text, key);

    if (line == nullptr)
        return privateMode;

    const auto* digits = line + sizeof (key) - 1;
    char* end = nullptr;
    const auto mask = std::strtol (digits, &end, 8);
    return end == digits || mask < 0 || mask > 0777 ? privateMode : 0666 & ~(int) mask;
}

bool makePrivateFolder (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();

    if (! folder.getParentDirectory().createDirectory())
        return false;

    if (::mkdir (path, 0700) == 0)
        return ::chmod (path, 0700) == 0;   // the umask may have taken bits away

    struct stat info {};

    if (errno != EEXIST || ::lstat (path, &info) != 0)
        return false;

    if (! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return false;

    return (info.st_mode & 07777) == 0700 || ::chmod (path, 0700) == 0;
}
}

PrivateTemporaryFolder::PrivateTemporaryFolder (const juce::String& prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto pattern = base.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();

    if (mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (juce::String (pattern));
}

namespace
{
// One entry of a tree walked depth first, so that a folder comes after what it held. A failure
// leaves that entry and the walk goes on.
int removeEntry (const char* path, const struct stat*, int, struct FTW*)
{
    ::remove (path);
    return 0;
}
}

// The framework's removal takes a socket for a folder (its mode shares the folder's bit) and leaves
// it, and the folder with it; this walk removes every kind of entry, follows no link and stays on
// the folder's own file system.
PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (folder != juce::File())
        ::nftw (folder.getFullPathName().toRawUTF8(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}
