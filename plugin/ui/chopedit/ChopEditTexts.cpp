/*
 * Builds the offset rows' hover texts and signed values from one table of fixed words. The hint
 * functions look up their row by parameter number through row(), so a wording change in the table
 * reaches the hints that use it. Nothing is kept between calls.
 */
#include "ChopEditTexts.h"

#include <array>

namespace
{
    // The position in the table is the parameter number, so the order must stay speed, pitch,
    // tempo, volume.
    const std::array<ChopEditTexts::Row, 4> rows { {
        { "SPEED",  "chopEditSpeedKnob",  "chopEditSpeedInput",  "speed",            "semitone" },
        { "PITCH",  "chopEditPitchKnob",  "chopEditPitchInput",  "pitch",            "semitone" },
        { "TEMPO",  "chopEditTempoKnob",  "chopEditTempoInput",  "tempo adjustment", "BPM" },
        { "VOLUME", "chopEditVolumeKnob", "chopEditVolumeInput", "volume",           "decibel" },
    } };
}

namespace ChopEditTexts
{
    const Row& row (int parameter) noexcept
    {
        // The clamp makes a number out of range safe to index with: 7 gives the VOLUME row, -1 the
        // SPEED row.
        return rows[(size_t) juce::jlimit (0, 3, parameter)];
    }

    juce::String offsetText (float value)
    {
        return (value >= 0.0f ? "+" : "") + juce::String (value, 1);
    }

    juce::String knobHint (int parameter)
    {
        return juce::String ("Drag to adjust this chop's ") + row (parameter).hintName
             + " offset; a playing chop retunes live and the change commits when the drag ends";
    }

    juce::String exploreHint (int parameter)
    {
        return juce::String ("Explore ") + row (parameter).hintName + " with MIDI: middle C = 0, each key = 1 "
             + row (parameter).unit + ". Keys preview this chop; Save keeps the value, Cancel discards";
    }

    juce::String resetHint (int parameter)
    {
        return juce::String ("Reset this chop's ") + row (parameter).hintName + " offset back to 0";
    }

    juce::String notANumberHint (int parameter, float keptValue)
    {
        // The kept value is written by offsetText, so -3.5 reads "stays at -3.5" and 12 reads
        // "stays at +12.0".
        return juce::String ("Type a number: this chop's ") + row (parameter).hintName + " offset stays at "
             + offsetText (keptValue);
    }
}
