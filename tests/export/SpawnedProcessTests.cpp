#include "platform/linux/SpawnedProcess.h"
#include "tests/support/ProcessCensus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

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

    // Fields 1 to 6 of /proc/PID/stat after the name: state, parent, group, session.
    struct ProcessStat { char state = '?'; int parent = 0, group = 0, session = 0; };

    ProcessStat statOf (int pid)
    {
        const auto text = ProcessCensus::readFile ("/proc/" + std::to_string (pid) + "/stat");
        std::istringstream rest (text.substr (text.rfind (')') + 1));
        ProcessStat stat;
        rest >> stat.state >> stat.parent >> stat.group >> stat.session;
        return stat;
    }

    int waitForPidFile (const juce::File& file)
    {
        int pid = 0;

        for (int i = 0; i < 500 && pid <= 0; ++i, juce::Thread::sleep (10))
            pid = file.loadFileAsString().trim().getIntValue();

        return pid;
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
    // The child's own two minutes are only a last guard against a hang: a wait that the child
    // rather than the kill ended would last until they ran out, and not less (read on the steady
    // clock from before the child started).
    constexpr double childOwnMs = 120000.0;
    SpawnedProcess process;
    const auto beforeTheChild = Clock::now();
    ASSERT_TRUE (process.start ({ "/bin/sh", "-c", "sleep " + juce::String ((int) (childOwnMs / 1000.0)) + " & echo $!; wait" }).wasOk());

    const auto started = Clock::now();
    Clock::time_point cancelledAt {};
    const auto outcome = process.waitForExit ([&]
    {
        if (cancelledAt == Clock::time_point {} && Clock::now() - started > std::chrono::milliseconds (300))
            cancelledAt = Clock::now();

        return cancelledAt != Clock::time_point {};
    });
    const auto reaction = std::chrono::duration<double, std::milli> (Clock::now() - cancelledAt).count();
    const auto sinceTheChildStarted = std::chrono::duration<double, std::milli> (Clock::now() - beforeTheChild).count();

    EXPECT_EQ (outcome.ending, SpawnedProcess::Ending::cancelled);
    const auto grandchild = process.getOutput().trim().getIntValue();
    ASSERT_GT (grandchild, 0) << process.getOutput();
    EXPECT_TRUE (endsSoon (grandchild));
    EXPECT_LT (sinceTheChildStarted, childOwnMs) << "hang guard: the child's own time ran out";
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

// A desktop handler may hand over to a browser that must outlive the plug-in, and a helper serves
// until its last client has gone: neither may be the host's child, hold the host's descriptors or
// share its group.
TEST (SpawnedProcess, ADetachedProgramIsNotOursAndHoldsNothingOfOurs)
{
    const auto leaked = ::open ("/dev/null", O_RDONLY);   // without close-on-exec, as a host's may be
    ASSERT_GE (leaked, 3);
    const auto pidFile = juce::File::createTempFile ("spawn-pid");
    const ProcessCensus::Snapshot census;

    const auto started = SpawnedProcess::startDetached ({ "/bin/sh", "-c", "echo $$ > \"$0\"; echo noise; exec sleep 10",
                                                          pidFile.getFullPathName() });
    ::close (leaked);
    ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();

    const auto program = waitForPidFile (pidFile);
    pidFile.deleteFile();
    ASSERT_GT (program, 0);

    const auto stat = statOf (program);
    EXPECT_NE (stat.parent, (int) getpid()) << "adopted by the system's reaper, not the host's child";
    EXPECT_NE (stat.session, (int) getsid (0)) << "a session of its own";
    EXPECT_NE (stat.group, (int) getpgrp());
    EXPECT_EQ (census.describeLeft (0), "") << "the go-between was reaped before the start returned";

    juce::StringArray descriptors;
    for (const auto fd : ProcessCensus::numberedEntries ("/proc/" + std::to_string (program) + "/fd"))
        descriptors.add (juce::String (fd) + "=" + juce::File ("/proc/" + juce::String (program) + "/fd/" + juce::String (fd)).getLinkedTarget().getFullPathName());
    descriptors.sort (false);
    EXPECT_EQ (descriptors.joinIntoString (" "), "0=/dev/null 1=/dev/null 2=/dev/null");

    // Not our child: it runs on whatever happens to us, and ends only when it is told to.
    EXPECT_TRUE (isAlive (program));
    ::kill (program, SIGKILL);
    EXPECT_TRUE (endsSoon (program));
}

TEST (SpawnedProcess, ADetachedStartThatCannotRunSaysWhy)
{
    const auto notExecutable = juce::File::createTempFile ("not-a-program");
    ASSERT_TRUE (notExecutable.replaceWithText ("text"));

    struct Case { const char* name; juce::StringArray arguments; const char* reason; };
    const Case cases[] = {
        { "missing",        { "/nonexistent/opener" },             "No such file" },
        { "not executable", { notExecutable.getFullPathName() },   "Permission denied" },
        { "nothing",        {},                                    "No program" },
    };

    const ProcessCensus::Snapshot census;

    for (const auto& c : cases)
    {
        const auto result = SpawnedProcess::startDetached (c.arguments);
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.name << ": " << result.getErrorMessage();
    }

    notExecutable.deleteFile();
    EXPECT_EQ (census.describeLeft (0), "") << "no go-between left behind";
}

// Many detached starts from several threads at once, as handlers opened while a helper starts:
// every one runs and none leaves a zombie.
TEST (SpawnedProcess, DetachedStartsFromManyThreadsLeaveNoZombie)
{
    const ProcessCensus::Snapshot census;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> starters;

    for (int t = 0; t < 4; ++t)
        starters.emplace_back ([&failures]
        {
            for (int i = 0; i < 25; ++i)
                if (SpawnedProcess::startDetached ({ "/bin/true" }).failed())
                    ++failures;
        });

    for (auto& starter : starters)
        starter.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (census.describeLeft (0), "");
}

// A helper that speaks through its standard streams: its input is ours to write and close, its
// error text goes nowhere, and it is reaped the moment it ends.
TEST (SpawnedProcess, AHelperTalksThroughItsInputAndOutput)
{
    SpawnedProcess::Streams streams;
    streams.input = true;
    streams.errorsInOutput = false;

    SpawnedProcess helper;
    ASSERT_TRUE (helper.start ({ "/bin/sh", "-c", "echo hidden >&2; while read line; do echo \"got $line\"; done; exit 4" },
                               streams).wasOk());
    EXPECT_TRUE (helper.writeInput ("one\ntwo\n", 8));
    EXPECT_FALSE (helper.waitForEnd (50)) << "it waits for more input";
    helper.closeInput();
    EXPECT_TRUE (helper.waitForEnd (5000));
    EXPECT_EQ (helper.getProcessId(), -1);
    EXPECT_EQ (helper.getOutcome().ending, SpawnedProcess::Ending::exited);
    EXPECT_EQ (helper.getOutcome().exitCode, 4);

    // What the caller did not read is still there to read.
    char text[64] = {};
    const auto count = ::read (helper.getOutputDescriptor(), text, sizeof (text) - 1);
    EXPECT_EQ (juce::String (text, (size_t) juce::jmax<ssize_t> (0, count)), "got one\ngot two\n");
}

TEST (SpawnedProcess, WritingToAHelperThatHasGoneFailsWithoutASignal)
{
    SpawnedProcess::Streams streams;
    streams.input = true;

    SpawnedProcess helper;
    ASSERT_TRUE (helper.start ({ "/bin/true" }, streams).wasOk());
    ASSERT_TRUE (helper.waitForEnd (5000));

    // SIGPIPE's default would end this test process here.
    std::vector<char> block (1 << 20, 'x');
    EXPECT_FALSE (helper.writeInput (block.data(), block.size()));
    EXPECT_FALSE (helper.writeInput ("y", 1));

    sigset_t pending;
    sigpending (&pending);
    EXPECT_EQ (sigismember (&pending, SIGPIPE), 0) << "no SIGPIPE is left pending";

    SpawnedProcess none;
    EXPECT_FALSE (none.writeInput ("y", 1));
}

// A host may have closed its standard descriptors, so that the pipes' fresh descriptors are 0 to 2.
TEST (SpawnedProcess, PipesWorkWhenTheHostHasClosedItsStandardDescriptors)
{
    const auto savedInput = ::dup (STDIN_FILENO);
    ASSERT_GE (savedInput, 0);
    ::close (STDIN_FILENO);

    SpawnedProcess::Streams streams;
    streams.input = true;
    SpawnedProcess helper;
    const auto started = helper.start ({ "/bin/cat" }, streams);
    const auto written = helper.writeInput ("through", 7);
    helper.closeInput();
    const auto outcome = helper.waitForExit ({});

    ::dup2 (savedInput, STDIN_FILENO);
    ::close (savedInput);

    ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();
    EXPECT_TRUE (written);
    EXPECT_TRUE (outcome.succeeded());
    EXPECT_EQ (helper.getOutput(), "through");
}

// Every way a child ends leaves neither a child nor a zombie behind once the object has gone.
TEST (SpawnedProcess, NoChildOutlivesItsObjectAndNoneIsLeftAZombie)
{
    const ProcessCensus::Snapshot census;

    struct Case { const char* name; const char* seconds; std::function<void (SpawnedProcess&)> end; };
    const Case cases[] = {
        { "waited for",      "0", [] (SpawnedProcess& p) { p.waitForExit ({}); } },
        { "ended unwatched", "0", [] (SpawnedProcess&) { juce::Thread::sleep (100); } },
        { "still running",   "5", [] (SpawnedProcess&) {} },
        { "killed",          "5", [] (SpawnedProcess& p) { p.kill(); } },
        { "timed wait",      "5", [] (SpawnedProcess& p) { p.waitForEnd (20); } },
    };

    for (const auto& c : cases)
    {
        {
            SpawnedProcess process;
            ASSERT_TRUE (process.start ({ "/bin/sleep", c.seconds }).wasOk()) << c.name;
            c.end (process);
        }

        EXPECT_EQ (census.describeLeft (0), "") << c.name;
    }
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
