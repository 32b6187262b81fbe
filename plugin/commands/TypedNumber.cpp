/*
 * Looks for a digit behind the blanks, sign and decimal point before converting, because
 * getDoubleValue() returns 0 for text without a number.
 */
#include "TypedNumber.h"

#include <cmath>

std::optional<double> parseTypedNumber (const juce::String& text)
{
    auto rest = text.trimStart();

    if (rest.startsWithChar ('+') || rest.startsWithChar ('-'))
        rest = rest.substring (1);

    if (rest.startsWithChar ('.'))
        rest = rest.substring (1);

    // An empty rest yields the null terminator, which is no digit.
    if (! juce::CharacterFunctions::isDigit (rest[0]))
        return std::nullopt;

    const auto value = text.trimStart().getDoubleValue();

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}
