#pragma once

#include "core/RackParameterTable.h"

#include <functional>

// The texts the rack panel's knobs show for their values.
namespace RackValueText
{
    using Formatter = std::function<juce::String (double)>;

    // The value times 100, rounded, then "%" (0.65 reads 65%).
    juce::String percent (double value);

    // From 1000 up the value in kHz with one decimal (2.5 kHz); below it in Hz with the given
    // decimals, none meaning the fraction is dropped (999 Hz, 1.00 Hz).
    juce::String frequency (double value, int decimals);

    // The value with the given decimals (none: the fraction dropped), then the unit (250 ms).
    juce::String withUnit (double value, int decimals, const juce::String& unit);

    // "Q " and the value with two decimals (Q 2.91).
    juce::String quality (double value);

    // The whole number of springs: 1 Spring, 2 Springs.
    juce::String springs (double value);

    // Whole semitones, "+" above 0: +12 st, 0 st, -5 st.
    juce::String semitones (double value);

    // The value with the given decimals and unit, "+" before 0 and above (+0.0 dB, -6.0 dB), or,
    // when `plusAtZero` is false, above 0 alone (0.0 st, +3.0 st).
    juce::String signedValue (double value, int decimals, const juce::String& unit, bool plusAtZero = true);

    // Below 10 ms with one decimal (9.9 ms), from 10 up whole (150 ms).
    juce::String attack (double value);

    // The formatter of a parameter's knob: by its unit and step, or its own where the text has a
    // form of its own (the resonances, the spring count, the intervals, the signed values, the
    // attack, the slow rates read in tenths).
    Formatter forParameter (const RackEffectParameter& parameter);
}
