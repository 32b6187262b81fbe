#include "PrivateFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (folder.isDirectory())
        folder.deleteRecursively();
}
