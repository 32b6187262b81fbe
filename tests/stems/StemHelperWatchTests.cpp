// The helper's gate, its reader of the plug-in's requests and its watch over the plug-in's process.
#include "stem_helper/StemHelperLifeline.h"
#include "stem_helper/StemHelperOutput.h"
#include "stem_helper/StemParentWatch.h"
#include "stem_helper/StemSeparationGate.h"

#include "platform/linux/PrivateFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace StemSeparation;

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

    ASSERT_TRUE (first->enter (0));
    EXPECT_EQ (modeOf (lockFile.getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (lockFile), 0600);

    const auto waitStarted = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (second.enter (0));
    EXPECT_FALSE (second.enter (150));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - waitStarted, 140.0);

    // The waiter gets the gate while it waits, soon after the holder lets it go.
    std::thread release ([&first] { juce::Thread::sleep (100); first.reset(); });
    EXPECT_TRUE (second.enter (5000));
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
    EXPECT_FALSE (gate.enter (0));
    EXPECT_EQ (modeOf (gateFolder), 0700);   // an open folder of ours is closed first
    EXPECT_EQ (target.loadFileAsString(), "keep");

    ASSERT_TRUE (lockFile.deleteFile());
    EXPECT_TRUE (gate.enter (0));            // the next try opens the file anew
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
