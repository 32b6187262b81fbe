/*
 * Converts synthetic signals between sample rates and checks the results against values known
 * beforehand: closed-form sines, unit impulses, shifted copies of the input, or the framework's
 * interpolator run on its own. The helpers in the unnamed namespace build those signals and that
 * reference and measure levels, and the tests combine them with ParallelResampler's length,
 * latency and resample calls. Two tests go through StudioImportingManager instead, to check
 * percentages and stopping by thread. No state is shared between tests, and the noise comes from a
 * fixed seed, so the inputs are the same in every run and in any order.
 */
#include "audio/ParallelResampler.h"
#include "audio/StudioImportingManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using Quality = ParallelResampler::Quality;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Channel c carries (c + 1) times the frequency, so with 1000 Hz the second channel holds 2000 Hz
// and swapped or mixed channels show up. The peak is 0.5, which makes the RMS 0.5 / sqrt (2),
// about 0.354, the level the gain tests divide by. The phase is computed in double and is zero at
// sample 0.
juce::AudioBuffer<float> sine (int channels, int samples, double frequency, double rate)
{
    juce::AudioBuffer<float> audio (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (twoPi * frequency * (c + 1) * i / rate));

    return audio;
}

// Fills the channels one after another from a single random sequence, so they differ from each
// other, with values from -1 up to but not including 1.
juce::AudioBuffer<float> noise (int channels, int samples)
{
    // The generator is rebuilt with the same seed on each call, so equal arguments give equal
    // buffers.
    juce::Random random (1234);
    juce::AudioBuffer<float> audio (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return audio;
}

const char* name (Quality quality) { return quality == Quality::hd ? "hd" : "fast"; }

// One channel through the framework's interpolator alone, in one call: the conversion without any
// filter in front (blocks of any size give the same samples). The windowed-sinc kernel's taps sum
// to 0.99; its output is brought to unity gain by what a constant 1 comes out as.
std::vector<float> interpolatorAlone (Quality quality, const juce::AudioBuffer<float>& in, int channel, double inRate, double outRate)
{
    // Input samples advanced per output sample: 44100 to 48000 gives 0.91875, so values above 1
    // mean downsampling.
    const auto ratio = inRate / outRate;
    // The rates must be ones that computeOutputLength accepts: its failure value of -1 would
    // become an enormous size in this cast.
    std::vector<float> out ((size_t) ParallelResampler::computeOutputLength (in.getNumSamples(), inRate, outRate));
    const auto* input = in.getReadPointer (channel);

    if (quality == Quality::hd)
    {
        // A new interpolator starts with a zero history, which gives the output its latency. The
        // last argument, 0, means no wrap-around: once the input is used up, zeros are fed in.
        juce::Interpolators::WindowedSinc().process (ratio, input, out.data(), (int) out.size(), in.getNumSamples(), 0);

        // The first outputs still mix in the zero history, so the gain is read from the last of
        // 400, long after the ones have filled the kernel. A response of 0.99 gives a make-up of
        // about 1.0101. It is measured rather than written as a constant because one test compares
        // the result bit for bit.
        std::vector<float> ones (400, 1.0f), response (400);
        juce::Interpolators::WindowedSinc().process (1.0, ones.data(), response.data(), 400, 400, 0);
        const auto makeUp = 1.0f / response.back();

        for (auto& y : out)
            y *= makeUp;
    }
    else
    {
        juce::Interpolators::Lagrange().process (ratio, input, out.data(), (int) out.size(), in.getNumSamples(), 0);
    }

    return out;
}

// RMS of x[start .. end).
double rmsOf (const float* x, int start, int end)
{
    // Summed in double so that tens of thousands of small squares don't lose precision. The range
    // must not be empty, since the sum is divided by its length.
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (end - start));
}

// For amplitude ratios: 0.5 gives about -6 dB. A gain of zero gives minus infinity, which still
// counts as below a limit such as -60.
double decibels (double gain) { return 20.0 * std::log10 (gain); }
}

TEST (ParallelResamplerTest, OutputLengthsRoundUpAndFailPastTheLimit)
{
    // Failure is -1 and not 0, because 0 is the valid length for an input without samples.
    const auto tooLong = (juce::int64) -1;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Row { const char* name; juce::int64 input; double inRate, outRate; juce::int64 expected; };
    // The length is input * outRate / inRate, rounded up: one sample from 44.1 to 48 kHz is 1.088
    // and becomes 2, and 2^30 samples from 96 to 44.1 kHz are 493250150.4 and become 493250151.
    // The limit lies below the largest int, as 2147483647 samples at equal rates are already
    // refused.
    const Row rows[] = {
        { "44.1 to 48 kHz", 44100, 44100.0, 48000.0, 48000 },
        { "48 to 44.1 kHz (44,099.999... rounds up)", 48000, 48000.0, 44100.0, 44100 },
        { "equal rates", 12345, 48000.0, 48000.0, 12345 },
        { "one sample up", 1, 44100.0, 48000.0, 2 },
        { "no samples", 0, 44100.0, 48000.0, 0 },
        { "a long file down", 1LL << 30, 96000.0, 44100.0, 493250151 },
        { "a long file up past the limit", 1LL << 30, 44100.0, 96000.0, tooLong },
        { "the largest input at equal rates", 2147483647, 48000.0, 48000.0, tooLong },
        { "an extreme ratio", 1000, 1.0, 1.0e7, tooLong },
        { "zero rate", 1000, 0.0, 48000.0, tooLong },
        { "negative rate", 1000, 44100.0, -48000.0, tooLong },
        { "NaN rate", 1000, nan, 48000.0, tooLong },
        { "infinite rate", 1000, 44100.0, inf, tooLong },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ParallelResampler::computeOutputLength (row.input, row.inRate, row.outRate), row.expected) << row.name;
}

TEST (ParallelResamplerTest, ConvertsToTheComputedLengthInEveryChannel)
{
    struct Row { int channels; int input; double inRate, outRate; int expected; };
    const Row rows[] = {
        { 1, 44100, 44100.0, 48000.0, 48000 },
        { 2, 44100, 44100.0, 48000.0, 48000 },
        { 2, 48000, 48000.0, 44100.0, 44100 },
        { 6, 1000, 96000.0, 48000.0, 500 },
        { 2, 0, 44100.0, 48000.0, 0 },
    };

    for (auto quality : { Quality::fast, Quality::hd })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (name (quality)) + " " + juce::String (row.channels) + " ch " + juce::String (row.input));
            const auto in = noise (row.channels, row.input);
            // Starts in a shape that matches no row, so the conversion has to set both the channel
            // count and the length itself.
            juce::AudioBuffer<float> out (1, 3);
            // A value no progress report can have, so the check for 1.0 proves that a report came,
            // even for the row without samples.
            float lastProgress = -1.0f;

            ASSERT_TRUE (ParallelResampler::resample (in, out, row.inRate, row.outRate, quality, {}, [&] (float f) { lastProgress = f; }));
            EXPECT_EQ (out.getNumChannels(), row.channels);
            EXPECT_EQ (out.getNumSamples(), row.expected);
            // The buffer's cleared flag makes JUCE treat the contents as silence, whatever the
            // samples hold, so it must be off after a conversion.
            EXPECT_FALSE (out.hasBeenCleared());
            EXPECT_EQ (lastProgress, 1.0f);
        }
}

TEST (ParallelResamplerTest, AnOutputPastTheLimitFailsWithoutTouchingAnything)
{
    const auto in = noise (2, 1000);
    juce::AudioBuffer<float> out (2, 16);
    out.clear();
    // A marker in a cleared buffer: together with the length of 16 it shows that a refused
    // conversion, here 1000 * 1.0e7 samples, neither resizes nor overwrites the output.
    out.setSample (1, 7, 0.25f);
    bool progressCalled = false;

    EXPECT_FALSE (ParallelResampler::resample (in, out, 1.0, 1.0e7, Quality::fast, {}, [&] (float) { progressCalled = true; }));
    EXPECT_EQ (out.getNumSamples(), 16);
    EXPECT_EQ (out.getSample (1, 7), 0.25f);
    EXPECT_FALSE (progressCalled);

    // A default buffer has no channels and is refused, unlike two channels of zero samples, which
    // convert successfully to an empty result.
    juce::AudioBuffer<float> noChannels;
    EXPECT_FALSE (ParallelResampler::resample (noChannels, out, 44100.0, 48000.0, Quality::hd, {}, {}));
}

TEST (ParallelResamplerTest, EqualRatesDelayByTheInterpolatorsLatency)
{
    // fast: Lagrange at whole-sample positions passes the samples through unchanged.
    const auto in = noise (1, 5000);
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (ParallelResampler::resample (in, out, 48000.0, 48000.0, Quality::fast, {}, {}));
    ASSERT_EQ (out.getNumSamples(), 5000);
    // The latency of two samples shows as two zeros from the empty history, after which output i
    // equals input i - 2.
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_EQ (out.getSample (0, 1), 0.0f);

    for (int i = 2; i < 5000; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i - 2)) << "sample " << i;

    // hd: an impulse comes out 100 samples later as the framework's kernel, whose table leaves
    // small alternating values (about -40 dB) at the other whole-sample positions; they make its
    // taps sum to 0.99, and the kernel brought to unity gain has 1 / 0.99 at its centre.
    juce::AudioBuffer<float> impulse (1, 1000);
    // A new AudioBuffer has undefined contents, so it is cleared before the single sample is set.
    impulse.clear();
    impulse.setSample (0, 300, 1.0f);
    ASSERT_TRUE (ParallelResampler::resample (impulse, out, 48000.0, 48000.0, Quality::hd, {}, {}));
    ASSERT_EQ (out.getNumSamples(), 1000);
    // The impulse at 300 peaks at 300 + 100.
    EXPECT_NEAR (out.getSample (0, 400), 1.0f / 0.99f, 1.0e-5f);

    for (int i = 0; i < 1000; ++i)
    {
        if (i != 400)
        {
            ASSERT_LT (std::abs (out.getSample (0, i)), 0.011f) << "sample " << i;
        }
    }

    EXPECT_EQ (out.getSample (0, 199), 0.0f) << "nothing before the kernel's reach";
}

TEST (ParallelResamplerTest, ConvertedSinesLagByTheLatencyInInputSamples)
{
    // Output sample j sits at input position j * ratio - latency.
    struct Row { Quality quality; double inRate, outRate; float tolerance; };
    const Row rows[] = {
        { Quality::fast, 44100.0, 48000.0, 2.0e-4f },
        { Quality::fast, 48000.0, 44100.0, 2.0e-4f },
        { Quality::hd, 44100.0, 48000.0, 6.0e-3f },   // the kernel's gain is about 0.99
        { Quality::hd, 48000.0, 44100.0, 6.0e-3f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (name (row.quality)) + " " + juce::String (row.inRate) + " -> " + juce::String (row.outRate));
        // One second of signal, with 1000 Hz in the first channel and 2000 Hz in the second.
        const auto in = sine (2, (int) row.inRate, 1000.0, row.inRate);
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (ParallelResampler::resample (in, out, row.inRate, row.outRate, row.quality, {}, {}));

        const auto ratio = row.inRate / row.outRate;
        const auto latency = ParallelResampler::getLatencyInInputSamples (row.quality);

        for (int c = 0; c < 2; ++c)
        {
            float worst = 0.0f;

            // Away from both ends, where the zero history and the cut input show.
            for (int j = 400; j < out.getNumSamples() - 400; ++j)
            {
                // For example, 44100 to 48000 with fast: output 400 sits at 400 * 0.91875 - 2 =
                // 365.5 input samples. With hd the latency is 100 and the position 267.5.
                const auto position = j * ratio - latency;
                const auto expected = 0.5 * std::sin (twoPi * 1000.0 * (c + 1) * position / row.inRate);
                // Only the largest error is kept, so a failure gives one message per channel and
                // not one for each of tens of thousands of samples.
                worst = std::max (worst, std::abs (out.getSample (c, j) - (float) expected));
            }

            EXPECT_LT (worst, row.tolerance) << "channel " << c;
        }
    }
}

// Aligned, the interpolator's history is filled from the input before its first output: output
// sample j sits at input position j * ratio, at equal rates the fast output is the input itself,
// and an impulse keeps its place.
TEST (ParallelResamplerTest, AlignedOutputSitsOnTheInput)
{
    // Passed as the last argument. The calls that leave it out get the delayed output, in which
    // the latency remains.
    constexpr auto aligned = ParallelResampler::Alignment::aligned;
    const auto in = noise (1, 5000);
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (ParallelResampler::resample (in, out, 48000.0, 48000.0, Quality::fast, {}, {}, aligned));
    ASSERT_EQ (out.getNumSamples(), 5000);

    // Starts at sample 0, since no leading zeros are left, and runs to the very last input sample.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << "sample " << i;

    juce::AudioBuffer<float> impulse (1, 1000);
    impulse.clear();
    impulse.setSample (0, 300, 1.0f);
    ASSERT_TRUE (ParallelResampler::resample (impulse, out, 48000.0, 48000.0, Quality::hd, {}, {}, aligned));
    EXPECT_NEAR (out.getSample (0, 300), 1.0f / 0.99f, 1.0e-5f);   // the kernel at unity gain

    struct Row { Quality quality; double inRate, outRate; float tolerance; };
    const Row rows[] = {
        { Quality::fast, 44100.0, 48000.0, 2.0e-4f },
        { Quality::fast, 48000.0, 44100.0, 2.0e-4f },
        { Quality::hd, 44100.0, 48000.0, 6.0e-3f },
        { Quality::hd, 48000.0, 44100.0, 6.0e-3f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (name (row.quality)) + " " + juce::String (row.inRate) + " -> " + juce::String (row.outRate));
        const auto sines = sine (2, (int) row.inRate, 1000.0, row.inRate);
        ASSERT_TRUE (ParallelResampler::resample (sines, out, row.inRate, row.outRate, row.quality, {}, {}, aligned));
        ASSERT_EQ (out.getNumSamples(), (int) ParallelResampler::computeOutputLength (sines.getNumSamples(), row.inRate, row.outRate));
        const auto ratio = row.inRate / row.outRate;

        for (int c = 0; c < 2; ++c)
        {
            float worst = 0.0f;

            for (int j = 400; j < out.getNumSamples() - 400; ++j)
            {
                // The same formula as for the delayed output but without the latency: from 44100
                // to 48000, output 400 sits at input position 367.5.
                const auto expected = 0.5 * std::sin (twoPi * 1000.0 * (c + 1) * j * ratio / row.inRate);
                worst = std::max (worst, std::abs (out.getSample (c, j) - (float) expected));
            }

            EXPECT_LT (worst, row.tolerance) << "channel " << c;
        }
    }
}

// Converts six channels together and then each one alone. Any interpolator history shared between
// channels, or arithmetic that depends on the channel count, would make the two results differ.
TEST (ParallelResamplerTest, ChannelsAreConvertedAlikeAndApart)
{
    const auto in = noise (6, 30000);

    for (auto quality : { Quality::fast, Quality::hd })
    {
        SCOPED_TRACE (name (quality));
        juce::AudioBuffer<float> together;
        ASSERT_TRUE (ParallelResampler::resample (in, together, 44100.0, 48000.0, quality, {}, {}));

        for (int c = 0; c < 6; ++c)
        {
            juce::AudioBuffer<float> single (1, in.getNumSamples());
            single.copyFrom (0, 0, in, c, 0, in.getNumSamples());
            juce::AudioBuffer<float> alone;
            ASSERT_TRUE (ParallelResampler::resample (single, alone, 44100.0, 48000.0, quality, {}, {}));

            // Must hold before the memcmp, which reads this many floats from both buffers.
            ASSERT_EQ (alone.getNumSamples(), together.getNumSamples());
            // Compares bit patterns with no tolerance, so even a difference in the last bit of one
            // sample fails.
            EXPECT_EQ (std::memcmp (alone.getReadPointer (0), together.getReadPointer (c), sizeof (float) * (size_t) alone.getNumSamples()), 0)
                << "channel " << c;
        }
    }
}

TEST (ParallelResamplerTest, AnOutputOfTheRightShapeKeepsItsStorage)
{
    const auto in = noise (2, 44100);
    juce::AudioBuffer<float> out (2, 48000);
    // Taken before the conversion. 44100 samples become exactly 48000, the shape the buffer
    // already has, so an unchanged address shows that nothing was reallocated.
    const auto* storage = out.getReadPointer (0);

    ASSERT_TRUE (ParallelResampler::resample (in, out, 44100.0, 48000.0, Quality::fast, {}, {}));
    EXPECT_EQ (out.getReadPointer (0), storage);

    // Here both dimensions are wrong, and the buffer has to shrink in channels and grow in length.
    juce::AudioBuffer<float> wrong (3, 100);
    ASSERT_TRUE (ParallelResampler::resample (in, wrong, 44100.0, 48000.0, Quality::fast, {}, {}));
    EXPECT_EQ (wrong.getNumChannels(), 2);
    EXPECT_EQ (wrong.getNumSamples(), 48000);
}

TEST (ParallelResamplerTest, MonoReportsEveryBlockThenTheEnd)
{
    const auto in = noise (1, 20000);
    juce::AudioBuffer<float> out;
    std::vector<float> seen;

    ASSERT_TRUE (ParallelResampler::resample (in, out, 48000.0, 48000.0, Quality::fast, {}, [&] (float f) { seen.push_back (f); }));

    // Equal rates give 20000 output samples, handled in blocks of 8192: reports follow at 0.4096
    // and 0.8192, then 1 after the remaining 3616 samples, and 1 once more as the final report.
    // Exact equality works because the expected values are the same float divisions.
    const std::vector<float> expected { 8192.0f / 20000.0f, 16384.0f / 20000.0f, 1.0f, 1.0f };
    EXPECT_EQ (seen, expected);
}

TEST (ParallelResamplerTest, CancellingStopsEveryChannelWithoutTheFinalReport)
{
    struct Row { const char* name; int channels; };
    const Row rows[] = { { "mono", 1 }, { "stereo", 2 }, { "six channels", 6 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto in = noise (row.channels, 48000 * 60);   // minutes of work if it were not stopped
        juce::AudioBuffer<float> out;
        std::vector<float> seen;

        // The stop callback answers true from its first call, and a stopped conversion returns
        // false.
        EXPECT_FALSE (ParallelResampler::resample (in, out, 44100.0, 48000.0, Quality::hd,
                                                   [] { return true; }, [&] (float f) { seen.push_back (f); }));

        // No report at all is acceptable too, in which case the loop has nothing to check. What
        // must not appear is 1, which stands for a finished conversion.
        for (auto f : seen)
            EXPECT_LT (f, 1.0f);
    }
}

TEST (ParallelResamplerTest, TheImportAdapterReportsRisingPercentagesFromSixty)
{
    // Long enough for many blocks: the output has 217688 samples per channel.
    const auto in = noise (2, 200000);

    for (auto fast : { true, false })
    {
        SCOPED_TRACE (fast ? "fast" : "hd");
        juce::AudioBuffer<float> out;
        std::vector<int> seen;

        // The adapter takes its input by non-const reference, hence the cast. The buffer is
        // declared const and serves both rounds, so it must not be written to. The nullptr means
        // there is no thread to ask about stopping.
        ASSERT_TRUE (StudioImportingManager::resampleBuffer (const_cast<juce::AudioBuffer<float>&> (in), out, 44100.0, 48000.0,
                                                             nullptr, fast, [&] (int p) { seen.push_back (p); }));
        ASSERT_GE (seen.size(), 2u);
        EXPECT_EQ (seen.front(), 60);
        EXPECT_EQ (seen.back(), 100);

        // Strictly rising, so a percentage may not be repeated, even when several blocks fall
        // within the same one or when the end is reported twice.
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GT (seen[i], seen[i - 1]);
    }
}

TEST (ParallelResamplerTest, TheImportAdapterStopsWhenItsThreadIsAskedToExit)
{
    // The adapter watches a juce::Thread for its exit request, so the conversion runs inside a
    // real one and passes itself along.
    struct Worker final : juce::Thread
    {
        Worker() : juce::Thread ("resample test") {}

        void run() override
        {
            const auto in = noise (2, 48000 * 60);
            juce::AudioBuffer<float> copy (in);
            juce::AudioBuffer<float> out;
            // Requested before the conversion starts, so the outcome doesn't depend on how two
            // threads are timed.
            signalThreadShouldExit();
            result = StudioImportingManager::resampleBuffer (copy, out, 44100.0, 48000.0, this, false, [this] (int p) { last = p; });
            finished = true;
        }

        // Both start at the opposite of what the test expects, so a run that never got to the end
        // can't pass.
        bool result = true, finished = false;
        int last = 0;
    };

    Worker worker;
    worker.startThread();
    // The results are plain members without any locking, so they are read only after the thread
    // has ended.
    ASSERT_TRUE (worker.waitForThreadToExit (60000));
    EXPECT_TRUE (worker.finished);
    EXPECT_FALSE (worker.result);
    EXPECT_LT (worker.last, 100);
}

TEST (ParallelResamplerTest, HdDownsamplingRemovesWhatLiesAboveTheNewNyquistFrequency)
{
    struct Row { int channels; double inRate, outRate, frequency; };
    const Row rows[] = {
        { 2, 48000.0, 44100.0, 23000.0 },   // just above 22,050 Hz
        { 1, 48000.0, 44100.0, 22500.0 },
        { 1, 96000.0, 44100.0, 23000.0 },
        { 1, 96000.0, 44100.0, 40000.0 },
        { 1, 88200.0, 48000.0, 30000.0 },
        { 1, 192000.0, 48000.0, 60000.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.inRate) + " -> " + juce::String (row.outRate) + " at " + juce::String (row.frequency) + " Hz");
        // Half a second of input: the cast applies before the division, so 48000.0 gives 24000
        // samples.
        juce::AudioBuffer<float> in (row.channels, (int) row.inRate / 2);
        // Every channel gets the same frequency here. The sine helper would double it in the
        // second channel, and 46000 Hz can't be represented at an input rate of 48000.
        for (int c = 0; c < row.channels; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                in.setSample (c, i, 0.5f * (float) std::sin (twoPi * row.frequency * i / row.inRate));

        juce::AudioBuffer<float> out;
        ASSERT_TRUE (ParallelResampler::resample (in, out, row.inRate, row.outRate, Quality::hd, {}, {}));

        for (int c = 0; c < row.channels; ++c)
        {
            // Away from the ends, where the sudden start and stop have energy in the passband.
            const auto level = rmsOf (out.getReadPointer (c), 2000, out.getNumSamples() - 2000);
            // Without a filter the tone would fold back to an audible frequency at nearly full
            // level: 23000 Hz at a rate of 44100 returns as 21100 Hz, and 40000 Hz as 4100 Hz.
            // Below -60 dB means less than a thousandth of the input's RMS.
            EXPECT_LT (decibels (level / (0.5 / std::sqrt (2.0))), -60.0) << "channel " << c;
        }
    }
}

TEST (ParallelResamplerTest, HdDownsamplingKeepsThePassbandLevelAndAlignment)
{
    // Against the interpolator alone, which passes these tones as before: the same level within
    // 0.1 dB, and sample by sample the same output, so the latency is still 100 input samples.
    struct Row { double inRate, outRate, frequency; };
    const Row rows[] = {
        { 48000.0, 44100.0, 1000.0 },
        { 48000.0, 44100.0, 15000.0 },
        { 96000.0, 44100.0, 1000.0 },
        { 96000.0, 44100.0, 15000.0 },
        { 192000.0, 48000.0, 19000.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.inRate) + " -> " + juce::String (row.outRate) + " at " + juce::String (row.frequency) + " Hz");
        const auto in = sine (1, (int) row.inRate / 2, row.frequency, row.inRate);
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (ParallelResampler::resample (in, out, row.inRate, row.outRate, Quality::hd, {}, {}));

        const auto before = interpolatorAlone (Quality::hd, in, 0, row.inRate, row.outRate);
        ASSERT_EQ ((size_t) out.getNumSamples(), before.size());

        const int start = 2000, end = out.getNumSamples() - 2000;
        const auto* y = out.getReadPointer (0);
        EXPECT_NEAR (decibels (rmsOf (y, start, end) / rmsOf (before.data(), start, end)), 0.0, 0.1);
        // Matching the reference alone would also pass if both were off by the same gain, so the
        // level is checked against the original tone as well.
        EXPECT_NEAR (decibels (rmsOf (y, start, end) / (0.5 / std::sqrt (2.0))), 0.0, 0.1) << "against the input";

        float worst = 0.0f;
        for (int j = start; j < end; ++j)
            worst = std::max (worst, std::abs (y[j] - before[(size_t) j]));
        // RMS doesn't see a shift in time, but this does: one sample of delay at 1000 Hz and a
        // 44100 output rate changes values by up to about 0.07, far above the limit.
        EXPECT_LT (worst, 1.0e-3f);
    }
}

// The HD conversion passes a tone at its level, up and down in rate: within 0.01 dB of the tone
// itself in the passband (the reference a mastering converter meets), away from the ends.
TEST (ParallelResamplerTest, HdConversionHasUnityGainInItsPassband)
{
    struct Row { double inRate, outRate, frequency; };
    const Row rows[] = {
        { 44100.0, 48000.0, 1000.0 },
        { 48000.0, 44100.0, 1000.0 },
        { 44100.0, 96000.0, 10000.0 },
        { 96000.0, 48000.0, 1000.0 },
        { 96000.0, 44100.0, 15000.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.inRate) + " -> " + juce::String (row.outRate) + " at " + juce::String (row.frequency) + " Hz");
        const auto in = sine (1, (int) row.inRate, row.frequency, row.inRate);

        // Alignment only moves the output in time, so the level has to be the same in both modes.
        for (const auto alignment : { ParallelResampler::Alignment::delayed, ParallelResampler::Alignment::aligned })
        {
            juce::AudioBuffer<float> out;
            ASSERT_TRUE (ParallelResampler::resample (in, out, row.inRate, row.outRate, Quality::hd, {}, {}, alignment));
            const int start = 4000, end = out.getNumSamples() - 4000;
            // Tight enough to require the make-up gain: a kernel left at 0.99 would measure about
            // -0.087 dB, which a 0.1 dB tolerance would let through. The range holds hundreds of
            // cycles, so a partial cycle at its edges shifts the RMS by less than 0.001 dB.
            EXPECT_NEAR (decibels (rmsOf (out.getReadPointer (0), start, end) / (0.5 / std::sqrt (2.0))), 0.0, 0.01);
        }
    }
}

TEST (ParallelResamplerTest, OnlyHdDownsamplingIsFiltered)
{
    // Everything else is exactly the interpolator alone, block by block as before.
    struct Row { Quality quality; double inRate, outRate; };
    // Covers hd at equal and rising rates and fast in both directions. Equal rates count as
    // unfiltered, so the filter must start only where the output rate is strictly lower.
    const Row rows[] = {
        { Quality::hd, 48000.0, 48000.0 },
        { Quality::hd, 44100.0, 48000.0 },
        { Quality::hd, 22050.0, 96000.0 },
        { Quality::fast, 48000.0, 44100.0 },
        { Quality::fast, 96000.0, 44100.0 },
        { Quality::fast, 44100.0, 48000.0 },
    };
    // Noise has energy across the whole band, so a filter with any cutoff would change the
    // samples.
    const auto in = noise (2, 30000);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (name (row.quality)) + " " + juce::String (row.inRate) + " -> " + juce::String (row.outRate));
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (ParallelResampler::resample (in, out, row.inRate, row.outRate, row.quality, {}, {}));

        for (int c = 0; c < 2; ++c)
        {
            const auto expected = interpolatorAlone (row.quality, in, c, row.inRate, row.outRate);
            ASSERT_EQ ((size_t) out.getNumSamples(), expected.size());
            // The reference is made in a single call and the conversion works in blocks, so bit
            // equality also shows that the interpolator's state carries over between blocks
            // without a seam.
            EXPECT_EQ (std::memcmp (out.getReadPointer (c), expected.data(), sizeof (float) * expected.size()), 0) << "channel " << c;
        }
    }
}
