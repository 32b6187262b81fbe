/*
 * Checks a lookahead limiter, its peak window and its smoother against values worked out by hand,
 * many of them exact. The tests share one model: audio is delayed by the lookahead, the raw gain
 * follows the loudest of the last lookahead plus hold samples, and that gain is smoothed across
 * the lookahead before it meets the delayed audio. The ceiling is 1.0. Single limiters run sample
 * by sample, banks run on whole buffers in place, and both carry state from one call to the next.
 */
#include "effects/BoxStackSmoother.h"
#include "effects/LookaheadLimiterBank.h"
#include "effects/PeakHoldWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The same seed repeats the same signal on each run. The standard leaves the distribution's exact
// output to the library, so tests set by hand any particular value they need.
std::vector<float> randomSignal (int length, float amplitude, unsigned seed)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> signal ((std::size_t) length);
    for (auto& s : signal)
        s = dist (engine);
    return signal;
}

juce::AudioBuffer<float> bufferOf (const std::vector<float>& signal, int channels)
{
    juce::AudioBuffer<float> buffer (channels, (int) signal.size());
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, signal.data(), (int) signal.size());
    return buffer;
}

// Runs a signal through one limiter sample by sample, keeping the output and the raw gain.
struct Trace
{
    // Both are indexed by input sample. The output is rounded to float, as in an audio buffer; the
    // raw gain is the one before smoothing.
    std::vector<double> output, rawGain;
};

Trace runLimiter (LookaheadLimiter& limiter, const std::vector<float>& input)
{
    Trace trace;
    for (auto x : input)
    {
        trace.output.push_back ((float) limiter.processSample (x));
        trace.rawGain.push_back (limiter.getCurrentGain());
    }
    return trace;
}
}

TEST (LookaheadLimiterTest, PreparationSizesFollowTheRate)
{
    struct Row
    {
        const char* name;
        double lookaheadMs, rate;
        int lookahead, hold;
    };

    // Both counts are rounded down: at 44.1 kHz, 5 ms is 220.5 samples and becomes 220, and the 15
    // ms hold is 661.5 and becomes 661. The hold does not depend on the lookahead.
    const Row rows[] = {
        { "5 ms at 44.1 kHz", 5.0, 44100.0, 220, 661 },
        { "5 ms at 48 kHz", 5.0, 48000.0, 240, 720 },
        { "5 ms at 96 kHz", 5.0, 96000.0, 480, 1440 },
        { "no lookahead", 0.0, 44100.0, 0, 661 },
    };

    for (const auto& row : rows)
    {
        LookaheadLimiter limiter (row.lookaheadMs, row.rate);
        EXPECT_EQ (limiter.getLookaheadSamples(), row.lookahead) << row.name;
        EXPECT_EQ (limiter.getHoldSamples(), row.hold) << row.name;
        EXPECT_DOUBLE_EQ (limiter.getReleaseCoefficient(), 1.0 / (0.04 * row.rate + 1.0)) << row.name;
        EXPECT_EQ (limiter.getCurrentGain(), 1.0) << row.name;
    }
}

TEST (LookaheadLimiterTest, SmootherLayersSpanExactlyTheLookahead)
{
    struct Row
    {
        // A zero in first means that only the total is checked, not how the span is split.
        int span, first, second, third;
    };

    const Row rows[] = { { 220, 90, 74, 58 }, { 240, 0, 0, 0 }, { 441, 0, 0, 0 }, { 1, 1, 1, 1 }, { 2, 0, 0, 0 }, { 3, 0, 0, 0 } };

    for (const auto& row : rows)
    {
        BoxStackSmoother smoother;
        smoother.resize (row.span);

        int extent = 0;
        // A box of length L reaches back L - 1 samples, so boxes in a row add up these reaches.
        // For span 220: 89 + 73 + 57 = 219.
        for (int j = 0; j < BoxStackSmoother::numLayers; ++j)
            extent += smoother.getLayerLength (j) - 1;
        EXPECT_EQ (extent, row.span - 1) << "span " << row.span;

        if (row.first > 0)
        {
            EXPECT_EQ (smoother.getLayerLength (0), row.first) << "span " << row.span;
            EXPECT_EQ (smoother.getLayerLength (1), row.second) << "span " << row.span;
            EXPECT_EQ (smoother.getLayerLength (2), row.third) << "span " << row.span;
        }

        // An impulse spreads over exactly span samples.
        smoother.settleAt (0.0);
        int nonZero = 0;
        // The ten extra samples catch a response that is too long, and the threshold keeps
        // rounding residue from being counted.
        for (int i = 0; i < row.span + 10; ++i)
            nonZero += smoother.process (i == 0 ? 1.0 : 0.0) > 1.0e-12 ? 1 : 0;
        EXPECT_EQ (nonZero, row.span) << "span " << row.span;
    }
}

TEST (LookaheadLimiterTest, PeakWindowHoldsTheMaximumOfExactlyTheLastValues)
{
    for (int window : { 1, 2, 7, 881 })
    {
        PeakHoldWindow peaks;
        peaks.resize (window);
        const auto values = randomSignal (5000, 1.0f, (unsigned) window);

        for (std::size_t i = 0; i < values.size(); ++i)
        {
            // Until the window has filled, from stays 0 and only values already pushed count. An
            // initial zero must not win over them, as the signal can be negative. Later, window 7
            // at i = 10 gives from = 4, which covers values 4 to 10.
            const auto from = i + 1 >= (std::size_t) window ? i + 1 - (std::size_t) window : 0;
            const auto expected = *std::max_element (values.begin() + (long) from, values.begin() + (long) i + 1);
            ASSERT_EQ (peaks.push (values[i]), (double) expected) << "window " << window << " at " << i;
        }
    }
}

TEST (LookaheadLimiterTest, StepOverTheCeilingRampsHoldsAndReleases)
{
    LookaheadLimiter limiter (5.0, 44100.0);
    const int lookahead = 220, window = 220 + 661;
    const int stepStart = 1000, stepEnd = 3000;

    std::vector<float> input (12000, 0.5f);
    std::fill (input.begin() + stepStart, input.begin() + stepEnd, 2.0f);
    const auto trace = runLimiter (limiter, input);

    // Divides out the delayed input to recover the smoothed gain. It needs n >= lookahead and a
    // non-zero input.
    auto appliedGain = [&] (int n) { return trace.output[(std::size_t) n] / input[(std::size_t) (n - lookahead)]; };

    for (int n = 0; n < lookahead; ++n)
        ASSERT_EQ (trace.output[(std::size_t) n], 0.0) << "delay, sample " << n;

    double peak = 0.0;
    for (auto y : trace.output)
        peak = std::max (peak, std::abs (y));
    EXPECT_LE (peak, 1.0 + 1.0e-6);

    // The fade down takes exactly the lookahead and ends as the step leaves the delay line.
    EXPECT_NEAR (appliedGain (stepStart - 1), 1.0, 1.0e-9);
    // The raw gain drops to 1 / 2.0 = 0.5 at sample 1000. Each further sample brings one more 0.5
    // into the smoother, until at 1219 its span of 220 holds nothing else. Sample 1220 then lets
    // out the first 2.0 at the ceiling.
    for (int n = stepStart; n < stepStart + lookahead; ++n)
        ASSERT_LT (appliedGain (n), appliedGain (n - 1)) << "ramp, sample " << n;
    EXPECT_NEAR (appliedGain (stepStart + lookahead - 1), 0.5, 1.0e-9);
    EXPECT_NEAR (trace.output[(std::size_t) (stepStart + lookahead)], 1.0, 1.0e-6);

    // Held at 0.5 while any loud sample is inside the window of lookahead plus 15 ms.
    const int lastHeld = stepEnd - 1 + window - 1;
    for (int n = stepStart + lookahead; n <= lastHeld; ++n)
        ASSERT_NEAR (appliedGain (n), 0.5, 1.0e-6) << "hold, sample " << n;
    EXPECT_EQ (trace.rawGain[(std::size_t) lastHeld], 0.5);
    EXPECT_GT (trace.rawGain[(std::size_t) lastHeld + 1], 0.5);

    // Then the raw gain recovers with the 40 ms one-pole release.
    const int oneTimeConstant = 1764;
    EXPECT_NEAR (1.0 - trace.rawGain[(std::size_t) (lastHeld + oneTimeConstant)], 0.5 * std::exp (-1.0), 0.002);
}

TEST (LookaheadLimiterTest, ZeroLookaheadLimitsOnTheSameSample)
{
    LookaheadLimiterBank bank (0.0);
    bank.prepare (1, 44100.0);

    std::vector<float> input (2000, 0.5f);
    // A peak of 4.0 needs a gain of 0.25, so it comes out at 1.0 and the 0.5 after it at 0.125.
    // Without lookahead the window is the hold alone: 661 samples, from 100 to 760.
    input[100] = 4.0f;
    auto buffer = bufferOf (input, 1);
    bank.processInPlace (buffer);
    const auto* out = buffer.getReadPointer (0);

    EXPECT_EQ (out[99], 0.5f);
    EXPECT_EQ (out[100], 1.0f);
    for (int n = 101; n <= 100 + 660; ++n)
        ASSERT_EQ (out[n], 0.125f) << "sample " << n;
    EXPECT_GT (out[100 + 661], 0.125f);
}

TEST (LookaheadLimiterTest, BelowTheCeilingTheOutputIsTheDelayedInputBitForBit)
{
    struct Row
    {
        const char* name;
        double lookaheadMs, rate;
        int delay;
    };

    const Row rows[] = { { "5 ms, 44.1 kHz", 5.0, 44100.0, 220 }, { "5 ms, 48 kHz", 5.0, 48000.0, 240 }, { "0 ms", 0.0, 44100.0, 0 } };

    auto input = randomSignal (20000, 1.0f, 7);
    // A sample exactly at the ceiling, of either sign, must pass unchanged. Random values are
    // unlikely to land there.
    input[500] = 1.0f;
    input[501] = -1.0f;

    for (const auto& row : rows)
    {
        LookaheadLimiterBank bank (row.lookaheadMs);
        bank.prepare (2, row.rate);
        auto buffer = bufferOf (input, 2);

        // Uneven blocks: the limiter carries its state across block boundaries.
        for (int start = 0, size = 1; start < buffer.getNumSamples(); start += size, size = size * 3 + 1)
        {
            const int length = std::min (size, buffer.getNumSamples() - start);
            // The view refers to the buffer's own memory, so the results land in buffer.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, length);
            bank.processInPlace (view);
        }

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                ASSERT_EQ (buffer.getSample (c, n), n < row.delay ? 0.0f : input[(std::size_t) (n - row.delay)])
                    << row.name << ", channel " << c << ", sample " << n;
    }
}

TEST (LookaheadLimiterTest, AppendTailAddsTheLargestLookahead)
{
    struct Row
    {
        const char* name;
        double lookaheadMs, rate;
        int bankChannels, bufferChannels;
        bool cleared;
        int added;
    };

    const Row rows[] = {
        { "5 ms at 48 kHz", 5.0, 48000.0, 2, 2, false, 240 },
        { "5 ms at 44.1 kHz", 5.0, 44100.0, 2, 2, false, 220 },
        { "buffer flagged clear", 5.0, 48000.0, 2, 2, true, 240 },
        { "fewer channels than the bank", 5.0, 48000.0, 2, 1, false, 240 },
        { "a channel without a limiter gets silence", 5.0, 48000.0, 2, 3, false, 240 },
        { "no lookahead", 0.0, 48000.0, 2, 2, false, 0 },
    };

    const auto signal = randomSignal (1000, 0.9f, 3);

    for (const auto& row : rows)
    {
        LookaheadLimiterBank bank (row.lookaheadMs);
        bank.prepare (row.bankChannels, row.rate);
        auto buffer = bufferOf (signal, row.bufferChannels);
        // In the cleared case the bank has processed nothing, so its delay line is still silent
        // and the tail must be zeros.
        if (row.cleared)
            buffer.clear();
        else
            bank.processInPlace (buffer);

        juce::AudioBuffer<float> before (buffer);
        bank.appendTail (buffer);

        ASSERT_EQ (buffer.getNumSamples(), 1000 + row.added) << row.name;
        ASSERT_EQ (buffer.getNumChannels(), row.bufferChannels) << row.name;

        for (int c = 0; c < row.bufferChannels; ++c)
        {
            for (int n = 0; n < 1000; ++n)
                ASSERT_EQ (buffer.getSample (c, n), before.getSample (c, n)) << row.name;

            // The tail is the rest of the signal, still in the delay line (all of it under the ceiling here).
            const bool limited = c < row.bankChannels && ! row.cleared;
            // With 240 samples added, the processed part ended on signal[759], so the tail runs
            // from signal[760] to signal[999].
            for (int j = 0; j < row.added; ++j)
                ASSERT_EQ (buffer.getSample (c, 1000 + j), limited ? signal[(std::size_t) (1000 - row.added + j)] : 0.0f)
                    << row.name << ", channel " << c << ", tail sample " << j;
        }
    }
}

TEST (LookaheadLimiterTest, PreparingAgainDropsTheDelayedAudio)
{
    LookaheadLimiterBank bank (5.0);
    auto loud = bufferOf (std::vector<float> (1000, 3.0f), 2);
    // The bank runs before any prepare, so its constructor must already provide working limiters.
    // This signal leaves 3.0 in the delay line and a gain of 1/3, which would turn the later 0.25
    // into about 0.083.
    bank.processInPlace (loud);

    bank.prepare (2, 48000.0);
    auto quiet = bufferOf (std::vector<float> (1000, 0.25f), 2);
    bank.processInPlace (quiet);

    for (int n = 0; n < 240; ++n)
        ASSERT_EQ (quiet.getSample (0, n), 0.0f);
    EXPECT_EQ (quiet.getSample (0, 240), 0.25f);
    EXPECT_EQ (bank.getLimiters().front()->getCurrentGain(), 1.0);
}

TEST (LookaheadLimiterTest, SilenceInSilenceOut)
{
    LookaheadLimiterBank bank (5.0);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    bank.processInPlace (buffer);

    EXPECT_EQ (buffer.getMagnitude (0, 4096), 0.0f);
    // JUCE drops the clear flag when a write pointer is taken, so this shows that a buffer flagged
    // clear is still processed. Skipping it would hold back audio waiting in the delay line.
    EXPECT_FALSE (buffer.hasBeenCleared());
    EXPECT_EQ (bank.getLimiters().front()->getCurrentGain(), 1.0);
}

TEST (LookaheadLimiterTest, ResetGivesTheSameOutputAsAFreshBank)
{
    // Peaks near 4.0 pull the gain down to about 0.25, so any gain, window or delay left after the
    // reset would alter the probe's output.
    const auto loud = randomSignal (5000, 4.0f, 11);
    const auto probe = randomSignal (5000, 2.0f, 12);

    LookaheadLimiterBank used (5.0), fresh (5.0);
    auto first = bufferOf (loud, 2);
    used.processInPlace (first);
    resetLookaheadLimiters (used.begin(), used.end());

    auto a = bufferOf (probe, 2);
    auto b = bufferOf (probe, 2);
    used.processInPlace (a);
    fresh.processInPlace (b);

    // Comparing channel 1 shows that the reset reaches past the first limiter.
    for (int n = 0; n < a.getNumSamples(); ++n)
        ASSERT_EQ (a.getSample (1, n), b.getSample (1, n)) << "sample " << n;
}

TEST (LookaheadLimiterTest, NonFiniteInputLeavesNoLastingState)
{
    // The release is recursive, so a NaN stored in its gain would stay there: any sum with NaN is
    // NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (double lookaheadMs : { 5.0, 0.0 })
    {
        LookaheadLimiterBank bank (lookaheadMs);
        const int delay = bank.getLargestLookaheadSamples();

        auto bad = bufferOf (randomSignal (1000, 0.5f, 5), 2);
        bad.setSample (0, 10, nan);
        bad.setSample (1, 20, inf);
        // With a lookahead, the last sample is still in the delay line when the next buffer
        // starts. It leaves at index delay - 1, so the check below begins at delay.
        bad.setSample (1, 999, -inf);
        bank.processInPlace (bad);

        // Finite input again: once the bad samples have left the delay line, everything is finite.
        auto good = bufferOf (randomSignal (5000, 1.5f, 6), 2);
        bank.processInPlace (good);
        for (int c = 0; c < 2; ++c)
            for (int n = delay; n < good.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (good.getSample (c, n))) << lookaheadMs << " ms, channel " << c << ", sample " << n;

        // After a reset, from the first sample.
        bank.processInPlace (bad);
        resetLookaheadLimiters (bank.begin(), bank.end());
        auto afterReset = bufferOf (randomSignal (5000, 1.5f, 6), 2);
        bank.processInPlace (afterReset);
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (std::isfinite (afterReset.getMagnitude (c, 0, afterReset.getNumSamples()))) << lookaheadMs << " ms";
    }
}
