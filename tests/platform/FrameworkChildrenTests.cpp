/*
 * Checks that ended settings queries are reaped while other children of the process are left
 * alone. The test starts three children under chosen names, waits until two have ended, then calls
 * the two reapers in turn and reads each child's state from the process census.
 */
#include "platform/linux/FrameworkChildren.h"
#include "support/ProcessCensus.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
// A child left behind as the framework leaves its settings query: started and never waited for.
// Its name is its program's file name, so a link named after the tool stands in for it.
pid_t leaveChild (const juce::File& program, const juce::String& seconds)
{
    const auto path = program.getFullPathName().toStdString();
    const auto time = seconds.toStdString();
    char* argv[] = { const_cast<char*> (path.c_str()), const_cast<char*> (time.c_str()), nullptr };
    pid_t pid = -1;
    return posix_spawn (&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// 'Z' is a child that has ended but has not been waited for; '-' means the census no longer lists
// it.
char stateOf (pid_t pid)
{
    for (const auto& child : ProcessCensus::children())
        if (child.pid == pid)
            return child.state;

    return '-';   // reaped
}

bool endsWithin (pid_t pid, int milliseconds)
{
    // Polls the census, since waiting with waitpid would reap the child and leave nothing for the
    // code under test.
    for (int waited = 0; waited < milliseconds && stateOf (pid) != 'Z'; waited += 5)
        juce::Thread::sleep (5);

    return stateOf (pid) == 'Z';
}
}

TEST (FrameworkChildren, TheSettingsToolsLeftBehindAreReapedAndNoOtherChild)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto tool = folder.getChildFile ("gsettings"), other = folder.getChildFile ("other-child");
    ASSERT_TRUE (juce::File ("/bin/sleep").createSymbolicLink (tool, true));
    ASSERT_TRUE (juce::File ("/bin/sleep").createSymbolicLink (other, true));

    const auto endedTool = leaveChild (tool, "0"), runningTool = leaveChild (tool, "0.3"), otherChild = leaveChild (other, "0");
    ASSERT_GT (endedTool, 0);
    ASSERT_GT (runningTool, 0);
    ASSERT_GT (otherChild, 0);
    // Both short children must be zombies first: then the count of 1 shows that the other child
    // was passed over by name, not because it was still running.
    ASSERT_TRUE (endsWithin (endedTool, 5000));
    ASSERT_TRUE (endsWithin (otherChild, 5000));

    EXPECT_EQ (FrameworkChildren::reapEnded(), 1) << "the ended query only; the running one is left running";
    EXPECT_EQ (stateOf (endedTool), '-');
    EXPECT_NE (stateOf (runningTool), '-');

    EXPECT_TRUE (FrameworkChildren::reapAll (5000)) << "the running query is waited for";
    EXPECT_EQ (stateOf (runningTool), '-');
    EXPECT_EQ (stateOf (otherChild), 'Z') << "a child of anyone else's is not touched";

    // The reapers leave this one alone, so the test has to collect it itself.
    waitpid (otherChild, nullptr, 0);
    folder.deleteRecursively();
}
