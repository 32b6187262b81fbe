#pragma once

// Tells whether recursive effect state has picked up a NaN or an infinity, so that an effect can
// clear itself instead of keeping a poisoned state for ever. x * 0 is 0 for every finite x and NaN
// otherwise, so one sum of products answers for a whole array without a branch per value.
struct NonFiniteGuard
{
    static bool allFinite (const float* values, int count) noexcept
    {
        float probe = 0.0f;
        for (int i = 0; i < count; ++i)
            probe += values[i] * 0.0f;
        return probe == 0.0f;
    }

    static bool allFinite (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            if (! allFinite (channels[c], numSamples))
                return false;
        return true;
    }

    static bool isFinite (float value) noexcept { return value * 0.0f == 0.0f; }
    static bool isFinite (double value) noexcept { return value * 0.0 == 0.0; }
};
