#pragma once

#include <array>
#include <algorithm>
#include <cmath>

// One track's compressor activity for the current block: the rack's compressor writes the columns,
// the render pass turns the completed ones into the processor's meter history. Audio thread only.
struct CompressorMeterRecord
{
    static constexpr int numColumns = 128;
    static constexpr double columnMilliseconds = 5.0;

    int columnLength = 220;     // samples per column
    int carriedSamples = 0;
    int blockSamples = 0;
    std::array<float, numColumns> levels {};
    std::array<float, numColumns> gains {};

    // Columns of 5 ms at the rate (220 samples without a rate), counts zero, levels 0, gains 1.
    void initialise (double sampleRate) noexcept
    {
        columnLength = sampleRate > 0.0 ? std::max (1, (int) std::nearbyint (sampleRate * columnMilliseconds / 1000.0)) : 220;
        carriedSamples = 0;
        blockSamples = 0;
        levels.fill (0.0f);
        gains.fill (1.0f);
    }
};
