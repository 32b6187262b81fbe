/*
 * Steps a 48-bit state to draw uniform floats, and turns pairs of them into Gaussian values.
 */
#include "RackRandom.h"

#include <algorithm>
#include <cmath>

float RackRandom::nextUniform() noexcept
{
    step();
    const auto top32 = (std::uint32_t) (state >> 16);
    const auto u = (float) top32 * 2.3283064365386963e-10f; // 2^-32
    // The largest top32 rounds to 2^32 as a float, giving exactly 1; the cap keeps u below 1.
    return std::min (u, largestUniform);
}

float RackRandom::nextGaussian (GaussianStream& stream) noexcept
{
    if (stream.hasCachedValue)
    {
        stream.hasCachedValue = false;
        return stream.cachedValue;
    }

    constexpr float twoPi = 6.2831853071795865f;
    const auto u1 = nextUniform();
    const auto u2 = nextUniform();
    // The floor avoids log (0) and limits the radius to about 5.68.
    const auto radius = std::sqrt (-2.0f * std::log (std::max (u1, 1.0e-7f)));
    const auto angle = twoPi * u2;

    stream.cachedValue = radius * std::sin (angle);
    stream.hasCachedValue = true;
    return radius * std::cos (angle);
}
