#include "audio/DownsamplingFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double wantedAttenuationDb = 100.0;
// Taps grow with the ratio; beyond this the transition widens first and then the attenuation
// drops, so that an extreme ratio still finishes in reasonable time.
constexpr int maxOrder = 4096;

// Zeroth-order modified Bessel function of the first kind (power series).
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    const double q = 0.25 * x * x;
    for (int k = 1; k < 200 && term > 1.0e-17 * sum; ++k)
    {
        term *= q / ((double) k * (double) k);
        sum += term;
    }
    return sum;
}

// Kaiser's estimates: the filter order for an attenuation and a transition width (cycles per
// sample), and the window's shape for the attenuation.
double orderFor (double attenuationDb, double transition)
{
    return (attenuationDb - 7.95) / (2.285 * twoPi * transition);
}

double kaiserBeta (double attenuationDb)
{
    if (attenuationDb > 50.0)
        return 0.1102 * (attenuationDb - 8.7);
    if (attenuationDb >= 21.0)
        return 0.5842 * std::pow (attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);
    return 0.0;
}
}

DownsamplingFilter::DownsamplingFilter (double ratio, int maxBlockSamples)
    : maxBlock (std::max (1, maxBlockSamples))
{
    // Frequencies in cycles per input sample.
    const double stopEdge = 0.5 / std::max (1.0, ratio);
    double transition = 0.1 * stopEdge;
    attenuationDb = wantedAttenuationDb;

    if (orderFor (attenuationDb, transition) > maxOrder)
    {
        transition = std::min (0.5 * stopEdge, orderFor (attenuationDb, 1.0) / maxOrder);
        if (orderFor (attenuationDb, transition) > maxOrder)
            attenuationDb = 7.95 + 2.285 * twoPi * transition * maxOrder;
    }

    // Even order: odd length, a whole-sample group delay.
    auto order = (int) std::ceil (orderFor (attenuationDb, transition) - 1.0e-9);
    order = std::clamp (order + (order & 1), 2, maxOrder);
    const int half = order / 2;

    const double cutoff = stopEdge - 0.5 * transition;
    const double beta = kaiserBeta (attenuationDb);
    const double windowScale = 1.0 / besselI0 (beta);

    std::vector<double> kernel ((size_t) order + 1);
    double sum = 0.0;
    for (int k = 0; k <= order; ++k)
    {
        const double n = k - half;
        const double x = twoPi * cutoff * n;
        const double sinc = n == 0 ? 2.0 * cutoff : std::sin (x) / (juce::MathConstants<double>::pi * n);
        const double r = n / half;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) * windowScale;
        kernel[(size_t) k] = sinc * window;
        sum += kernel[(size_t) k];
    }

    taps.resize (kernel.size());
    for (size_t k = 0; k < kernel.size(); ++k)
        taps[k] = (float) (kernel[k] / sum);

    padded.assign ((size_t) maxBlock + (size_t) order, 0.0f);
    output.assign ((size_t) maxBlock, 0.0f);
}

const float* DownsamplingFilter::filterBlock (const float* input, int inputLength, int start, int count) noexcept
{
    count = std::clamp (count, 0, maxBlock);
    const int order = (int) taps.size() - 1;
    const int half = order / 2;

    // padded[i] = input[start - half + i], 0 outside the input.
    const int first = start - half;
    const int length = count + order;
    const int from = std::clamp (-first, 0, length);
    const int to = std::clamp (inputLength - first, from, length);
    std::fill (padded.begin(), padded.begin() + from, 0.0f);
    std::copy (input + first + from, input + first + to, padded.begin() + from);
    std::fill (padded.begin() + to, padded.begin() + length, 0.0f);

    // output[n] = sum over k of taps[k] x padded[n + k]: the taps are symmetric, so this is the
    // convolution centred on input sample start + n. Tap by tap over short stretches that stay in
    // the cache, which vectorises where a dot product per sample would not.
    constexpr int stretch = 1024;
    for (int begin = 0; begin < count; begin += stretch)
    {
        const int n = std::min (stretch, count - begin);
        float* out = output.data() + begin;
        juce::FloatVectorOperations::multiply (out, padded.data() + begin, taps[0], n);
        for (int k = 1; k <= order; ++k)
            juce::FloatVectorOperations::addWithMultiply (out, padded.data() + begin + k, taps[(size_t) k], n);
    }

    return output.data();
}
