/*
 * Converts fractional values to decimal text and reads attributes back, with a default in place of
 * what cannot be used. Every double written as text first passes finiteOr, and readFinite is its
 * counterpart on the way in, with readClamped built on top of it. Ints and booleans skip that path
 * and rely on the framework's own conversion.
 */
#include "StateTreeValues.h"

#include <charconv>
#include <cmath>

namespace StateTreeValues
{
    double finiteOr (double value, double fallback)
    {
        if (std::isfinite (value))
            return value;

        return std::isfinite (fallback) ? fallback : 0.0;
    }

    juce::String doubleText (double value, double fallback)
    {
        // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so
        // to_chars cannot run out of room.
        char text[32];
        const auto result = std::to_chars (text, text + sizeof (text), finiteOr (value, fallback));
        return juce::String (text, (size_t) (result.ptr - text));
    }

    std::optional<double> readFinite (const juce::ValueTree& tree, const juce::Identifier& name)
    {
        const auto* value = tree.getPropertyPointer (name);

        if (value == nullptr)
            return std::nullopt;

        double number = 0.0;

        if (value->isString())
        {
            // from_chars reads exactly what the writer wrote and knows no locale.
            const auto text = value->toString().trim().toStdString();
            // from_chars refuses a leading plus, so "+1.5" is parsed from the 1.
            const auto* first = text.data() + (text.size() > 0 && text[0] == '+' ? 1 : 0);
            const auto result = std::from_chars (first, text.data() + text.size(), number);

            // The whole text has to be a number: "1.5x" stops at the x and is refused, and so is
            // an empty text.
            if (result.ec != std::errc() || result.ptr != text.data() + text.size())
                return std::nullopt;
        }
        else if (value->isDouble() || value->isInt() || value->isInt64() || value->isBool())
        {
            number = static_cast<double> (*value);
        }
        else
        {
            return std::nullopt;
        }

        // Text needs this check too, because from_chars accepts "inf" and "nan".
        if (! std::isfinite (number))
            return std::nullopt;

        return number;
    }

    double readClamped (const juce::ValueTree& tree, const juce::Identifier& name, double fallback, double low, double high)
    {
        if (const auto value = readFinite (tree, name))
            return juce::jlimit (low, high, *value);

        return fallback;
    }

    int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
    {
        // Only a missing attribute takes the fallback; a text that holds no number converts to 0.
        const auto* value = tree.getPropertyPointer (name);
        return value != nullptr ? static_cast<int> (*value) : fallback;
    }

    bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
    {
        const auto* value = tree.getPropertyPointer (name);
        return value != nullptr ? static_cast<bool> (*value) : fallback;
    }
}
