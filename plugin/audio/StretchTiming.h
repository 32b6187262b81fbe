#pragma once

// The stretch wrappers' shared sizes and conversions: a window of 0.12 s and a hop of 0.03 s of
// the sample rate (products in double, truncated), the band limit (every band at rates up to
// 48 kHz; above them the bands below 24 kHz only, so that a hop's work per band does not grow
// with the rate for bands nobody hears), and the transposition factor of a semitone count
// (evaluated in double, stored as float).
struct StretchTiming
{
    static constexpr double bandLimitHz = 24000.0;

    static int blockSamplesFor (float sampleRate) noexcept { return (int) (0.12 * (double) sampleRate); }
    static int intervalSamplesFor (float sampleRate) noexcept { return (int) (0.03 * (double) sampleRate); }
    static float bandLimitFractionFor (float sampleRate) noexcept;
    static float transposeFactorFor (float semitones) noexcept;
};
