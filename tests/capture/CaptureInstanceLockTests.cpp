/*
 * Takes the instance lock through several lock objects in one process and checks that it has one
 * holder at a time. The fixture supplies the runtime folder, and one test points XDG_RUNTIME_DIR
 * at a plain file to make acquiring fail.
 */
#include "UnreachableSoundServer.h"

#include "capture_helper/CaptureInstanceLock.h"

#include <gtest/gtest.h>

using TavikCapture::CaptureInstanceLock;
using Outcome = CaptureInstanceLock::Outcome;

namespace
{
// Each lock opens the file anew, so two in one process stand for two instances.
class CaptureInstanceLockTest : public ::testing::Test
{
protected:
    UnreachableSoundServer privateRuntimeFolder;
};

TEST_F (CaptureInstanceLockTest, OneHolderAtATimeAndTheNextOnceItHasGone)
{
    auto serving = std::make_unique<CaptureInstanceLock>();
    EXPECT_EQ (serving->acquire(), Outcome::acquired);
    EXPECT_EQ (serving->acquire(), Outcome::acquired);   // asking again keeps it

    CaptureInstanceLock second;
    EXPECT_EQ (second.acquire(), Outcome::heldByAnother);
    EXPECT_TRUE (CaptureInstanceLock::lockFile().existsAsFile());

    // Destroying the holder is what frees the lock here. The retry uses the object that was just
    // refused, so a refusal must leave it able to acquire later.
    serving.reset();
    EXPECT_EQ (second.acquire(), Outcome::acquired);
}

TEST_F (CaptureInstanceLockTest, ARuntimeFolderThatIsNoFolderFails)
{
    const auto notAFolder = privateRuntimeFolder.getFolder().getChildFile ("plain-file");
    ASSERT_TRUE (notAFolder.replaceWithText ("not a folder"));
    ::setenv ("XDG_RUNTIME_DIR", notAFolder.getFullPathName().toRawUTF8(), 1);   // restored with the rest

    CaptureInstanceLock lock;
    EXPECT_EQ (lock.acquire(), Outcome::failed);
}
}
