#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// How the state tree holds values: ints and booleans as the framework writes them ("1" or "0"),
// and every fractional value as the shortest decimal text that reads back to the same double, so a
// saved float or double comes back bit for bit (the framework's own double text drops digits below
// 1e-5 and above 1e6). A value that is not finite is never written: the field's default goes in
// its place.
//
// Threads: pure functions, any thread.
namespace StateTreeValues
{
    // The shortest round-trip text of `value`, or of `fallback` when `value` is not finite.
    juce::String doubleText (double value, double fallback);

    void setDouble (juce::ValueTree& tree, const juce::Identifier& name, double value, double fallback);

    // A section element with its "version" written first, and optionally its one attribute.
    juce::ValueTree createSection (const juce::Identifier& type, int version = 1);

    template <typename Value>
    juce::ValueTree createSection (const juce::Identifier& type, const juce::Identifier& attribute, const Value& value)
    {
        auto tree = createSection (type);
        tree.setProperty (attribute, value, nullptr);
        return tree;
    }

    // A present attribute read as a finite double; nothing when it is missing, not a number or not
    // finite.
    std::optional<double> readFinite (const juce::ValueTree& tree, const juce::Identifier& name);

    // A finite value clamped to [low, high], else `fallback` (not clamped).
    double readClamped (const juce::ValueTree& tree, const juce::Identifier& name, double fallback, double low, double high);

    // A present attribute as int or bool, else `fallback`.
    int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback);
    bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback);
}
