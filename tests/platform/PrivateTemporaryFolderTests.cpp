#include "platform/linux/PrivateFiles.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace
{
// Binds a listening socket at path, as a sound server or a message bus leaves one, and closes it:
// the socket file stays.
bool leaveSocketAt (const juce::File& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto name = path.getFullPathName().toStdString();

    if (name.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, name.c_str(), name.size() + 1);
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    const auto bound = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

    if (fd >= 0)
        ::close (fd);

    return bound;
}
}

// Whatever a helper program left in the folder goes with it: files, folders, sockets, pipes and
// links, and never what a link points at.
TEST (PrivateTemporaryFolder, GoesWithEverythingInItAndNothingALinkPointsAt)
{
    const juce::TemporaryFile outsideHolder;
    const auto outside = outsideHolder.getFile();
    ASSERT_TRUE (outside.createDirectory());
    const auto kept = outside.getChildFile ("kept.wav");
    ASSERT_TRUE (kept.replaceWithText ("RIFF"));

    juce::File removed;
    {
        const PrivateTemporaryFolder folder ("tavik-folder-test-");
        removed = folder.getFolder();
        ASSERT_TRUE (removed.isDirectory());

        const auto run = removed.getChildFile ("run/pulse");
        ASSERT_TRUE (run.createDirectory());
        ASSERT_TRUE (run.getChildFile ("pid").replaceWithText ("1"));
        ASSERT_TRUE (leaveSocketAt (run.getChildFile ("native")));
        ASSERT_TRUE (leaveSocketAt (removed.getChildFile ("bus")));
        ASSERT_EQ (::mkfifo (removed.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_TRUE (outside.createSymbolicLink (removed.getChildFile ("linked folder"), true));
        ASSERT_TRUE (kept.createSymbolicLink (removed.getChildFile ("linked.wav"), true));
    }

    struct stat info {};
    EXPECT_NE (::lstat (removed.getFullPathName().toRawUTF8(), &info), 0) << "the folder is still there";
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_EQ (kept.loadFileAsString(), "RIFF");

    outside.deleteRecursively();
}
