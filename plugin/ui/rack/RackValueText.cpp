/*
 * Turns knob values into display text. forParameter picks a formatter from the parameter's id, or
 * failing that from its unit and step, and the formatter can then be called for any value without
 * looking the parameter up again.
 */
#include "RackValueText.h"

namespace
{
    juce::String number (double value, int decimals)
    {
        // The cast cuts toward zero instead of rounding: 999.9 gives 999 and -5.7 gives -5.
        return decimals > 0 ? juce::String (value, decimals) : juce::String ((int) value);
    }

    // The decimals a step shows: none for whole steps, one for tenths, two for hundredths.
    int decimalsOfStep (double step)
    {
        // Checked from the largest step down, so 0.5 gives one decimal and 0.05 gives two; finer
        // steps also stop at two.
        if (step >= 1.0)  return 0;
        if (step >= 0.1)  return 1;
        return 2;
    }
}

juce::String RackValueText::percent (double value)
{
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

juce::String RackValueText::frequency (double value, int decimals)
{
    // Decided on the value before formatting, so 999.9 without decimals reads 999 Hz and 1000
    // reads 1.0 kHz.
    if (value >= 1000.0)
        return juce::String (value / 1000.0, 1) + " kHz";

    return number (value, decimals) + " Hz";
}

juce::String RackValueText::withUnit (double value, int decimals, const juce::String& unit)
{
    return number (value, decimals) + unit;
}

juce::String RackValueText::quality (double value)
{
    return "Q " + juce::String (value, 2);
}

juce::String RackValueText::springs (double value)
{
    // Rounded before the singular test, so 1.2 reads 1 Spring.
    const auto count = juce::roundToInt (value);
    return juce::String (count) + (count == 1 ? " Spring" : " Springs");
}

juce::String RackValueText::semitones (double value)
{
    // The sign follows the rounded number, so 0.4 reads 0 st without a plus.
    const auto steps = juce::roundToInt (value);
    return (steps > 0 ? "+" : "") + juce::String (steps) + " st";
}

juce::String RackValueText::signedValue (double value, int decimals, const juce::String& unit, bool plusAtZero)
{
    value += 0.0;   // -0 reads as 0
    const auto plus = plusAtZero ? value >= 0.0 : value > 0.0;
    // Only the plus is added here; a negative number brings its own minus.
    return (plus ? "+" : "") + number (value, decimals) + unit;
}

juce::String RackValueText::attack (double value)
{
    return withUnit (value, value < 10.0 ? 1 : 0, " ms");
}

RackValueText::Formatter RackValueText::forParameter (const RackEffectParameter& parameter)
{
    const auto id = parameter.id.toString();
    // Captures by value, because the returned formatter outlives this call.
    const auto signedWith = [] (int decimals, juce::String unit, bool plusAtZero = true) -> Formatter
    {
        return [=] (double value) { return signedValue (value, decimals, unit, plusAtZero); };
    };

    // The first match wins, so ids with a form of their own must come before the unit rules below.
    if (id == "FilterResonance" || (id.startsWith ("EqBand") && id.endsWith ("Q")))  return quality;
    if (id.startsWith ("EqBand") && id.endsWith ("GainDb"))                           return signedWith (1, " dB");
    if (id == "ReverbSpringCount")                                                      return springs;
    if (id == "ReverbShimmerShift")                                                     return semitones;
    if (id == "CompressorAttackMs")                                                     return attack;
    if (id == "CompressorMakeupDb" || id == "AirEnhancerTrimDb")                        return signedWith (1, " dB");
    // Bypasses frequency(), so 1500 reads +1500 Hz and not in kHz.
    if (id == "FreqShiftHz")                                                            return signedWith (0, " Hz");
    if (id == "FormantSemitones")                                                       return signedWith (1, " st", false);
    if (id == "TremoloRate" || id == "AutoPanRate")
        return [] (double value) { return withUnit (value, 1, " Hz"); };

    const auto unit = parameter.knob.unit;
    const auto decimals = decimalsOfStep (parameter.knob.step);

    if (unit == "%")
        return percent;

    // Units are matched exactly, leading space included, since withUnit joins number and unit
    // without adding one.
    if (unit == " Hz")
        return [decimals] (double value) { return frequency (value, decimals); };

    return [decimals, unit] (double value) { return withUnit (value, decimals, unit); };
}
