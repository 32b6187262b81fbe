/*
 * Publishes a port and a token in a small file and checks what lands on disk. The fixture points
 * XDG_RUNTIME_DIR at a run folder under a ScopedTemporaryHome, so captureIpcRendezvousFile()
 * resolves there; the tests then call writeCaptureIpcRendezvous() and look at bytes, modes and
 * folder contents themselves. The failure cases put a plain file or a symbolic link in the way
 * before writing. The last test stands apart and checks the form and freshness of random
 * identifiers.
 */
#include "shared/CaptureRandom.h"
#include "shared/CaptureRendezvous.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>

using namespace TavikCaptureIpc;

namespace
{
// lstat reports on a symbolic link itself rather than on its target. The mask drops the file type
// but keeps the setuid, setgid and sticky bits, so equality with 0700 rules those out too; -1
// matches no mode.
int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

class CaptureRendezvousTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runtime = home.getHome().getChildFile ("run");
        runtime.createDirectory();
        ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    }

    juce::MemoryBlock fileBytes() const
    {
        juce::MemoryBlock bytes;
        captureIpcRendezvousFile().loadFileAsData (bytes);
        return bytes;
    }

    ScopedTemporaryHome home;
    juce::File runtime;
    const juce::String token = "0123456789abcdef0123456789abcdef";
};
}

TEST_F (CaptureRendezvousTest, FileLivesInTheRuntimeFolderElseTheCacheFolder)
{
    EXPECT_EQ (captureIpcRendezvousFile(), runtime.getChildFile ("Tavik Audio Capture/rendezvous"));

    ::unsetenv ("XDG_RUNTIME_DIR");
    // The path changes within one process, so it is worked out again on this call; the fixture
    // needs that to redirect each test.
    EXPECT_EQ (captureIpcRendezvousFile(), home.getHome().getChildFile (".cache/Tavik Audio Capture/rendezvous"));
}

TEST_F (CaptureRendezvousTest, FileHoldsExactlyPortAndTokenEachEndedByCrLf)
{
    ASSERT_TRUE (writeCaptureIpcRendezvous (50123, token));

    const juce::String expected = "50123\r\n" + token + "\r\n";
    const auto bytes = fileBytes();
    // 5 digits + 2 + 32 token characters + 2 = 41, which leaves no room for a terminating zero.
    ASSERT_EQ (bytes.getSize(), (size_t) 41);
    EXPECT_EQ (bytes, juce::MemoryBlock (expected.toRawUTF8(), 41));
}

TEST_F (CaptureRendezvousTest, FolderIsPrivateAndFileIsReadableByItsOwnerAlone)
{
    ::umask (0);   // the modes must not depend on the umask
    // The result is asserted after the umask is set back, because a failing ASSERT leaves the test
    // at once and would let umask 0 leak into later tests.
    const auto written = writeCaptureIpcRendezvous (1, token);
    ::umask (022);
    ASSERT_TRUE (written);

    EXPECT_EQ (modeOf (captureIpcRendezvousFile().getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (captureIpcRendezvousFile()), 0600);
}

TEST_F (CaptureRendezvousTest, AnExistingOpenFolderIsClosedAndAnOldFileReplacedWhole)
{
    const auto folder = captureIpcRendezvousFile().getParentDirectory();
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    // Longer than the 41 new bytes, so writing over it without truncating would leave a tail of x.
    captureIpcRendezvousFile().replaceWithText (juce::String::repeatedString ("x", 200));

    ASSERT_TRUE (writeCaptureIpcRendezvous (65535, token));

    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_EQ (captureIpcRendezvousFile().loadFileAsString(), "65535\r\n" + token + "\r\n");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);   // no temporary left
}

TEST_F (CaptureRendezvousTest, AFolderThatCannotBeMadeFailsAndWritesNothing)
{
    // The runtime folder is a file: the rendezvous folder cannot be made under it.
    runtime.deleteRecursively();
    runtime.replaceWithText ("not a folder");

    EXPECT_FALSE (writeCaptureIpcRendezvous (50123, token));
    EXPECT_EQ (runtime.loadFileAsString(), "not a folder");
}

TEST_F (CaptureRendezvousTest, AFolderPathThatIsALinkIsRefused)
{
    const auto elsewhere = home.getHome().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    // The link is made at the argument's path and points to elsewhere.
    ASSERT_TRUE (elsewhere.createSymbolicLink (captureIpcRendezvousFile().getParentDirectory(), false));

    EXPECT_FALSE (writeCaptureIpcRendezvous (50123, token));
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (CaptureRandom, TokensAreFreshUuidStringsAndRingNamesHaveTheirForm)
{
    std::set<juce::String> seen;

    for (int i = 0; i < 64; ++i)
    {
        const auto uuid = makeRandomUuidString();
        EXPECT_EQ (uuid.length(), 32);
        EXPECT_TRUE (uuid.containsOnly ("0123456789abcdef")) << uuid;
        EXPECT_EQ (uuid[12], '4');                                         // a random UUID's version
        EXPECT_TRUE (juce::String ("89ab").containsChar (uuid[16])) << uuid;   // and its variant
        EXPECT_TRUE (seen.insert (uuid).second);

        const auto name = makePcmRingName();
        // 5 characters of prefix and 24 hexadecimal digits.
        EXPECT_EQ (name.length(), 29);
        EXPECT_TRUE (name.startsWith ("/qcb."));
        EXPECT_TRUE (name.substring (5).containsOnly ("0123456789abcdef")) << name;
        EXPECT_TRUE (seen.insert (name).second);
    }
}
