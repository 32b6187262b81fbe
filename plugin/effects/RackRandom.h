#pragma once

#include <cstdint>

// The random source of the rack's noise-like effects: a 48-bit linear congruential generator whose
// sequences are fixed, so that an effect that reseeds itself on reset replays the same events for
// the same input. Each unit owns one and seeds it itself. Not thread-safe; one owner thread.
class RackRandom
{
public:
    // One Gaussian stream: the second value of the last pair, kept for the next draw.
    struct GaussianStream
    {
        float cachedValue = 0.0f;
        bool hasCachedValue = false;

        void clear() noexcept { cachedValue = 0.0f; hasCachedValue = false; }
    };

    static constexpr std::uint64_t stateMask = (std::uint64_t { 1 } << 48) - 1;
    static constexpr float largestUniform = 0.9999999f;

    explicit RackRandom (std::uint64_t seed = 0) noexcept { setSeed (seed); }

    // The state becomes the low 48 bits of the seed.
    void setSeed (std::uint64_t seed) noexcept { state = seed & stateMask; }
    std::uint64_t getState() const noexcept { return state; }

    // One generator step.
    void step() noexcept { state = (state * 0x5DEECE66Dull + 11) & stateMask; }

    // In [0, largestUniform]: the top 32 of the 48 bits scaled by 2^-32 in single precision.
    float nextUniform() noexcept;

    // Standard normal, Box-Muller in single precision; every second value comes from the stream's cache.
    float nextGaussian (GaussianStream& stream) noexcept;

private:
    std::uint64_t state = 0;
};
