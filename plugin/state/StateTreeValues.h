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
    // What is written for a fractional value: itself, or `fallback` (0 when that is not finite
    // either) when it is not finite.
    double finiteOr (double value, double fallback);

    // The shortest round-trip text of `finiteOr (value, fallback)`.
    juce::String doubleText (double value, double fallback);

    // A present attribute read as a finite double; nothing when it is missing, not a number or not
    // finite.
    std::optional<double> readFinite (const juce::ValueTree& tree, const juce::Identifier& name);

    // A finite value clamped to [low, high], else `fallback` (not clamped).
    double readClamped (const juce::ValueTree& tree, const juce::Identifier& name, double fallback, double low, double high);

    // A present attribute as int or bool, else `fallback`.
    int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback);
    bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback);
}
