/*
 * Follows takes recorded by CaptureManager from a test ring to a file on disk. A test maps the
 * ring, starts a take, pushes frames of a known ramp and then ends the take by a stop, an abandon,
 * a rate change, a failed write or the loss of the ring. The outcome is read from three places:
 * the callbacks, the error code in the status and the file itself. Because the ramp numbers the
 * frames, the file shows which part of the ring was kept.
 */
#include "RecordTestKit.h"

#include "support/JuceTestEnvironment.h"
#include "support/ScopedUmask.h"

#include "record/CaptureManager.h"
#include "platform/linux/PrivateFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace TavikCaptureIpc;
using RecordTestKit::TestRing;

namespace
{
class CaptureTakeTest : public ::testing::Test
{
protected:
    // The callbacks store into plain members without a lock, which relies on their running on the
    // thread that pumps messages in the waits below.
    CaptureTakeTest()
    {
        manager.captureFolderProvider = [this] { return takes; };
        manager.onTakeFileReady = [this] (const juce::File& file) { readyFile = file; };
        manager.onTakeEnded = [this] { ++takesEnded; };
    }

    // Maps the ring, announces 48 kHz and starts a take.
    void startTake (bool announce = true)
    {
        // The ring has to be mapped first, since startTake without one stays idle. Mapping also
        // clears the error code, so a code left by an earlier round cannot pass for the new one.
        ASSERT_TRUE (manager.mapRing (ring.name, (int) pcmRingBytes));

        if (announce)
            pcmRingAnnounceFormat (ring.header(), 48000.0);

        manager.startTake();

        // Armed, or already recording: the take's thread may see the announced format before this
        // thread looks again, as it does on a busy machine.
        const auto state = manager.getTakeState();
        ASSERT_TRUE (state == 1 || state == 2) << "take state " << state;   // armed, recording
    }

    bool waitForFrames (juce::int64 frames)
    {
        return pumpMessagesUntil ([&] { return manager.getFramesWritten() >= frames; }, 10000);
    }

    // Counts every end, including takes that leave no file, so tests that expect a file wait for
    // readyFile separately.
    bool waitForTakeEnd (int ended = 1)
    {
        return pumpMessagesUntil ([&] { return takesEnded >= ended; }, 10000);
    }

    juce::Array<juce::File> takeFiles() const
    {
        // Matches any name, so a leftover working file would be counted as well as a finished
        // take.
        return takes.findChildFiles (juce::File::findFiles, false, "*");
    }

    // The frames of a kept take, and whether they are the ring's ramp from its first frame on.
    static juce::int64 framesIn (const juce::File& file, std::uint64_t firstRampFrame = 0, bool* rampMatches = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return -1;

        if (rampMatches != nullptr)
        {
            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
            *rampMatches = true;

            for (int i = 0; i < audio.getNumSamples(); ++i)
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    if (std::abs (audio.getSample (c, i) - TestRing::rampValue (firstRampFrame + (std::uint64_t) i)) > 1.0e-6f)
                        *rampMatches = false;
        }

        return reader->lengthInSamples;
    }

    PrivateTemporaryFolder folder { "tavik-record-take-" };
    // Only the parent folder exists at first; the tests never create this one themselves.
    juce::File takes = folder.getFolder().getChildFile ("Recordings");
    TestRing ring { RecordTestKit::uniqueRingName ("take") };
    ExternalRecordStatus status;
    RecordTestKit::CountingSink sink;
    CaptureRingMonitor monitor { status, sink };
    CaptureManager manager { status, monitor };
    juce::File readyFile;
    int takesEnded = 0;
};
}

TEST_F (CaptureTakeTest, StopWritesExactlyUpToTheWriteIndexOfTheMoment)
{
    startTake();
    ring.push (4800);
    // One frame is enough to know that recording has begun. The rest may still be in the ring when
    // Stop comes, and must be saved all the same.
    ASSERT_TRUE (waitForFrames (1));

    ring.push (3000);
    manager.requestStop();
    EXPECT_TRUE (status.captureTakeRendering.load());   // saving
    ring.push (2000);                                    // after Stop: not in the take

    ASSERT_TRUE (waitForTakeEnd());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readyFile != juce::File(); }, 10000));
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    EXPECT_EQ (manager.getTakeState(), 0);
    EXPECT_FALSE (status.captureRecording.load());
    EXPECT_EQ (ring.header()->consumerAttached.load(), 0u);

    auto ramp = false;
    // 4800 + 3000 frames were in the ring at Stop; the 2000 pushed afterwards are left out.
    EXPECT_EQ (framesIn (readyFile, 0, &ramp), 7800);
    EXPECT_TRUE (ramp);
    EXPECT_TRUE (readyFile.getFileName().startsWith ("Capture Recording "));
    EXPECT_EQ (readyFile.getParentDirectory(), takes);
}

// A take is the producer's, to be read by whoever opens the session, as its exports are: under
// either umask it ends with the mode the umask gives a new file.
TEST_F (CaptureTakeTest, ATakeEndsWithTheModeTheUmaskGivesANewFile)
{
    for (const mode_t mask : { 022u, 077u })
    {
        SCOPED_TRACE (juce::String::formatted ("umask 0%03o", (int) mask));
        // In force before the take starts, so that the file is created under it. The expected
        // modes are 0666 & ~022 = 0644 and 0666 & ~077 = 0600.
        const ScopedUmask umask (mask);
        // Both results are reset, or the waits below would be satisfied at once by the round
        // before.
        readyFile = juce::File();
        takesEnded = 0;
        startTake();
        ring.push (4800);
        ASSERT_TRUE (waitForFrames (4800));
        manager.requestStop();
        ASSERT_TRUE (waitForTakeEnd());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return readyFile != juce::File(); }, 10000));
        EXPECT_EQ (fileModeOf (readyFile), 0666 & ~(int) mask) << readyFile.getFileName();
        manager.unmapRing();
    }
}

TEST_F (CaptureTakeTest, StopBeforeTheFirstFrameKeepsNothing)
{
    struct Case { const char* name; bool announce; int authorization; int code; };
    const Case cases[] = {
        { "format known, no frame",      true,  1, (int) takeEmpty },
        { "no format ever",              false, 1, (int) takeEmpty },
        { "no frame, permission denied", true,  5, (int) captureDenied },
    };

    for (const auto& c : cases)
    {
        takesEnded = 0;
        status.lastCaptureAuthorization = 1;
        startTake (c.announce);
        // Changed only after the start, because startTake refuses outright when the authorization
        // is already 5. Here the take is running, and the denial replaces takeEmpty as the reason
        // for having no frames.
        status.lastCaptureAuthorization = c.authorization;
        manager.requestStop();

        ASSERT_TRUE (waitForTakeEnd()) << c.name;
        EXPECT_EQ (status.captureErrorCode.load(), c.code) << c.name;
        EXPECT_EQ (takeFiles().size(), 0) << c.name;
        EXPECT_EQ (readyFile, juce::File()) << c.name;
        manager.unmapRing();
    }
}

TEST_F (CaptureTakeTest, ARateChangeEndsTheTakeAndKeepsTheEarlierPart)
{
    startTake();
    ring.push (2400);
    ASSERT_TRUE (waitForFrames (2400));

    // A new generation at the same rate goes on.
    pcmRingAnnounceFormat (ring.header(), 48000.0);
    ring.push (600);
    // Waiting for all 2400 + 600 frames before the rate changes keeps the expected 3000
    // independent of how fast the take's thread reads.
    ASSERT_TRUE (waitForFrames (3000));
    EXPECT_EQ (manager.getTakeState(), 2);

    pcmRingAnnounceFormat (ring.header(), 44100.0);
    ring.push (1000);

    ASSERT_TRUE (waitForTakeEnd());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readyFile != juce::File(); }, 10000));
    EXPECT_EQ (status.captureErrorCode.load(), (int) takeFormatChanged);

    auto ramp = false;
    EXPECT_EQ (framesIn (readyFile, 0, &ramp), 3000);
    EXPECT_TRUE (ramp);
}

TEST_F (CaptureTakeTest, AbandoningLeavesNoFileAndNoError)
{
    startTake();
    ring.push (4800);
    ASSERT_TRUE (waitForFrames (4800));

    // Unlike a stop, this discards the 4800 frames already written, yet onTakeEnded still fires.
    manager.abandonTake();
    ASSERT_TRUE (waitForTakeEnd());
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    EXPECT_EQ (takeFiles().size(), 0);
    EXPECT_EQ (readyFile, juce::File());
}

TEST_F (CaptureTakeTest, AFailedWriteKeepsTheFramesWrittenBeforeIt)
{
    startTake();
    ring.push (1000);
    ASSERT_TRUE (waitForFrames (1000));

    // The file may grow a little further, not by the next block: that write fails part way.
    const auto limitBytes = (rlim_t) 16384;
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error that the take can handle.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; a process without privileges could not raise a lowered hard
    // limit again.
    rlimit limited { limitBytes, saved.rlim_max };
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);

    ring.push (8000);
    // Kept in a variable rather than asserted here, since a failed assertion would return before
    // the limit and the handler, which hold for the whole process, are restored.
    const auto ended = waitForTakeEnd();

    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    ASSERT_TRUE (ended);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readyFile != juce::File(); }, 10000));
    EXPECT_EQ (status.captureErrorCode.load(), (int) takeWriteFailed);

    auto ramp = false;
    const auto frames = framesIn (readyFile, 0, &ramp);
    // The block that failed part way adds nothing, and the file still opens with exactly the
    // frames of the earlier write.
    EXPECT_EQ (frames, 1000);
    EXPECT_TRUE (ramp);
    EXPECT_LE (readyFile.getSize(), (juce::int64) limitBytes);

    // Nothing but the take itself is left in the folder.
    EXPECT_EQ (takeFiles().size(), 1);
}

TEST_F (CaptureTakeTest, ATakeNeedsARingAndAnIdleManager)
{
    manager.startTake();
    EXPECT_EQ (manager.getTakeState(), 0);

    ASSERT_TRUE (manager.mapRing (ring.name, (int) pcmRingBytes));
    // With a ring now mapped, the denied authorization is the only thing left to stop the take.
    status.lastCaptureAuthorization = 5;
    manager.startTake();
    EXPECT_EQ (manager.getTakeState(), 0);
    EXPECT_EQ (status.captureErrorCode.load(), (int) captureDenied);
}

TEST_F (CaptureTakeTest, ALostRingWaitsForTheTakeToFinish)
{
    startTake();
    ring.push (2400);
    ASSERT_TRUE (waitForFrames (1));

    // While a take runs, the release is only noted in releaseRingAfterTake and the mapping stays,
    // because the take still has to read its remaining frames. No Stop is requested: the release
    // alone brings the take to its end, with all 2400 frames kept.
    manager.releaseRing();
    EXPECT_TRUE (manager.releaseRingAfterTake);
    EXPECT_TRUE (manager.hasRing());

    ASSERT_TRUE (waitForTakeEnd());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readyFile != juce::File(); }, 10000));
    EXPECT_EQ (framesIn (readyFile), 2400);
}

TEST (CaptureTakeNameTest, TakesOfTheSameSecondGetNumbers)
{
    PrivateTemporaryFolder folder ("tavik-record-name-");
    const auto moment = juce::Time (2025, 2, 7, 14, 5, 9);   // months count from 0

    const auto first = CaptureManager::takeFileFor (folder.getFolder(), moment);
    EXPECT_EQ (first.getFileName(), "Capture Recording 2025-03-07 14-05-09.wav");

    // Puts a file under the first name, so the same moment has to give another one, numbered from
    // 2 before the extension.
    first.create();
    EXPECT_EQ (CaptureManager::takeFileFor (folder.getFolder(), moment).getFileName(),
               "Capture Recording 2025-03-07 14-05-09(2).wav");
}
