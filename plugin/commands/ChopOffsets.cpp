/*
 * A constant table holds the member pointer, range and undo name of each saved chop offset, and
 * the functions look up a row by parameter number to clamp or read a value.
 */
#include "ChopOffsets.h"

#include <juce_core/juce_core.h>

#include <array>

namespace
{
    const std::array<ChopOffset, ChopOffsets::count> rows { {
        { &SavedChop::speedSemitoneOffset, -24.0f,  24.0f,  "Chop Speed Change" },
        { &SavedChop::pitchSemitoneOffset, -24.0f,  24.0f,  "Chop Pitch Change" },
        { &SavedChop::bpmPlusMinusOffset,  -120.0f, 120.0f, "Chop Tempo Change" },
        { &SavedChop::volumeDbOffset,      -24.0f,  12.0f,  "Chop Volume Change" },
    } };
}

const ChopOffset& ChopOffsets::get (int parameter) noexcept
{
    // Clamping the number keeps the array access in range: -1 gives the speed row and 9 the volume
    // row.
    return rows[(size_t) juce::jlimit (0, count - 1, parameter)];
}

float ChopOffsets::clamp (int parameter, float value) noexcept
{
    const auto& row = get (parameter);
    return juce::jlimit (row.low, row.high, value);
}

float ChopOffsets::read (const SavedChop& chop, int parameter) noexcept
{
    return chop.*(get (parameter).field);
}
