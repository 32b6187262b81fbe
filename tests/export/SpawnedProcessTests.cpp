#include "platform/linux/SpawnedProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    SpawnedProcess::Outcome run (SpawnedProcess& process, const juce::StringArray& arguments)
    {
        const auto started = process.start (arguments);
        EXPECT_TRUE (started.wasOk()) << started.getErrorMessage();
        return process.waitForExit ({});
    }

    // Alive means running: a zombie waiting for init to reap it counts as gone.
    bool isAlive (int pid)
    {
        const juce::File stat ("/proc/" + juce::String (pid) + "/stat");

        if (! stat.exists())
            return false;

        const auto text = stat.loadFileAsString();
        return ! text.fromLastOccurrenceOf (")", false, false).trimStart().startsWith ("Z");
    }

    // A kill reaches the rest of the group a moment after the child itself was reaped.
    bool endsSoon (int pid)
    {
        for (int i = 0; i < 200 && isAlive (pid); ++i)
            juce::Thread::sleep (10);

        return ! isAlive (pid);
    }
}

TEST (SpawnedProcess, ArgumentsReachTheChildAsTheyAreWithoutAShell)
{
    SpawnedProcess process;
    const auto outcome = run (process, { "/usr/bin/printf", "%s|", "two words", "$(echo no)", "*", "", "'q'" });

    EXPECT_TRUE (outcome.succeeded());
    EXPECT_EQ (process.getOutput(), "two words|$(echo no)|*||'q'|");
}

TEST (SpawnedProcess, TheChildInheritsNoDescriptorButItsThree)
{
    // Opened without close-on-exec, as a host's own descriptors often are.
    const auto leaked = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (leaked, 3);

    SpawnedProcess process;
    const auto outcome = run (process, { "/bin/ls", "-1", "/proc/self/fd" });
    ::close (leaked);

    ASSERT_TRUE (outcome.succeeded());
    auto descriptors = juce::StringArray::fromLines (process.getOutput().trim());
    descriptors.removeString ("3");   // ls's own handle on the folder it lists
    EXPECT_EQ (descriptors.joinIntoString (" "), "0 1 2");
}

TEST (SpawnedProcess, EndingsAreReportedAsTheyHappened)
{
    struct Case { const char* name; juce::StringArray arguments; SpawnedProcess::Ending ending; int code; bool succeeded; };
    const Case cases[] = {
        { "exit 0",       { "/bin/sh", "-c", "exit 0" },         SpawnedProcess::Ending::exited,    0, true },
        { "exit 2",       { "/bin/sh", "-c", "exit 2" },         SpawnedProcess::Ending::exited,    2, false },
        { "killed by TERM", { "/bin/sh", "-c", "kill -TERM $$" }, SpawnedProcess::Ending::signalled, SIGTERM, false },
    };

    for (const auto& c : cases)
    {
        SpawnedProcess process;
        const auto outcome = run (process, c.arguments);
        EXPECT_EQ (outcome.ending, c.ending) << c.name;
        EXPECT_EQ (outcome.exitCode, c.code) << c.name;
        EXPECT_EQ (outcome.succeeded(), c.succeeded) << c.name;
    }
}

TEST (SpawnedProcess, AProgramThatCannotStartIsRefusedWithTheReason)
{
    SpawnedProcess missing, empty;
    const auto result = missing.start ({ "/nonexistent/encoder", "-x" });

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("/nonexistent/encoder")) << result.getErrorMessage();
    EXPECT_TRUE (empty.start ({}).failed());
}

TEST (SpawnedProcess, OutputBeyondTheLimitNeitherStallsTheChildNorGrows)
{
    SpawnedProcess process;
    const auto outcome = run (process, { "/bin/sh", "-c", "head -c 3000000 /dev/zero | tr '\\0' x; echo END" });

    EXPECT_TRUE (outcome.succeeded());
    EXPECT_EQ ((size_t) process.getOutput().length(), SpawnedProcess::outputLimit);
    EXPECT_TRUE (process.getOutput().endsWith ("xEND\n"));
}

// A child that hangs, and the program it started, are killed promptly once the caller cancels.
TEST (SpawnedProcess, CancelKillsAHangingChildAndWhatItStarted)
{
    SpawnedProcess process;
    ASSERT_TRUE (process.start ({ "/bin/sh", "-c", "sleep 10 & echo $!; wait" }).wasOk());

    const auto started = Clock::now();
    Clock::time_point cancelledAt {};
    const auto outcome = process.waitForExit ([&]
    {
        if (cancelledAt == Clock::time_point {} && Clock::now() - started > std::chrono::milliseconds (300))
            cancelledAt = Clock::now();

        return cancelledAt != Clock::time_point {};
    });
    const auto reaction = std::chrono::duration<double, std::milli> (Clock::now() - cancelledAt).count();

    EXPECT_EQ (outcome.ending, SpawnedProcess::Ending::cancelled);
    const auto grandchild = process.getOutput().trim().getIntValue();
    ASSERT_GT (grandchild, 0) << process.getOutput();
    EXPECT_TRUE (endsSoon (grandchild));
    // Far below the child's own 10 s: the kill, not the child, ended the wait.
    EXPECT_LT (reaction, 1000.0);
    std::printf ("cancel to return: %.1f ms\n", reaction);
}

TEST (SpawnedProcess, DestroyingTheObjectKillsAChildStillRunning)
{
    const auto pidFile = juce::File::createTempFile ("spawn-pid");
    int grandchild = 0;
    {
        SpawnedProcess process;
        ASSERT_TRUE (process.start ({ "/bin/sh", "-c", "sleep 10 & echo $! > \"$0\"; wait", pidFile.getFullPathName() }).wasOk());

        for (int i = 0; i < 500 && grandchild <= 0; ++i, juce::Thread::sleep (10))
            grandchild = pidFile.loadFileAsString().trim().getIntValue();
    }
    pidFile.deleteFile();

    ASSERT_GT (grandchild, 0);
    EXPECT_TRUE (endsSoon (grandchild));
}

// A desktop handler may hand over to a browser that must outlive the plug-in's object.
TEST (SpawnedProcess, ADetachedChildOutlivesTheObjectAndWritesIntoNoPipe)
{
    const auto pidFile = juce::File::createTempFile ("spawn-pid");
    int child = 0;
    {
        SpawnedProcess process;
        ASSERT_TRUE (process.startDetached ({ "/bin/sh", "-c", "echo $$ > \"$0\"; echo noise; exec sleep 10", pidFile.getFullPathName() }).wasOk());
        EXPECT_TRUE (process.start ({ "/bin/true" }).failed()) << "one child per object";

        for (int i = 0; i < 500 && child <= 0; ++i, juce::Thread::sleep (10))
            child = pidFile.loadFileAsString().trim().getIntValue();

        EXPECT_FALSE (process.hasEnded());
        EXPECT_TRUE (process.getOutput().isEmpty());
    }
    pidFile.deleteFile();

    ASSERT_GT (child, 0);
    EXPECT_TRUE (isAlive (child)) << "destroying a detached child's object must not kill it";
    ::kill (child, SIGKILL);
    EXPECT_TRUE (endsSoon (child));
}

TEST (SpawnedProcess, ADetachedChildIsReapedOnceItHasEnded)
{
    SpawnedProcess process;
    ASSERT_TRUE (process.startDetached ({ "/bin/true" }).wasOk());

    bool ended = false;
    for (int i = 0; i < 500 && ! ended; ++i, juce::Thread::sleep (10))
        ended = process.hasEnded();

    EXPECT_TRUE (ended);
    EXPECT_TRUE (SpawnedProcess().startDetached ({ "/nonexistent/opener" }).failed());
}

TEST (SpawnedProcess, StreamsOfTheCallersCarryBothDirectionsAndErrorTextGoesNowhere)
{
    int input[2], output[2];
    ASSERT_EQ (::pipe2 (input, O_CLOEXEC), 0);
    ASSERT_EQ (::pipe2 (output, O_CLOEXEC), 0);

    SpawnedProcess process;
    ASSERT_EQ (process.startWithStreams ({ "/bin/sh", "-c", "read line; echo \"got $line\"; echo oops >&2; exit 3" },
                                         input[0], output[1]), 0);
    ::close (input[0]);
    ::close (output[1]);

    ASSERT_EQ (::write (input[1], "hi\n", 3), 3);
    ::close (input[1]);

    std::string received;
    char chunk[64];
    for (ssize_t count; (count = ::read (output[0], chunk, sizeof (chunk))) > 0;)
        received.append (chunk, (size_t) count);
    ::close (output[0]);

    EXPECT_EQ (received, "got hi\n");

    while (! process.hasEnded())
        juce::Thread::sleep (1);

    EXPECT_EQ (process.getOutcome().ending, SpawnedProcess::Ending::exited);
    EXPECT_EQ (process.getOutcome().exitCode, 3);
    EXPECT_EQ (process.getProcessId(), -1);
}

TEST (SpawnedProcess, StreamsStartReportsTheSystemsError)
{
    SpawnedProcess process;
    EXPECT_EQ (process.startWithStreams ({ "/nonexistent/program" }, -1, -1), ENOENT);
    EXPECT_EQ (process.startWithStreams ({}, -1, -1), ENOENT);

    ASSERT_EQ (process.startWithStreams ({ "/bin/sleep", "10" }, -1, -1), 0);
    EXPECT_EQ (process.startWithStreams ({ "/bin/sleep", "10" }, -1, -1), EBUSY);
    process.kill();
    EXPECT_EQ (process.getOutcome().ending, SpawnedProcess::Ending::signalled);
}
