#pragma once

#include <array>

// The three springs of the spring reverb: their loop, dispersion, wobble, resonance and placement.
struct SpringConstants
{
    float centreDelayMs;
    int allpassSections;
    float allpassCoefficient;
    float loopLowPassHz;
    float t60Seconds;
    float lfoRateHz;
    float lfoDepthMs;
    float peakHz;
    float peakQ;
    float peakGainDb;
    float leftGain;
    float rightGain;

    static constexpr int numSprings = 3;
    static constexpr int maximumAllpassSections = 44;

    // Capacity of each spring's delay line, in seconds.
    static constexpr std::array<double, numSprings> lineSeconds { 0.042, 0.054, 0.068 };
};

inline constexpr std::array<SpringConstants, SpringConstants::numSprings> springConstantsTable {
    SpringConstants { 41.0f, 36, -0.63f, 3200.0f, 2.0f, 0.31f, 0.02f, 340.0f, 2.0f, 3.0f, 0.71f, 0.71f },
    SpringConstants { 53.0f, 28, -0.57f, 2600.0f, 2.3f, 0.23f, 0.03f, 410.0f, 1.8f, 2.5f, 0.97f, 0.26f },
    SpringConstants { 67.0f, 44, -0.68f, 2000.0f, 2.7f, 0.17f, 0.04f, 280.0f, 1.8f, 2.5f, 0.26f, 0.97f }
};
