/*
 * Drives VoiceTimeStretcher through its public calls and looks at its internal state through
 * StretcherProbe. Some tests compare derived figures such as window, hop and latency with tables;
 * the playback tests seek to a pre-roll, warm up in one way or another, and compare two voices
 * sample by sample. Unless prepare is called, a voice has two channels at 44.1 kHz, which is where
 * the recurring 5292 (window) and 1323 (hop) come from. The play helper works out the input length
 * of each block from the fraction the voice carried over, so it has to ask again before each
 * process call.
 */
#include "audio/VoiceTimeStretcher.h"
#include "StretchTestSignals.h"
#include "StretcherProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace StretchTestSignals;

namespace
{
// A buffer referring to part of another one (no copy).
juce::AudioBuffer<float> view (const juce::AudioBuffer<float>& source, int start, int length)
{
    // The cast is there only because the constructor takes writable pointers. Treat the result as
    // read-only, and keep source alive while it is in use.
    return { const_cast<float* const*> (source.getArrayOfReadPointers()), source.getNumChannels(), start, length };
}

// Each channel has its own pitch and noise seed, so swapped or mixed channels show up as different
// samples.
juce::AudioBuffer<float> makeBuffer (int channels, int length, uint32_t seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
    {
        const auto s = sine (length, 0.011 * (c + 1), 0.4f);
        const auto n = noise (length, seed + (uint32_t) c, 0.05f);
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, s[(size_t) i] + n[(size_t) i]);
    }
    return buffer;
}

// Plays source through the stretcher like the engine does: input per block follows the time
// ratio and the carried fraction, and stepsPerBlock pending split steps run after each block.
// Returns the concatenated output.
juce::AudioBuffer<float> play (VoiceTimeStretcher& voice, const juce::AudioBuffer<float>& source,
                               int startSample, int blocks, int blockSize, int stepsPerBlock = 0)
{
    juce::AudioBuffer<float> result (source.getNumChannels(), blocks * blockSize);
    juce::AudioBuffer<float> out (source.getNumChannels(), blockSize);
    int position = startSample;
    for (int b = 0; b < blocks; ++b)
    {
        // timeRatio must be above 0 here, and source must reach far enough, as nothing below
        // checks its end.
        const double exact = blockSize / (double) voice.timeRatio;
        // At ratio 1.25 a block of 512 needs 409.6 inputs: a carried fraction of 0.3 gives 409,
        // one of 0.5 gives 410. The upper limit matters when the need is whole: 512 with a
        // fraction of 1.0 would otherwise ask for 513.
        const int inputs = (int) std::min (std::ceil (exact), std::max (0.0, std::floor (exact + voice.inputFraction)));
        const auto in = view (source, position, inputs);
        voice.process (in, out);
        position += inputs;
        for (int s = 0; s < stepsPerBlock; ++s)
            voice.runNextStep();
        for (int c = 0; c < source.getNumChannels(); ++c)
            result.copyFrom (c, b * blockSize, out, c, 0, blockSize);
    }
    return result;
}

// Exact equality on purpose: the voices compared must do the same arithmetic, not merely sound
// alike. Sizes are compared first so that the loops stay inside both buffers.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
}

TEST (VoiceTimeStretcherTest, WindowAndHopFollowTheSampleRate)
{
    struct Row { float rate; int block; int interval; int fftSize; };
    // The window is 0.12 s and the hop 0.03 s, cut to whole samples: 22050 * 0.03 = 661.5 gives
    // 661.
    const Row rows[] = { { 44100.0f, 5292, 1323, 6144 }, { 48000.0f, 5760, 1440, 6144 },
                         { 22050.0f, 2646, 661, 3072 }, { 96000.0f, 11520, 2880, 12288 } };

    for (const auto& row : rows)
    {
        VoiceTimeStretcher voice (1);
        voice.prepare (2, row.rate);
        EXPECT_EQ (voice.getBlockSamples(), row.block) << row.rate;
        EXPECT_EQ (voice.getIntervalSamples(), row.interval) << row.rate;
        EXPECT_EQ (voice.getFftSize(), row.fftSize) << row.rate;
        EXPECT_NEAR (voice.getTonalityLimit(), 8000.0f / row.rate, 1e-7f) << row.rate;
    }
}

TEST (VoiceTimeStretcherTest, PrepareReconfiguresOnlyWhenChannelsOrRateChange)
{
    StretcherProbe<VoiceTimeStretcher> voice (1);
    EXPECT_EQ (voice.getChannels(), 2);

    voice.prepare (1, 44100.0f);
    EXPECT_EQ (voice.getChannels(), 1);
    EXPECT_EQ (voice.channels, 1);

    voice.warmUp();
    // One hop makes output indices 0 to 1322 valid, the interval less one. -1, expected after the
    // rate change below, means that nothing is valid yet.
    ASSERT_EQ (voice.validUntilIndex, 1322);
    voice.prepare (1, 44100.0f);
    EXPECT_EQ (voice.validUntilIndex, 1322) << "unchanged layout keeps the state";

    voice.prepare (1, 48000.0f);
    EXPECT_EQ (voice.validUntilIndex, -1);
    EXPECT_EQ (voice.getBlockSamples(), 5760);
}

TEST (VoiceTimeStretcherTest, OnlyASemitoneChangeTouchesTheTransposition)
{
    VoiceTimeStretcher voice (1);
    voice.setPitchSemitones (0.0f, 1.0f);
    voice.setTransposition (1.0f, 0.3f);   // a marker that only a recomputation would undo
    voice.setPitchSemitones (0.0f, 2.0f);
    EXPECT_EQ (voice.getTonalityLimit(), 0.3f);
    EXPECT_EQ (voice.timeRatio, 2.0f);

    voice.setPitchSemitones (12.0f, 2.0f);
    EXPECT_EQ (voice.getTransposeFactor(), 2.0f);
    // The limit falls with the square root of the transposition: 8000 / 44100 is about 0.1814, and
    // an octave up brings it to about 0.1283.
    EXPECT_FLOAT_EQ (voice.getTonalityLimit(), (8000.0f / 44100.0f) / std::sqrt (2.0f));
}

TEST (VoiceTimeStretcherTest, LatencyCountsTheWindowTheSplitIntervalAndTheRatio)
{
    struct Row { bool split; float ratio; int ahead; int expected; };
    // The figures follow 2646 + (2646 - ahead) / ratio, with 1323 more inside the brackets when
    // split. Ratio 2 gives 2646 + 1323 = 3969. In the split row at ratio 0.5, 3969 ahead cancels
    // the bracket and leaves 2646. The last row also has an empty bracket, so a ratio of 0 still
    // has a finite answer.
    const Row rows[] = { { false, 1.0f, 0, 5292 }, { true, 1.0f, 0, 6615 }, { false, 2.0f, 0, 3969 },
                         { false, 1.0f, 2646, 2646 }, { true, 0.5f, 3969, 2646 }, { false, 0.0f, 2646, 2646 } };

    for (const auto& row : rows)
    {
        VoiceTimeStretcher voice (1);
        voice.setSplitComputation (row.split);
        voice.setPitchSemitones (0.0f, row.ratio);
        EXPECT_EQ (voice.latencyInInputSamples (row.ahead), row.expected)
            << row.split << " " << row.ratio << " " << row.ahead;
    }
}

TEST (VoiceTimeStretcherTest, SeekFillsEveryChannelFromAShortMonoPreroll)
{
    StretcherProbe<VoiceTimeStretcher> voice (1);
    const auto preroll = makeBuffer (1, 100, 4);
    voice.seek (preroll);

    for (int c = 0; c < 2; ++c)
    {
        // Index -1 is the newest sample, so the pre-roll ends there: i = 1 reads its sample 99 and
        // i = 100 its sample 0. Both channels hold the one mono channel.
        for (int i = 1; i <= 100; ++i)
            ASSERT_EQ (voice.inputHistory.at (c, -i), preroll.getSample (0, 100 - i)) << c << " " << i;
        // Older history must read as silence, back over a window plus one hop, 6615 samples.
        for (int i = 101; i <= 5292 + 1323; ++i)
            ASSERT_EQ (voice.inputHistory.at (c, -i), 0.0f) << c << " " << i;
    }
    EXPECT_TRUE (voice.seekPending);
    EXPECT_EQ (voice.seekTimeFactor, 1.0f);

    voice.setPitchSemitones (0.0f, 0.0f);
    // The first seek left the flag set, so it is cleared by hand to show whether the second one
    // sets it again.
    voice.seekPending = false;
    voice.seek (preroll);
    EXPECT_FALSE (voice.seekPending) << "a stopped voice does not seek";
}

TEST (VoiceTimeStretcherTest, WarmUpComputesOneHopAndLeavesTheOutputUnchanged)
{
    const auto source = makeBuffer (2, 44100, 8);
    const auto preroll = view (source, 0, 8000);

    for (bool split : { false, true })
    {
        // Both voices are built with the same value and get the same calls, so a difference in the
        // output can only come from the warm-up.
        StretcherProbe<VoiceTimeStretcher> warmed (5), cold (5);
        for (auto* voice : { (VoiceTimeStretcher*) &warmed, (VoiceTimeStretcher*) &cold })
        {
            voice->setSplitComputation (split);
            voice->setPitchSemitones (2.0f, 1.25f);
            voice->seek (preroll);
        }

        warmed.warmUp();
        const auto hops = warmed.hopsStarted;
        warmed.warmUp();
        EXPECT_EQ (warmed.validUntilIndex, 1322) << split;
        EXPECT_EQ (warmed.hopsStarted, hops) << "second warm-up does nothing, split " << split;
        EXPECT_FALSE (warmed.stepRunning);

        const auto a = play (warmed, source, 8000, 40, 512);
        const auto b = play (cold, source, 8000, 40, 512);
        EXPECT_TRUE (sameSamples (a, b)) << "split " << split;
        // Two silent outputs would also be equal, so the level is checked as well.
        EXPECT_GT (a.getRMSLevel (0, 8000, 10000), 0.1f);
    }

    StretcherProbe<VoiceTimeStretcher> quiet (1);
    // Two windows of recorded silence: warmUp then computes no hop, and validUntilIndex stays at
    // -1.
    quiet.silentSamples = 2 * 5292;
    quiet.warmUp();
    EXPECT_EQ (quiet.validUntilIndex, -1);
}

TEST (VoiceTimeStretcherTest, SpreadWarmUpLeavesTheFirstHopsStepsPendingAndSoundsTheSame)
{
    const auto source = makeBuffer (2, 44100, 8);
    const auto preroll = view (source, 0, 8000);

    struct Row { bool split; float timeRatio; int stepsPerBlock; bool leftPending; const char* name; };
    // Ratio 0.6 reads the most input: 40 * 512 / 0.6 is about 34133 samples, which from 8000 on
    // ends near 42133, still inside the 44100 of source. More blocks or a smaller ratio need a
    // longer source.
    const Row rows[] = {
        { true, 1.25f, 0, true, "split, steps at the deadline" },
        { true, 1.25f, 1, true, "split, a step after every block" },
        { true, 0.6f, 3, true, "split, shortened" },
        { true, 2.5f, 1, false, "split, a hop that draws from the generator runs at once" },
        { false, 1.25f, 0, false, "whole" },
    };

    for (const auto& row : rows)
    {
        StretcherProbe<VoiceTimeStretcher> spread (5), whole (5);
        for (auto* voice : { (VoiceTimeStretcher*) &spread, (VoiceTimeStretcher*) &whole })
        {
            voice->setSplitComputation (row.split);
            voice->setPitchSemitones (2.0f, row.timeRatio);
            voice->seek (preroll);
        }

        // As the engine warms up: on a fixed generator state, its own one back afterwards.
        const auto warmUpOnFixedGenerator = [] (VoiceTimeStretcher& voice, bool spreadSteps)
        {
            const auto own = voice.randomState;
            // Both kinds of warm-up draw from the same state, and putting the voice's own state
            // back keeps those draws from shifting the ones made during playback.
            voice.randomState = 77;
            spreadSteps ? voice.warmUpSpread() : voice.warmUp();
            voice.randomState = own;
        };
        warmUpOnFixedGenerator (whole, false);
        warmUpOnFixedGenerator (spread, true);

        EXPECT_EQ (spread.validUntilIndex, whole.validUntilIndex) << row.name;
        EXPECT_EQ (spread.stepRunning, row.leftPending) << row.name;
        // Steps left pending have not been forced yet. Where nothing is left pending, the spread
        // warm-up must have forced as many as the plain one.
        EXPECT_EQ (spread.forcedSteps, row.leftPending ? 0 : whole.forcedSteps) << row.name;
        if (row.leftPending)
        {
            // Pending means the whole hop: none of its steps has run by the time warmUpSpread
            // returns.
            EXPECT_EQ (spread.getPendingSteps(), spread.totalSteps) << row.name;
        }

        const auto a = play (spread, source, 8000, 40, 512, row.stepsPerBlock);
        const auto b = play (whole, source, 8000, 40, 512, row.stepsPerBlock);
        EXPECT_TRUE (sameSamples (a, b)) << row.name;
        EXPECT_GT (a.getRMSLevel (0, 8000, 10000), 0.1f) << row.name;
    }
}

TEST (VoiceTimeStretcherTest, InputConsumedFollowsTheTimeRatioOverManyBlocks)
{
    VoiceTimeStretcher voice (1);
    voice.setPitchSemitones (0.0f, 1.5f);
    const auto source = makeBuffer (2, 44100, 2);
    juce::AudioBuffer<float> out (2, 512);
    int consumed = 0;
    for (int b = 0; b < 60; ++b)
    {
        const double exact = 512 / 1.5;
        // 512 / 1.5 is 341.33, so a block takes 341 or 342 inputs, and process updates the
        // fraction that decides the next one. Over 60 blocks this must come to 20480 within one
        // sample, so the rounding may not pile up.
        const int inputs = (int) std::min (std::ceil (exact), std::floor (exact + voice.inputFraction));
        const auto in = view (source, consumed, inputs);
        voice.process (in, out);
        consumed += inputs;
        ASSERT_GE (voice.inputFraction, 0.0);
        ASSERT_LE (voice.inputFraction, 1.0);
    }
    EXPECT_NEAR (consumed, 60 * 512 / 1.5, 1.0);
    EXPECT_TRUE (voice.producedOutput);
}

TEST (VoiceTimeStretcherTest, TooFewChannelsGiveSilenceInsteadOfACrash)
{
    VoiceTimeStretcher voice (1);
    const auto mono = makeBuffer (1, 512, 1);
    juce::AudioBuffer<float> out (2, 512);
    // A new JUCE buffer is not cleared, so it is zeroed first and then given one marker sample.
    // The silence expected below therefore has to be written by process and cannot be left over.
    out.applyGain (0.0f);
    out.setSample (0, 0, 1.0f);
    voice.process (mono, out);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
}
