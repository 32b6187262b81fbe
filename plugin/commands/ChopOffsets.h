#pragma once

#include "core/SavedChops.h"

// The four fixed offsets of a saved chop, by parameter number: 0 speed and 1 pitch (semitones),
// 2 tempo adjustment (BPM), 3 volume (dB). Every commit clamps into the parameter's range.
struct ChopOffset
{
    float SavedChop::* field;
    float low, high;
    const char* transactionName;
};

namespace ChopOffsets
{
    constexpr int count = 4;
    constexpr int speed = 0, pitch = 1, tempo = 2, volume = 3;

    // The parameter's row; numbers outside 0..3 are clamped.
    const ChopOffset& get (int parameter) noexcept;

    float clamp (int parameter, float value) noexcept;

    // The stored offset of the entry.
    float read (const SavedChop& chop, int parameter) noexcept;

    // Only speed, pitch and tempo can be explored.
    constexpr bool isExplorable (int parameter) noexcept { return parameter >= speed && parameter <= tempo; }
}
