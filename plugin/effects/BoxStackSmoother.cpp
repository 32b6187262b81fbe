/*
 * Splits a requested span over three moving averages and fills their windows with a constant.
 * Resizing ends by settling at 1, so a fresh cascade passes a steady gain of 1 without a ramp.
 */
#include "BoxStackSmoother.h"

#include <algorithm>

namespace
{
constexpr std::array<double, BoxStackSmoother::numLayers> layerRatios { 0.404078562416, 0.334851475794, 0.261069961789 };
}

void BoxStackSmoother::resize (int span)
{
    span = std::max (1, span);

    double ratioSum = 0.0;
    for (auto r : layerRatios)
        ratioSum += r;

    // Σ (length - 1) must equal span - 1; the remainders decide who takes the samples left over.
    const int extent = span - 1;
    std::array<int, numLayers> extra {};
    std::array<double, numLayers> remainder {};
    int total = 0;

    for (std::size_t j = 0; j < (std::size_t) numLayers; ++j)
    {
        const auto exact = layerRatios[j] / ratioSum * extent;
        extra[j] = (int) exact;
        remainder[j] = extra[j] - exact;
        total += extra[j];
    }

    while (total < extent)
    {
        // The most negative remainder marks the layer that lost most to truncation. Span 11 has
        // extent 10: shares 4.04, 3.35 and 2.61 truncate to 4, 3 and 2, the last layer takes the
        // missing sample, and the lengths are 5, 4 and 4.
        const auto j = (std::size_t) (std::min_element (remainder.begin(), remainder.end()) - remainder.begin());
        ++extra[j];
        remainder[j] += 1.0;
        ++total;
    }

    for (std::size_t j = 0; j < (std::size_t) numLayers; ++j)
    {
        auto& layer = layers[j];
        layer.length = extra[j] + 1;
        layer.inverseLength = 1.0 / layer.length;
        layer.history.assign ((std::size_t) layer.length, 0.0);
    }

    settleAt (1.0);
}

void BoxStackSmoother::settleAt (double value) noexcept
{
    for (auto& layer : layers)
    {
        std::fill (layer.history.begin(), layer.history.end(), value);
        layer.position = 0;
        // Must match the filled window, since processing only adds differences to this sum.
        layer.sum = value * layer.length;
    }
}
