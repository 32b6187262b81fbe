#include "capture_helper/CaptureLeftovers.h"

#include "platform/linux/PrivateFiles.h"

#include <gtest/gtest.h>

using namespace TavikCapture;

// A helper killed outright leaves its rings and perhaps a half-written rendezvous: the next start
// finds this user's rings by name and removes those no process maps, and the rendezvous leftovers.
TEST (CaptureLeftovers, OnlyThisUsersUnmappedRingsAndRendezvousLeftoversGo)
{
    PrivateTemporaryFolder folder ("tavik-leftovers-");
    const auto shm = folder.getFolder().getChildFile ("shm");
    const auto proc = folder.getFolder().getChildFile ("proc");
    shm.createDirectory();

    const juce::String abandoned = "qcb.0123456789abcdef01234567";
    const juce::String mapped = "qcb.89abcdef0123456789abcdef";

    struct Case { juce::String name; bool stays; };
    const Case cases[] = {
        { abandoned, false },
        { mapped, true },
        { "qcb.0123456789ABCDEF01234567", true },   // not a ring's name
        { "qcb.0123", true },
        { "other.0123456789abcdef012345", true },
    };

    for (const auto& c : cases)
        ASSERT_TRUE (shm.getChildFile (c.name).replaceWithText ("ring"));

    // A living process maps one of them (its maps line ends in the region's path).
    ASSERT_TRUE (proc.getChildFile ("4242").createDirectory());
    ASSERT_TRUE (proc.getChildFile ("4242/maps").replaceWithText (
        "7f00-7f40 rw-s 00000000 00:1a 12 " + shm.getChildFile (mapped).getFullPathName() + " (deleted)\n"));

    EXPECT_EQ (CaptureLeftovers::removeAbandonedRings (shm, proc), 1);

    for (const auto& c : cases)
        EXPECT_EQ (shm.getChildFile (c.name).existsAsFile(), c.stays) << c.name;

    const auto rendezvous = folder.getFolder().getChildFile ("rendezvous");
    ASSERT_TRUE (rendezvous.replaceWithText ("1\r\ntoken\r\n"));
    ASSERT_TRUE (rendezvous.getSiblingFile (".rendezvous-1234").replaceWithText ("half"));
    ASSERT_TRUE (rendezvous.getSiblingFile ("instance.lock").replaceWithText (""));

    EXPECT_EQ (CaptureLeftovers::removeRendezvousLeftovers (rendezvous), 2);
    EXPECT_FALSE (rendezvous.existsAsFile());
    EXPECT_TRUE (rendezvous.getSiblingFile ("instance.lock").existsAsFile());
}
