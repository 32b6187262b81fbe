#include "ParallelResampler.h"

#include "DownsamplingFilter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 8192;
constexpr auto pollInterval = std::chrono::milliseconds (50);

// Input samples one block of blockSize outputs can take: the interpolator's position starts below
// 1 + ratio and advances by ratio per output, so a block takes fewer than blockSize x ratio + 1;
// the extra sample covers rounding.
int inputPerBlock (double ratio) noexcept
{
    return (int) std::ceil ((double) blockSize * ratio) + 2;
}

// The framework's fourth-order Lagrange interpolator with its per-sample step compiled here, where
// it inlines: the framework keeps that step in its own translation unit, and calling it for every
// output sample was most of a fast conversion's time. The arithmetic is the framework's, term for
// term, so the output is the same to the bit.
struct InlineLagrangeTraits
{
    static constexpr float algorithmicLatency = 2.0f;

    template <int k>
    static forcedinline float term (float input, float offset) noexcept
    {
        // The factors (offset - j) / (k - j) for every j but k, in the framework's order.
        if constexpr (k != 0) input *= (-2.0f - offset) * (1.0f / (0 - k));
        if constexpr (k != 1) input *= (-1.0f - offset) * (1.0f / (1 - k));
        if constexpr (k != 2) input *= (0.0f - offset) * (1.0f / (2 - k));
        if constexpr (k != 3) input *= (1.0f - offset) * (1.0f / (3 - k));
        if constexpr (k != 4) input *= (2.0f - offset) * (1.0f / (4 - k));
        return input;
    }

    static forcedinline float valueAtOffset (const float* inputs, float offset, int index) noexcept
    {
        float result = 0.0f;
        result += term<0> (inputs[index], offset); if (++index == 5) index = 0;
        result += term<1> (inputs[index], offset); if (++index == 5) index = 0;
        result += term<2> (inputs[index], offset); if (++index == 5) index = 0;
        result += term<3> (inputs[index], offset); if (++index == 5) index = 0;
        result += term<4> (inputs[index], offset);
        return result;
    }
};

using FastInterpolator = juce::GenericInterpolator<InlineLagrangeTraits, 5>;

constexpr int longestLatency = 100;
const float silence[1] = { 0.0f };

// The framework's windowed-sinc kernel sums to 0.99, not 1 (its table's taps at the whole
// crossings are not zero), so everything it passes comes out 0.087 dB low. The factor that brings
// it back to 1: what a constant 1 comes out as, measured once.
float windowedSincMakeUp()
{
    static const float makeUp = []
    {
        constexpr int ones = 4 * longestLatency;
        float input[ones], output[ones];
        std::fill (std::begin (input), std::end (input), 1.0f);
        juce::Interpolators::WindowedSinc interpolator;
        interpolator.process (1.0, input, output, ones, ones, 0);
        return 1.0f / output[ones - 1];
    }();

    return makeUp;
}

// The interpolator takes `leadIn` input samples, one per output sample thrown away, so that its
// next output sits on input sample `leadIn` minus its latency. Returns the input samples taken.
template <typename Interpolator>
int feedLeadIn (Interpolator& interpolator, const float* input, int inputLength, int leadIn, DownsamplingFilter* lowPass)
{
    float discarded[longestLatency];
    const auto available = juce::jmin (inputLength, leadIn);

    if (available < 1)
    {
        interpolator.process (1.0, silence, discarded, leadIn, 1, 0);
        return 0;
    }

    const auto* source = lowPass != nullptr ? lowPass->filterBlock (input, inputLength, 0, available) : input;
    return interpolator.process (1.0, source, discarded, leadIn, available, 0);
}

// lowPass, when set, filters the input ahead of the interpolator, one block's worth at a time.
// leadIn: input samples the interpolator takes before its first output (its latency, to align).
// gain: what every output sample is scaled by.
template <typename Interpolator>
bool runChannel (const float* input, int inputLength, float* dest, int outLength, double ratio,
                 DownsamplingFilter* lowPass, int leadIn, float gain,
                 const std::function<bool()>& shouldCancel, const std::function<void (float)>& progress)
{
    Interpolator interpolator;   // constructed reset: zero history

    int produced = 0;
    int consumed = leadIn > 0 ? feedLeadIn (interpolator, input, inputLength, leadIn, lowPass) : 0;

    while (produced < outLength)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return false;

        const auto count = juce::jmin (outLength - produced, blockSize);
        const auto remaining = inputLength - consumed;

        // The interpolator reads one sample even when told that none is available, so once the
        // input is used up it is fed from a single zero, after which it pads with zeros itself.
        if (remaining > 0 && lowPass != nullptr)
        {
            // Past the end of the filtered stretch the interpolator would read zeros, so the
            // stretch must hold everything this block takes unless it runs to the input's end.
            const auto available = juce::jmin (remaining, inputPerBlock (ratio));
            const auto* filtered = lowPass->filterBlock (input, inputLength, consumed, available);
            consumed += interpolator.process (ratio, filtered, dest + produced, count, available, 0);
        }
        else if (remaining > 0)
            consumed += interpolator.process (ratio, input + consumed, dest + produced, count, remaining, 0);
        else
            interpolator.process (ratio, silence, dest + produced, count, 1, 0);

        if (gain != 1.0f)
            juce::FloatVectorOperations::multiply (dest + produced, gain, count);

        produced += count;

        if (progress != nullptr)
            progress ((float) produced / (float) outLength);
    }

    if (progress != nullptr)
        progress (1.0f);

    return true;
}
}

juce::int64 ParallelResampler::computeOutputLength (juce::int64 inputLength, double inRate, double outRate) noexcept
{
    if (! (std::isfinite (inRate) && std::isfinite (outRate) && inRate > 0.0 && outRate > 0.0) || inputLength < 0)
        return -1;

    const auto ratio = inRate / outRate;
    const auto length = std::ceil ((double) inputLength / ratio);

    // Compared as a double first: converting a value beyond the integer range is undefined.
    if (! std::isfinite (length) || length > (double) maxOutputLength)
        return -1;

    return (juce::int64) length;
}

bool ParallelResampler::resampleChannel (const juce::AudioBuffer<float>& in, float* dest, int channel, int outLength,
                                         Quality quality, std::function<bool()> shouldCancel, double ratio,
                                         std::function<void (float)> progress, Alignment alignment)
{
    const auto* input = in.getReadPointer (channel);
    const auto inputLength = in.getNumSamples();
    const auto leadIn = alignment == Alignment::aligned ? getLatencyInInputSamples (quality) : 0;
    static_assert (getLatencyInInputSamples (Quality::hd) <= longestLatency);

    if (quality == Quality::hd)
    {
        // The windowed-sinc kernel keeps the input's bandwidth; going down in rate it needs the
        // band above the new Nyquist frequency removed first, or that band folds back.
        if (ratio > 1.0 && inputLength > 0)
        {
            DownsamplingFilter lowPass (ratio, juce::jmin (inputLength, inputPerBlock (ratio)));
            return runChannel<juce::Interpolators::WindowedSinc> (input, inputLength, dest, outLength, ratio, &lowPass, leadIn,
                                                                  windowedSincMakeUp(), shouldCancel, progress);
        }

        return runChannel<juce::Interpolators::WindowedSinc> (input, inputLength, dest, outLength, ratio, nullptr, leadIn,
                                                              windowedSincMakeUp(), shouldCancel, progress);
    }

    return runChannel<FastInterpolator> (input, inputLength, dest, outLength, ratio, nullptr, leadIn, 1.0f, shouldCancel, progress);
}

bool ParallelResampler::resample (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out,
                                  double inRate, double outRate, Quality quality,
                                          std::function<bool()> shouldCancel, std::function<void (float)> progress,
                                  Alignment alignment)
{
    const auto numChannels = in.getNumChannels();
    const auto length64 = computeOutputLength (in.getNumSamples(), inRate, outRate);

    if (numChannels < 1 || length64 < 0)
        return false;

    const auto outLength = (int) length64;
    const auto ratio = inRate / outRate;

    if (out.getNumSamples() != outLength || out.getNumChannels() != numChannels)
        out.setSize (numChannels, outLength, false, false, false);

    // Every sample is written below.
    out.setNotClear();

    if (numChannels == 1)
        return resampleChannel (in, out.getWritePointer (0), 0, outLength, quality, shouldCancel, ratio, progress, alignment);

    struct ChannelState
    {
        std::atomic<int> percent { 0 };
        std::atomic<bool> done { false };
        bool succeeded = false;   // read only after the join
    };

    std::atomic<bool> cancelled { false };
    std::unique_ptr<ChannelState[]> channels (new ChannelState[(size_t) numChannels]);
    std::vector<std::thread> threads;
    threads.reserve ((size_t) numChannels);

    auto joinAll = [&threads]
    {
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    };

    try
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* dest = out.getWritePointer (c);
            auto& state = channels[(size_t) c];

            threads.emplace_back ([&in, dest, c, outLength, quality, ratio, alignment, &cancelled, &state]
            {
                state.succeeded = resampleChannel (in, dest, c, outLength, quality,
                                                   [&cancelled] { return cancelled.load(); },
                                                   ratio,
                                                   [&state] (float fraction) { state.percent = (int) (fraction * 100.0f); },
                                                   alignment);
                state.done = true;
            });
        }
    }
    catch (...)
    {
        // A channel thread could not be started: stop the ones that run before the error leaves.
        cancelled = true;
        joinAll();
        throw;
    }

    for (;;)
    {
        std::this_thread::sleep_for (pollInterval);

        if (shouldCancel != nullptr && shouldCancel())
            cancelled = true;

        bool allDone = true;
        int percentSum = 0;

        for (int c = 0; c < numChannels; ++c)
        {
            allDone = allDone && channels[(size_t) c].done.load();
            percentSum += channels[(size_t) c].percent.load();
        }

        if (progress != nullptr)
            progress ((float) percentSum / (float) (numChannels * 100));

        if (allDone)
            break;
    }

    joinAll();

    if (cancelled)
        return false;

    for (int c = 0; c < numChannels; ++c)
        if (! channels[(size_t) c].succeeded)
            return false;

    if (progress != nullptr)
        progress (1.0f);

    return true;
}
