/*
 * Fills exactly numDestination samples: silence for unusable rates, a zero-padded copy for equal
 * rates, otherwise one soxr conversion over a cleared buffer. The checks run in that order, so
 * soxr only sees positive, finite, differing rates and a non-empty source.
 */
#include "StemResampler.h"

#include <juce_core/juce_core.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace StemDsp
{
void resampleChannel (const float* source, int numSource, double sourceRate,
                      float* destination, int numDestination, double destinationRate)
{
    if (numDestination <= 0)
        return;

    const auto validRate = [] (double rate) { return std::isfinite (rate) && rate > 0.0; };

    if (! validRate (sourceRate) || ! validRate (destinationRate))
    {
        std::fill (destination, destination + numDestination, 0.0f);
        return;
    }

    // A source length of zero or less copies nothing, and a longer source is cut to the
    // destination.
    const auto copied = std::clamp (numSource, 0, numDestination);

    if (juce::approximatelyEqual (sourceRate, destinationRate))
    {
        std::copy (source, source + copied, destination);
        std::fill (destination + copied, destination + numDestination, 0.0f);
        return;
    }

    // soxr may produce fewer samples than there is room for; what it leaves must already be
    // silence.
    std::fill (destination, destination + numDestination, 0.0f);

    if (numSource <= 0)
        return;

    // One call converts the whole channel and flushes the filter's tail, its delay already taken
    // out: the first output is the source's first instant.
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    size_t consumed = 0, produced = 0;

    if (soxr_oneshot (sourceRate, destinationRate, 1, source, (size_t) numSource, &consumed,
                      destination, (size_t) numDestination, &produced, &io, &quality, nullptr) != nullptr)
        throw std::bad_alloc();
}
}
