#pragma once

// The stretch wrappers' shared sizes and conversions: a window of 0.12 s and a hop of 0.03 s of
// the sample rate (products in double, truncated), and the transposition factor of a semitone
// count (evaluated in double, stored as float).
struct StretchTiming
{
    static int blockSamplesFor (float sampleRate) noexcept { return (int) (0.12 * (double) sampleRate); }
    static int intervalSamplesFor (float sampleRate) noexcept { return (int) (0.03 * (double) sampleRate); }
    static float transposeFactorFor (float semitones) noexcept;
};
