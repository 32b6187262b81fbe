#pragma once

#include <array>

// One channel of the frequency shifter's 90-degree phase-difference network: two chains of four
// second-order allpass sections (y[n] = c (x[n] + y[n-2]) - x[n-2]). Chain A, delayed by one
// sample, lags chain B by 90 degrees over most of the audio band.
struct HilbertState
{
    static constexpr int numSections = 4;
    static constexpr std::array<float, numSections> chainACoefficients { 0.4794008f, 0.8762185f, 0.97659755f, 0.9974992f };
    static constexpr std::array<float, numSections> chainBCoefficients { 0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f };

    struct Section
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    std::array<Section, numSections> chainA {}, chainB {};
    float previousA = 0.0f; // chain A's output of the previous sample

    // Feeds one sample through both chains: i is chain A's output one sample late, q chain B's.
    void process (float x, float& i, float& q) noexcept;

    void clear() noexcept { *this = HilbertState {}; }
    bool isFinite() const noexcept;
};
