#pragma once

#include <cstdint>

// The drum voices' one noise source: a 48-bit linear congruential generator, so that the noise,
// and with it every drum sound, is the same sequence on every run and every platform.
class DrumNoise
{
public:
    // The next value, -1 .. just below 1: the state's top 32 bits as a fraction.
    float next() noexcept
    {
        state = (state * multiplier + increment) & mask;
        auto u = (double) (uint32_t) (state >> 16) * (1.0 / 4294967296.0);

        if (u > 0.9999999)
            u = 0.9999999;

        return (float) (2.0 * u - 1.0);
    }

    uint64_t state = 1;

private:
    static constexpr uint64_t multiplier = 25214903917ull;
    static constexpr uint64_t increment = 11ull;
    static constexpr uint64_t mask = (1ull << 48) - 1;
};
