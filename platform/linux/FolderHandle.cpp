/*
 * Works on folders through open descriptors: openPath starts from an absolute path, and later
 * names are resolved against the handle they are given to, so swapping a folder higher up cannot
 * redirect a later step. Names must pass isSingleEntry before they reach the system. A failing
 * system call leaves its errno in error, which describeError can put into words. A handle owns its
 * descriptor, and a move hands it on.
 */
#include "FolderHandle.h"

#include "SecureRandom.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // O_NOFOLLOW refuses a link only as the last part of a path; links higher up in a path given
    // to openPath are still followed.
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}

bool FolderHandle::isSingleEntry (const juce::String& name)
{
    // A name such as "a/b" would reach past one level, and ".." would climb out of the folder.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/');
}

FolderHandle::FolderHandle (FolderHandle&& other) noexcept
    : descriptor (std::exchange (other.descriptor, -1)), error (other.error)
{
}

FolderHandle& FolderHandle::operator= (FolderHandle&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other)
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = std::exchange (other.descriptor, -1);
        error = other.error;
    }

    return *this;
}

FolderHandle::~FolderHandle()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool FolderHandle::fail() const
{
    // Must run straight after the failing call, before another call can overwrite errno. The false
    // it returns lets callers write "call == 0 || fail()".
    error = errno;
    return false;
}

FolderHandle FolderHandle::openPath (const juce::String& fullPath)
{
    if (! fullPath.startsWithChar ('/'))
    {
        FolderHandle none;
        none.error = ENOENT;
        return none;
    }

    FolderHandle folder (::open (fullPath.toRawUTF8(), folderFlags));

    if (! folder.isOpen())
        folder.error = errno;

    return folder;
}

FolderEntryKind FolderHandle::kindOf (const juce::String& name) const
{
    struct stat info {};

    if (! isOpen() || ! isSingleEntry (name) || ::fstatat (descriptor, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FolderEntryKind::missing;

    if (S_ISLNK (info.st_mode))  return FolderEntryKind::link;
    if (S_ISDIR (info.st_mode))  return FolderEntryKind::folder;
    if (S_ISREG (info.st_mode))  return FolderEntryKind::file;
    return FolderEntryKind::other;
}

FolderHandle FolderHandle::openFolder (const juce::String& name) const
{
    FolderHandle folder;

    if (! isOpen() || ! isSingleEntry (name))
    {
        folder.error = ENOENT;
        return folder;
    }

    folder.descriptor = ::openat (descriptor, name.toRawUTF8(), folderFlags);

    if (! folder.isOpen())
        folder.error = errno;

    return folder;
}

FolderHandle FolderHandle::openOrCreateFolder (const juce::String& name) const
{
    // EEXIST is no failure here: openFolder then decides, and it refuses a link or a file of that
    // name.
    if (isOpen() && isSingleEntry (name) && ::mkdirat (descriptor, name.toRawUTF8(), 0700) != 0 && errno != EEXIST)
    {
        FolderHandle none;
        none.error = errno;
        return none;
    }

    return openFolder (name);
}

juce::String FolderHandle::createUniqueFolder (const juce::String& prefix) const
{
    // mkdirat itself tells whether a name is free, so no other process can take it between a check
    // and the creation. Only a name already taken leads to another attempt.
    for (int attempt = 0; isOpen() && attempt < 8; ++attempt)
    {
        const auto name = prefix + juce::String (SecureRandom::hexDigits (6));

        // An unchanged length means that no random digits came back.
        if (name.length() == prefix.length() || ! isSingleEntry (name))
            break;

        if (::mkdirat (descriptor, name.toRawUTF8(), 0700) == 0)
            return name;

        if (errno != EEXIST)
            break;
    }

    fail();
    return {};
}

bool FolderHandle::rename (const juce::String& from, const juce::String& to, Rename mode) const
{
    if (! isOpen() || ! isSingleEntry (from) || ! isSingleEntry (to))
        return false;

    // noReplace fails when the target exists, exchange swaps two existing entries in one step, and
    // 0 replaces the target as a plain rename does.
    const auto flags = mode == Rename::noReplace ? (unsigned) RENAME_NOREPLACE
                     : mode == Rename::exchange  ? (unsigned) RENAME_EXCHANGE
                                                 : 0u;

    return ::renameat2 (descriptor, from.toRawUTF8(), descriptor, to.toRawUTF8(), flags) == 0 || fail();
}

bool FolderHandle::listEntries (juce::StringArray& names, int most) const
{
    // The listing reads from its own descriptor on the same folder, so the handle stays usable.
    const auto listingDescriptor = isOpen() ? ::openat (descriptor, ".", folderFlags) : -1;

    if (listingDescriptor < 0)
        return fail();

    // On success the listing owns the descriptor and closedir closes it; only a failure leaves it
    // to be closed by hand.
    auto* listing = ::fdopendir (listingDescriptor);

    if (listing == nullptr)
    {
        fail();
        ::close (listingDescriptor);
        return false;
    }

    // Names already in the array count towards the limit.
    while (names.size() < most)
    {
        const auto* entry = ::readdir (listing);

        if (entry == nullptr)
            break;

        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.add (juce::String::fromUTF8 (entry->d_name));
    }

    ::closedir (listing);
    return true;
}

bool FolderHandle::removeEntry (const juce::String& name) const
{
    if (! isOpen() || ! isSingleEntry (name))
        return false;

    const auto kind = kindOf (name);

    if (kind == FolderEntryKind::missing)
        return true;

    // A link is removed itself, never what it points to. ENOENT counts as success, since the entry
    // is gone either way.
    if (kind != FolderEntryKind::folder)
        return ::unlinkat (descriptor, name.toRawUTF8(), 0) == 0 || errno == ENOENT || fail();

    auto folder = openFolder (name);
    juce::StringArray entries;

    if (! folder.isOpen() || ! folder.listEntries (entries))
    {
        error = folder.error;
        return false;
    }

    // The names were all read before the first removal, so deleting does not disturb the listing.
    // Each level of nesting keeps one more descriptor open.
    for (const auto& entry : entries)
        if (! folder.removeEntry (entry))
        {
            // The failure was recorded in the inner handle; copying it up at each level brings it
            // to the handle the caller holds.
            error = folder.error;
            return false;
        }

    // An entry added since the listing makes this fail rather than vanish unseen.
    return ::unlinkat (descriptor, name.toRawUTF8(), AT_REMOVEDIR) == 0 || errno == ENOENT || fail();
}

bool FolderHandle::isEmpty() const
{
    juce::StringArray names;
    // One name is enough to settle the answer, so a large folder is not read to its end.
    return listEntries (names, 1) && names.isEmpty();
}

bool FolderHandle::removeEmptyFolder (const juce::String& name) const
{
    // The kernel refuses a folder that still has entries, so no isEmpty check is needed first.
    // Unlike in removeEntry, a missing folder is a failure.
    return isOpen() && isSingleEntry (name) && (::unlinkat (descriptor, name.toRawUTF8(), AT_REMOVEDIR) == 0 || fail());
}

bool FolderHandle::sync() const
{
    // Syncing a folder makes its entries durable, such as a finished rename, not the contents of
    // the files in it.
    return isOpen() && (::fsync (descriptor) == 0 || fail());
}

juce::String FolderHandle::describeError (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC:  return "the disk is full";
        case EDQUOT:  return "the disk quota is used up";
        case EFBIG:   return "the file is too large for the disk";
        case EROFS:   return "the disk is read-only";
        case EACCES:
        case EPERM:   return "it may not be written";
        case ELOOP:   return "a link stands in its place";
        case EIO:     return "the disk reported an error";
        case 0:       return "of an unknown error";
        default:      break;
    }

    // Lower case matches the phrases above, so ENOENT gives "no such file or directory".
    return juce::String (std::strerror (errorNumber)).toLowerCase();
}
