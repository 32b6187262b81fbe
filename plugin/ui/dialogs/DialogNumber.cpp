/*
 * Turns typed text into a float or into nothing: parseDialogNumber tidies the text, isPlainDecimal
 * checks its shape, and the conversion runs only on what has passed.
 */
#include "DialogNumber.h"

namespace
{
    bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // Digits, or digits (perhaps none), one point and at least one digit.
    bool isPlainDecimal (const juce::String& unsignedText)
    {
        int digitsBefore = 0, digitsAfter = 0;
        bool point = false;

        for (auto p = unsignedText.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (isAsciiDigit (c))
                ++(point ? digitsAfter : digitsBefore);
            else if (c == '.' && ! point)
                point = true;
            else
                return false;
        }

        // So "5" and ".5" pass, while "5." and a lone "." fail for want of a digit after the
        // point.
        return point ? digitsAfter > 0 : digitsBefore > 0;
    }
}

std::optional<float> parseDialogNumber (const juce::String& text)
{
    const auto t = text.trim().replaceCharacter (',', '.');

    if (t.isEmpty())
        return std::nullopt;

    const auto hasSign = t[0] == '+' || t[0] == '-';

    if (! isPlainDecimal (hasSign ? t.substring (1) : t))
        return std::nullopt;

    return (float) t.getDoubleValue();
}
