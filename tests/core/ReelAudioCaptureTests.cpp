/*
 * Drives the reel recorder's audio ring, first directly through ReelCaptureTest and then through
 * the processor's audio callback in ProcessorReelTest. Audio goes in with appendReelAudio, waits
 * between a read and a write index, and comes out through takeQueuedAudio into a chunk buffer.
 * Results are read from the manager's own indices and from the ReelCaptureStatus it was built
 * with, which counts captured frames and xruns and carries the end-of-capture flags. A capture has
 * to be started with a valid rate first, and later blocks must arrive at that same rate, or the
 * capture ends.
 */
#include "processor/PluginProcessor.h"
#include "export/ReelRecordingManager.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Equal indices mean an empty ring, so one frame stays unused and at most capacity - 1 frames can
// be queued.
constexpr int capacity = ReelRecordingManager::ringFrames;

// A block whose every sample tells its channel and frame apart: channel c, frame i holds
// first + i + 0.5 * c (exact in float for the ranges used here).
juce::AudioBuffer<float> rampBlock (int channels, int frames, float first)
{
    juce::AudioBuffer<float> block (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            block.setSample (c, i, first + (float) i + 0.5f * (float) c);

    return block;
}

// SetUp starts a capture at 48 kHz, so each test begins with a running session; tests that need
// another rate simply start again over it.
class ReelCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (reel.startAudioCapture (48000.0f));
    }

    // Places both indices as if the ring had been used before.
    void placeIndices (int read, int write)
    {
        reel.audioReadIndex = read;
        reel.audioWriteIndex = write;
    }

    // Declared before reel because members are built in declaration order and reel's constructor
    // takes it.
    ReelCaptureStatus status;
    // The provider returns an empty file, as these tests only exercise the ring and need no output
    // folder.
    ReelRecordingManager reel { status, [] { return juce::File(); } };
    juce::AudioBuffer<float> chunk;
};
}

TEST_F (ReelCaptureTest, ABlockThatDoesNotFitIsDroppedWholeAndCountedOnce)
{
    // Free space = (r - w), plus the capacity when not positive, minus one.
    struct Case { int read; int write; int frames; bool fits; int writeAfter; const char* name; };
    // Worked example for the wrapping rows: read 10 and write capacity - 50 differ by 60 -
    // capacity; adding the capacity gives 60, less one leaves 59 free. So 59 frames fit and end at
    // index 9, while 60 are refused.
    const Case cases[] = {
        { 0, 0, capacity - 1, true, capacity - 1, "an empty ring takes all but one frame" },
        { 0, 0, capacity, false, 0, "never the whole ring" },
        { 5000, 5000, 512, true, 5512, "equal indices mean empty wherever they are" },
        { 100, 99, 1, false, 99, "writer right behind the reader: no room at all" },
        { 1000, 500, 499, true, 999, "exactly the free space" },
        { 1000, 500, 500, false, 500, "one frame more than the free space" },
        { 10, capacity - 50, 59, true, 9, "wraps into the space before the reader" },
        { 10, capacity - 50, 60, false, capacity - 50, "would reach the reader" },
        { 0, capacity + 7, 16, true, 23, "a write index outside the ring is normalised" },
        { 20, capacity + 7, 16, false, 7, "and stays normalised after an xrun" },
    };

    for (const auto& c : cases)
    {
        // One manager serves all the rows, so the counters go back to zero here to let each row
        // expect exact values.
        status.audioXruns = 0;
        reel.framesRecorded = 0;
        placeIndices (c.read, c.write);

        // The rate matches the one from SetUp; any other would end the capture before the space
        // check could be seen.
        reel.appendReelAudio (rampBlock (2, c.frames, 0.0f), 48000.0f);

        EXPECT_EQ (status.audioXruns.load(), c.fits ? 0 : 1) << c.name;
        // A dropped block leaves the write index where it was, apart from bringing an outside
        // value back into the ring: capacity + 7 becomes 7.
        EXPECT_EQ (reel.audioWriteIndex.load(), c.writeAfter) << c.name;
        EXPECT_EQ (reel.framesRecorded.load(), c.fits ? c.frames : 0) << c.name;
        EXPECT_TRUE (reel.capturingAudio) << c.name << ": an xrun does not end the capture";
    }
}

TEST_F (ReelCaptureTest, ABlockAcrossTheRingEndIsWrittenInTwoPiecesAndReadBackInOrder)
{
    // Leaves 100 frames before the ring's end, so a block of 256 puts 100 there and the other 156
    // at the start, which is the index expected next.
    placeIndices (capacity - 100, capacity - 100);
    reel.appendReelAudio (rampBlock (2, 256, 1.0f), 48000.0f);

    EXPECT_EQ (reel.audioWriteIndex.load(), 156);
    EXPECT_EQ (reel.getNumQueuedFrames(), 256);

    ASSERT_EQ (reel.takeQueuedAudio (chunk), 256);
    ASSERT_EQ (chunk.getNumChannels(), 2);
    ASSERT_EQ (chunk.getNumSamples(), 256);

    // The ramp makes a swapped piece, a lost frame or exchanged channels show up as a wrong value
    // at a known position.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (chunk.getSample (c, i), 1.0f + (float) i + 0.5f * (float) c) << "channel " << c << " frame " << i;

    EXPECT_EQ (reel.audioReadIndex.load(), 156);
    EXPECT_EQ (reel.getNumQueuedFrames(), 0);
    EXPECT_EQ (reel.getFreeFrames(), capacity - 1) << "all space handed back";
}

TEST_F (ReelCaptureTest, TheReaderTakesEverythingQueuedAndFreesTheSpaceForTheWriter)
{
    EXPECT_EQ (reel.takeQueuedAudio (chunk), 0) << "nothing queued";
    EXPECT_EQ (chunk.getNumSamples(), 0);

    // Fill the ring up to its last free frame, then one more block overflows.
    const auto blocks = (capacity - 1) / 1000;

    // After these blocks fewer than 1000 frames are free, whatever the capacity, so one more block
    // of 1000 cannot fit.
    for (int b = 0; b < blocks; ++b)
        reel.appendReelAudio (rampBlock (2, 1000, (float) (b * 1000)), 48000.0f);

    // Its ramp starts at -1, so its samples would differ from the ones expected at the same frames
    // if part of it were stored.
    reel.appendReelAudio (rampBlock (2, 1000, -1.0f), 48000.0f);
    EXPECT_EQ (status.audioXruns.load(), 1);

    ASSERT_EQ (reel.takeQueuedAudio (chunk), blocks * 1000);
    EXPECT_EQ (chunk.getSample (0, 0), 0.0f);
    EXPECT_EQ (chunk.getSample (1, blocks * 1000 - 1), (float) (blocks * 1000 - 1) + 0.5f);

    // The space is back: the next blocks wrap around the end and arrive in order.
    reel.appendReelAudio (rampBlock (2, 1000, 7.0f), 48000.0f);
    // At most 1000 frames lie between the write index and the ring's end, so these two blocks
    // together must pass it.
    reel.appendReelAudio (rampBlock (2, 1000, 1007.0f), 48000.0f);
    EXPECT_EQ (status.audioXruns.load(), 1);
    ASSERT_EQ (reel.takeQueuedAudio (chunk), 2000);

    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (chunk.getSample (0, i), 7.0f + (float) i) << i;

    // The refused block is not counted; only frames that entered the ring are.
    EXPECT_EQ (status.capturedSamples.load(), blocks * 1000 + 2000);
}

TEST_F (ReelCaptureTest, AMonoBlockFillsBothRingChannels)
{
    reel.appendReelAudio (rampBlock (1, 64, 3.0f), 48000.0f);
    ASSERT_EQ (reel.takeQueuedAudio (chunk), 64);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (chunk.getSample (0, i), 3.0f + (float) i);
        // Without the 0.5 that rampBlock adds for a second channel: the ring's right side is a
        // copy of the mono input.
        EXPECT_EQ (chunk.getSample (1, i), 3.0f + (float) i);
    }
}

TEST_F (ReelCaptureTest, ABlockMarkedClearIsWrittenAsSilence)
{
    // Earlier audio at the same place must not come back.
    reel.appendReelAudio (rampBlock (2, 32, 9.0f), 48000.0f);
    reel.takeQueuedAudio (chunk);
    // Puts the next block over the same 32 frames that held the ramp, so a writer that merely
    // skipped cleared input would hand back the old samples.
    placeIndices (0, 0);

    // Stale samples behind the clear mark (written past the buffer's bookkeeping).
    auto silent = rampBlock (2, 32, 9.0f);
    silent.clear();
    // getWritePointer would drop JUCE's clear mark, so the fill goes through the read pointer and
    // the mark stays set.
    juce::FloatVectorOperations::fill (const_cast<float*> (silent.getReadPointer (0)), 5.0f, 32);
    ASSERT_TRUE (silent.hasBeenCleared());

    reel.appendReelAudio (silent, 48000.0f);
    ASSERT_EQ (reel.takeQueuedAudio (chunk), 32);
    EXPECT_EQ (chunk.getMagnitude (0, 32), 0.0f);
}

TEST_F (ReelCaptureTest, ARateChangeEndsTheCaptureWithoutWriting)
{
    struct Case { float rate; const char* name; };
    // NaN is unequal to every number, itself included, so it has to count as a changed rate too.
    const Case cases[] = {
        { 44100.0f, "another rate" },
        { std::numeric_limits<float>::quiet_NaN(), "a NaN rate" },
    };

    for (const auto& c : cases)
    {
        // The previous row ended the capture; a fresh start also resets the flag and counters that
        // are checked below.
        ASSERT_TRUE (reel.startAudioCapture (48000.0f));
        reel.appendReelAudio (rampBlock (2, 128, 0.0f), c.rate);

        EXPECT_TRUE (status.sampleRateChanged) << c.name;
        EXPECT_FALSE (reel.capturingAudio) << c.name;
        EXPECT_EQ (reel.getNumQueuedFrames(), 0) << c.name;
        EXPECT_EQ (status.capturedSamples.load(), 0) << c.name;

        // Going back to the starting rate does not resume anything; only startAudioCapture does.
        reel.appendReelAudio (rampBlock (2, 128, 0.0f), 48000.0f);
        EXPECT_EQ (reel.getNumQueuedFrames(), 0) << c.name << ": the capture stays off";
    }

    ASSERT_TRUE (reel.startAudioCapture (48000.0f));
    EXPECT_FALSE (status.sampleRateChanged) << "a new session starts without the old flag";
    EXPECT_FALSE (reel.startAudioCapture (0.0f)) << "no session without a rate";
    EXPECT_FALSE (reel.startAudioCapture (std::numeric_limits<float>::quiet_NaN()));
}

TEST_F (ReelCaptureTest, TheCaptureEndsItselfAfterOneHundredEightySeconds)
{
    ASSERT_TRUE (reel.startAudioCapture (10.0f));   // 1,800 frames make the whole reel
    EXPECT_EQ (reel.maxFrames, 1800);

    // Three blocks make 1536 frames, still below 1800. The fourth reaches 2048 and is kept whole,
    // so the reel may run over its limit by part of a block.
    for (int b = 0; b < 3; ++b)
        reel.appendReelAudio (rampBlock (2, 512, 0.0f), 10.0f);

    EXPECT_FALSE (status.captureComplete);
    reel.appendReelAudio (rampBlock (2, 512, 0.0f), 10.0f);

    EXPECT_TRUE (status.captureComplete);
    EXPECT_FALSE (reel.capturingAudio);
    EXPECT_EQ (status.capturedSamples.load(), 2048);

    reel.appendReelAudio (rampBlock (2, 512, 0.0f), 10.0f);
    EXPECT_EQ (reel.framesRecorded.load(), 2048);
}

TEST_F (ReelCaptureTest, AStartEmptiesTheRingAndTheCounters)
{
    reel.appendReelAudio (rampBlock (2, 300, 0.0f), 48000.0f);
    // Moves both indices off zero, so the zeros expected after the restart can only come from the
    // start itself.
    placeIndices (40, 40);
    // A block as long as the ring can never fit, which gives a sure xrun for the restart to clear.
    reel.appendReelAudio (rampBlock (2, capacity, 0.0f), 48000.0f);
    ASSERT_EQ (status.audioXruns.load(), 1);

    reel.stopAudioCapture();
    reel.appendReelAudio (rampBlock (2, 300, 0.0f), 48000.0f);
    EXPECT_EQ (status.capturedSamples.load(), 300) << "nothing is appended once stopped";

    ASSERT_TRUE (reel.startAudioCapture (44100.0f));
    EXPECT_EQ (reel.audioReadIndex.load(), 0);
    EXPECT_EQ (reel.audioWriteIndex.load(), 0);
    EXPECT_EQ (reel.framesRecorded.load(), 0);
    EXPECT_EQ (status.capturedSamples.load(), 0);
    EXPECT_EQ (status.audioXruns.load(), 0);
    EXPECT_EQ (reel.maxFrames, 44100 * 180);
    EXPECT_FALSE (reel.audioThreadInside);
}

//==============================================================================
namespace
{
// The temporary home is declared first, so it exists before the processor is built and is removed
// only after the processor is gone.
class ProcessorReelTest : public ::testing::Test
{
protected:
    void runBlock (int channels, int samples)
    {
        // The tests check frame counts and flags, not sound, so the samples are not filled in.
        juce::AudioBuffer<float> buffer (channels, samples);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};
}

TEST_F (ProcessorReelTest, EveryProcessedBlockReachesTheRing)
{
    // JUCE keeps the processor's current rate through this call; prepareToPlay called directly
    // does not set it.
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    auto& reel = *processor->reelRecorder;
    ASSERT_TRUE (reel.startAudioCapture (48000.0f));

    runBlock (2, 256);
    runBlock (2, 100);   // shorter host blocks are captured as they come
    runBlock (1, 64);    // a mono host buffer

    // 256 + 100 + 64 = 420: the mono block counts its frames once, not per channel.
    EXPECT_EQ (processor->reelCapture.capturedSamples.load(), 420);
    EXPECT_EQ (reel.getNumQueuedFrames(), 420);
    EXPECT_FALSE (reel.audioThreadInside) << "the writer-busy flag is cleared after the step";

    processor->bootComplete = false;
    runBlock (2, 256);
    EXPECT_EQ (reel.getNumQueuedFrames(), 420) << "a block stopped by the guard captures nothing";
    processor->bootComplete = true;

    // prepareToPlay is left out on purpose for this step, so processBlock is the first to meet the
    // new rate.
    processor->setRateAndBufferSizeDetails (44100.0, 256);   // seen first inside the callback
    runBlock (2, 256);
    EXPECT_TRUE (processor->reelCapture.sampleRateChanged);
    EXPECT_FALSE (reel.capturingAudio);
}

TEST_F (ProcessorReelTest, TheReelsGoToTheSessionsReelsFolder)
{
    processor->sessionNumber = 12345;
    // The first call fetches the provider, the second runs it and yields the folder.
    const auto folder = processor->reelRecorder->getOutputFolderProvider()();

    EXPECT_EQ (folder.getFileName(), "Reels");
    EXPECT_TRUE (folder.isDirectory()) << "created when missing";
    EXPECT_EQ (folder, processor->getSessionChildFile ("Reels"));
}
