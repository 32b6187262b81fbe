/*
 * Exercises a wrapper around named POSIX shared memory through its whole life: creating, opening,
 * unlinking and unmapping. The tests look at the system's side with shm_open, so they judge the
 * name itself and not just what the object reports. The main rule they hold is that only the
 * creator owns the name, and that it removes the name once, on unlinking, closing or destruction.
 * Refusals are checked to leave existing regions and mappings as they were.
 */
#include "shared/TavikSharedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TavikCaptureIpc;

namespace
{
// A name of exactly length characters, unique to this process and call.
std::string regionName (size_t length)
{
    // With pid 1234 and the first call the prefix is "/tvk1234.1.", 11 characters, so a length of
    // 24 adds 13 times x. The dots keep pid and counter from running together. A length shorter
    // than the prefix would cut the counter off and could give the same name twice.
    static int counter = 0;
    auto name = "/tvk" + std::to_string (::getpid()) + "." + std::to_string (++counter) + ".";
    name.resize (length, 'x');
    return name;
}

// Opens the name read-only and looks only at whether that worked, so a name this process may not
// open counts as absent too.
bool nameExists (const std::string& name)
{
    const auto fd = ::shm_open (name.c_str(), O_RDONLY, 0);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}

// Removes the name at the end of a test, whoever made it.
struct NameGuard
{
    // Unlinking a name that is already gone just fails, and the result is ignored. Tests declare
    // the guard before the memory objects, so it is destroyed after them and cannot hide what
    // their destructors do.
    ~NameGuard() { ::shm_unlink (name.c_str()); }
    std::string name;
};
}

TEST (TavikSharedMemory, AFreshObjectIsEmpty)
{
    TavikSharedMemory memory;
    EXPECT_EQ (memory.getAddress(), nullptr);
    EXPECT_EQ (memory.getSize(), 0u);
    EXPECT_TRUE (memory.getName().empty());
    EXPECT_FALSE (memory.ownsRegionName());
}

TEST (TavikSharedMemory, NamesOf31CharactersAreTakenAnd32Refused)
{
    // The length counts the leading slash.
    struct Case { size_t length; bool created; };

    for (const auto& c : { Case { 31, true }, Case { 32, false } })
    {
        NameGuard guard { regionName (c.length) };
        TavikSharedMemory memory;
        SCOPED_TRACE (guard.name);
        ASSERT_EQ (guard.name.size(), c.length);

        EXPECT_EQ (memory.createAndMap (guard.name, 4096, true), c.created);
        EXPECT_EQ (nameExists (guard.name), c.created);   // a refused name is never created
        EXPECT_EQ (memory.ownsRegionName(), c.created);
    }
}

TEST (TavikSharedMemory, ACreatorOwnsAndRemovesTheNameAndZeroFills)
{
    NameGuard guard { regionName (24) };
    {
        TavikSharedMemory memory;
        ASSERT_TRUE (memory.createAndMap (guard.name, 8192, true));
        EXPECT_EQ (memory.getSize(), 8192u);
        EXPECT_EQ (memory.getName(), guard.name);

        const auto* bytes = static_cast<const unsigned char*> (memory.getAddress());
        EXPECT_TRUE (std::all_of (bytes, bytes + 8192, [] (unsigned char b) { return b == 0; }));

        struct stat info {};
        // The mode is read from the system through a separate descriptor: read and write for the
        // owner, nothing for group or others.
        const auto fd = ::shm_open (guard.name.c_str(), O_RDONLY, 0);
        ASSERT_GE (fd, 0);
        ::fstat (fd, &info);
        ::close (fd);
        EXPECT_EQ (info.st_mode & 0777, 0600u);
    }
    // Nothing was closed by hand, so it is the destructor at the end of the block that removed the
    // name.
    EXPECT_FALSE (nameExists (guard.name));
}

TEST (TavikSharedMemory, CreatingAnExistingNameFailsAndLeavesItsRegionAlone)
{
    NameGuard guard { regionName (24) };
    TavikSharedMemory first;
    ASSERT_TRUE (first.createAndMap (guard.name, 4096, true));
    // This mark would be lost if the failed creation below resized or cleared the region on its
    // way.
    static_cast<char*> (first.getAddress())[0] = 42;

    {
        // The second object is destroyed before the name is looked up again, so its destructor is
        // tested along with the refusal.
        TavikSharedMemory second;
        EXPECT_FALSE (second.createAndMap (guard.name, 4096, true));
        EXPECT_EQ (second.getAddress(), nullptr);
    }

    EXPECT_TRUE (nameExists (guard.name));
    TavikSharedMemory opener;
    ASSERT_TRUE (opener.openAndMap (guard.name, 4096));
    EXPECT_EQ (static_cast<char*> (opener.getAddress())[0], 42);
}

TEST (TavikSharedMemory, AnOpenerMapsAtMostTheRegionAndNeverRemovesItsName)
{
    NameGuard guard { regionName (24) };
    TavikSharedMemory creator;
    ASSERT_TRUE (creator.createAndMap (guard.name, 8192, true));

    struct Case { size_t bytes; bool opened; };

    // One byte more than the region is refused. A smaller request is mapped, and getSize then
    // gives the 100 bytes asked for and not a size rounded up to pages.
    for (const auto& c : { Case { 8193, false }, Case { 8192, true }, Case { 100, true } })
    {
        TavikSharedMemory opener;
        EXPECT_EQ (opener.openAndMap (guard.name, c.bytes), c.opened) << c.bytes;
        EXPECT_EQ (opener.getSize(), c.opened ? c.bytes : 0u);
        EXPECT_FALSE (opener.ownsRegionName());
        opener.unlinkName();   // an opener's unlink does nothing
        EXPECT_TRUE (nameExists (guard.name));
    }

    EXPECT_TRUE (nameExists (guard.name));   // the openers' destructors left it
    // Closing as the owner unmaps the region, removes the name and clears it in the object.
    creator.closeMapping();
    EXPECT_FALSE (nameExists (guard.name));
    EXPECT_TRUE (creator.getName().empty());
}

TEST (TavikSharedMemory, AMappedObjectRefusesASecondMappingAndKeepsTheFirst)
{
    NameGuard first { regionName (24) }, second { regionName (24) };
    TavikSharedMemory other;
    // A real region stands behind the second name, so the refused open further down can only be
    // due to the mapping the object already has, not to a missing region.
    ASSERT_TRUE (other.createAndMap (second.name, 4096, true));

    TavikSharedMemory memory;
    ASSERT_TRUE (memory.createAndMap (first.name, 4096, true));
    auto* address = memory.getAddress();

    EXPECT_FALSE (memory.createAndMap (regionName (24), 4096, true));
    EXPECT_FALSE (memory.openAndMap (second.name, 4096));
    EXPECT_EQ (memory.getAddress(), address);
    EXPECT_EQ (memory.getName(), first.name);
    EXPECT_TRUE (memory.ownsRegionName());
}

TEST (TavikSharedMemory, AnUnlinkedRegionStaysMappedAndIsOnlyUnmappedLater)
{
    NameGuard guard { regionName (24) };
    TavikSharedMemory creator, opener;
    ASSERT_TRUE (creator.createAndMap (guard.name, 4096, true));
    ASSERT_TRUE (opener.openAndMap (guard.name, 4096));

    creator.unlinkName();
    // The repeated call must be harmless, as ownership ended with the first.
    creator.unlinkName();
    EXPECT_FALSE (nameExists (guard.name));
    EXPECT_FALSE (creator.ownsRegionName());

    // Both mappings still show one region.
    static_cast<char*> (creator.getAddress())[10] = 7;
    // Unlinking takes away only the name; the memory lives on until its last mapping and
    // descriptor are gone.
    EXPECT_EQ (static_cast<char*> (opener.getAddress())[10], 7);

    // A new region may take the name; closing the old creator must not remove it.
    TavikSharedMemory successor;
    ASSERT_TRUE (successor.createAndMap (guard.name, 4096, true));
    // Removal goes by ownership and not by the remembered name. A creator that unlinked again here
    // would take the successor's name away.
    creator.closeMapping();
    EXPECT_TRUE (nameExists (guard.name));
}

TEST (TavikSharedMemory, ARegionOpenToOthersOrOfAnotherUserIsNotOpened)
{
    struct Case { const char* name; mode_t mode; bool otherOwner; };
    // Each row breaks one condition alone: a group bit, bits for others, or a foreign owner with
    // an otherwise correct mode.
    const Case cases[] = {
        { "readable by the group", 0640, false },
        { "writable by everyone", 0606, false },
        { "another user's", 0600, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NameGuard guard { regionName (24) };
        const auto fd = ::shm_open (guard.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::ftruncate (fd, 4096), 0);
        // The mode is set afterwards because the process's umask can strip bits from the mode
        // given at creation.
        ASSERT_EQ (::fchmod (fd, c.mode), 0);

        // Giving a file away needs privileges, and a group of -1 leaves the group unchanged. This
        // row comes last, so the two mode rows have already been checked when the test skips here.
        if (c.otherOwner && ::fchown (fd, ::geteuid() + 1, (gid_t) -1) != 0)
        {
            ::close (fd);
            GTEST_SKIP() << "changing a region's owner needs root";
        }

        ::close (fd);

        TavikSharedMemory opener;
        EXPECT_FALSE (opener.openAndMap (guard.name, 4096));
        EXPECT_EQ (opener.getAddress(), nullptr);
        EXPECT_TRUE (nameExists (guard.name));
    }
}

TEST (TavikSharedMemory, AMissingRegionIsNotOpened)
{
    TavikSharedMemory opener;
    EXPECT_FALSE (opener.openAndMap (regionName (24), 4096));
    EXPECT_TRUE (opener.getName().empty());
}

// A region the shared-memory folder has no room for is refused when it is made, not by a signal at
// its first write; its name goes with the refusal. The machine's folder may be as large as its
// memory, and filling it would wake the out-of-memory killer, so a child process gets a folder of
// 1 MiB of its own (a private mount namespace; the test is skipped where none can be made).
TEST (TavikSharedMemory, ARegionWithoutRoomIsRefusedAtCreation)
{
    // Differs from the child's other two results, 0 and 1, so the parent can tell a machine that
    // forbids the setup from a failed check.
    constexpr int noNamespace = 77;
    // The child leaves through _exit on each path, so it runs none of the exit handlers it
    // inherited from the test program.
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The order matters: first a mount namespace of its own, then private propagation so that
        // nothing reaches the parent's mounts, and only then the small folder over /dev/shm, where
        // shm_open keeps its objects on Linux.
        if (::unshare (CLONE_NEWNS) != 0
            || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("tmpfs", "/dev/shm", "tmpfs", 0, "size=1m,mode=1777") != 0)
            ::_exit (noNamespace);

        const auto name = regionName (20);
        bool refused = false;
        {
            TavikSharedMemory region;
            // 4u << 20 is 4194304 bytes, four times the room of the folder.
            refused = ! region.createAndMap (name, 4u << 20, false) && region.getAddress() == nullptr;
        }
        ::_exit (refused && ! nameExists (name) ? 0 : 1);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // A child that touched memory with no room behind it would end by a signal, which is reported
    // here apart from a wrong result.
    ASSERT_TRUE (WIFEXITED (status)) << "the child ended by signal " << WTERMSIG (status);

    if (WEXITSTATUS (status) == noNamespace)
        GTEST_SKIP() << "no private mount namespace here";

    EXPECT_EQ (WEXITSTATUS (status), 0) << "a region larger than the folder's room was made";
}
