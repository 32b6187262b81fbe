#pragma once

#include <juce_core/juce_core.h>

// The words of the chop edit panel's offset rows (0 speed, 1 pitch, 2 tempo, 3 volume) and the
// hover texts built from them.
namespace ChopEditTexts
{
    struct Row
    {
        const char* label;
        const char* knobId;
        const char* inputId;
        const char* hintName;
        const char* unit;
    };

    const Row& row (int parameter) noexcept;

    // "+" and one decimal for zero and up (+0.0, +12.0), the value's own sign below (-3.5).
    juce::String offsetText (float value);

    juce::String knobHint (int parameter);
    juce::String exploreHint (int parameter);
    juce::String resetHint (int parameter);

    // A value box whose text is not a number keeps its value and says so.
    juce::String notANumberHint (int parameter, float keptValue);
}
