// The helper's gate, its reader of the plug-in's requests and its watch over the plug-in's process.
#include "stem_helper/StemHelperLifeline.h"
#include "stem_helper/StemHelperOutput.h"
#include "stem_helper/StemParentWatch.h"
#include "stem_helper/StemSeparationGate.h"

#include "platform/linux/PrivateFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace StemSeparation;
using Entry = StemSeparationGate::Entry;

namespace
{
int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}
}

TEST (StemSeparationGate, OneHolderAtATimeInAPrivateFolder)
{
    PrivateTemporaryFolder folder ("stem-gate-test-");
    const auto lockFile = folder.getFolder().getChildFile ("gate").getChildFile ("gate.lock");

    auto first = std::make_unique<StemSeparationGate> (lockFile);
    StemSeparationGate second (lockFile);

    ASSERT_EQ (first->enter (0), Entry::held);
    EXPECT_EQ (modeOf (lockFile.getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (lockFile), 0600);

    const auto waitStarted = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (second.enter (0), Entry::busy);
    EXPECT_EQ (second.enter (150), Entry::busy);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - waitStarted, 140.0);

    // The waiter gets the gate while it waits, soon after the holder lets it go.
    std::thread release ([&first] { juce::Thread::sleep (100); first.reset(); });
    EXPECT_EQ (second.enter (5000), Entry::held);
    release.join();
}

TEST (StemSeparationGate, ALockFileThatIsALinkOrAnotherFoldersIsNeverUsed)
{
    PrivateTemporaryFolder folder ("stem-gate-test-");
    const auto gateFolder = folder.getFolder().getChildFile ("gate");
    ASSERT_TRUE (gateFolder.createDirectory());
    ASSERT_EQ (::chmod (gateFolder.getFullPathName().toRawUTF8(), 0755), 0);

    const auto target = folder.getFolder().getChildFile ("elsewhere");
    ASSERT_TRUE (target.replaceWithText ("keep"));
    const auto lockFile = gateFolder.getChildFile ("gate.lock");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0);

    StemSeparationGate gate (lockFile);
    EXPECT_EQ (gate.enter (0), Entry::unusable);
    EXPECT_EQ (modeOf (gateFolder), 0700);   // an open folder of ours is closed first
    EXPECT_EQ (target.loadFileAsString(), "keep");

    ASSERT_TRUE (lockFile.deleteFile());
    EXPECT_EQ (gate.enter (0), Entry::held);   // the next try opens the file anew
}

TEST (StemHelperLifeline, OnlyWholeMapAndRunLinesAreRequests)
{
    struct Case
    {
        const char* input;
        bool map;
        bool run;
    };

    const Case cases[] = {
        { "map\n", true, false },
        { "run\n", false, true },
        { "map\nrun\n", true, true },
        { "map\r\n", false, false },
        { " map\n", false, false },
        { "mapmap\nrunning\n", false, false },
        { "\n\nrun\n", false, true },
        { "map", false, false },   // a line the input ends in the middle of
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input).replace ("\r", "\\r").replace ("\n", "\\n").toStdString());
        int pipeEnds[2];
        ASSERT_EQ (::pipe (pipeEnds), 0);
        const auto length = std::strlen (c.input);
        ASSERT_EQ (::write (pipeEnds[1], c.input, length), (ssize_t) length);
        ::close (pipeEnds[1]);

        StemHelperRequests requests;
        readPluginRequests (pipeEnds[0], requests);   // returns at the end of the input
        ::close (pipeEnds[0]);

        EXPECT_EQ (requests.mapRequested.wait (0), c.map);
        EXPECT_EQ (requests.runRequested.wait (0), c.run);
    }
}

TEST (StemHelperLifeline, RequestsArriveWhileTheInputStaysOpen)
{
    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);
    StemHelperRequests requests;
    std::thread reader ([&] { readPluginRequests (pipeEnds[0], requests); });

    ASSERT_EQ (::write (pipeEnds[1], "ma", 2), 2);
    ASSERT_EQ (::write (pipeEnds[1], "p\n", 2), 2);
    EXPECT_TRUE (requests.mapRequested.wait (5000));
    EXPECT_FALSE (requests.runRequested.wait (50));

    ::close (pipeEnds[1]);
    reader.join();
    ::close (pipeEnds[0]);
}

namespace
{
// The read calls this thread has made so far, as the kernel counts them.
long long readCallsOfThisThread()
{
    std::ifstream io ("/proc/thread-self/io");
    std::string name;
    long long value = 0;

    while (io >> name >> value)
        if (name == "syscr:")
            return value;

    return -1;
}
}

TEST (StemHelperLifeline, AnOverlongLineIsPassedOverInAFewReads)
{
    // 64 MB without a line feed, then "map": nothing of the long line is kept, and it is read in
    // chunks rather than a byte per call (67 million calls, 16 seconds of them).
    constexpr size_t lineBytes = (size_t) 64 << 20;
    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);

    std::thread writer ([&pipeEnds]
    {
        const auto writeAll = [fd = pipeEnds[1]] (const char* data, size_t size)
        {
            for (ssize_t count = 0; size > 0; data += count, size -= (size_t) count)
                if ((count = ::write (fd, data, size)) < 0)
                    return;
        };

        const std::string chunk ((size_t) 1 << 20, 'm');

        for (size_t written = 0; written < lineBytes; written += chunk.size())
            writeAll (chunk.data(), chunk.size());

        writeAll ("\nmap\n", 5);
        ::close (pipeEnds[1]);
    });

    StemHelperRequests requests;
    const auto readsBefore = readCallsOfThisThread();
    readPluginRequests (pipeEnds[0], requests);   // returns at the end of the input
    const auto reads = readCallsOfThisThread() - readsBefore;
    writer.join();
    ::close (pipeEnds[0]);

    EXPECT_TRUE (requests.mapRequested.wait (0));
    ASSERT_GE (readsBefore, 0) << "the kernel does not count this thread's reads";
    EXPECT_LT (reads, (long long) (lineBytes / 1024));
}

TEST (StemParentWatch, AProcessThatIsGoneOrNotOurParentEndsTheWatchAtOnce)
{
    // A child that has ended and been reaped: its id names no process now.
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
        ::_exit (0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);

    for (const juce::int64 pid : { (juce::int64) child, (juce::int64) 1, (juce::int64) ::getpid() })
    {
        SCOPED_TRACE (pid);
        EXPECT_EQ (StemParentWatch::waitForParentExit (pid), StemParentWatch::Outcome::parentGone);
    }
}

TEST (StemHelperOutput, AnErrorMessageTravelsOnOneLine)
{
    EXPECT_EQ (StemHelperOutput::errorLineText (StemHelperExitCode::separationFailed, "first\r\nsecond\nthird"),
               "error 9 first  second third");
    EXPECT_EQ (StemHelperOutput::errorLineText (StemHelperExitCode::badArguments, "missing or unusable arguments"),
               "error 2 missing or unusable arguments");
}
