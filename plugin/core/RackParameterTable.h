#pragma once

#include "EffectsRack.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <vector>

// How the rack panel shows a parameter on a knob. The knob travels over the parameter's accepted
// range and returns to its default on a double click. Empty for a parameter the panel sets with a
// switch or a graph, or not at all.
struct RackKnobDisplay
{
    static constexpr double linear = std::numeric_limits<double>::quiet_NaN();

    juce::String name;              // the knob's label
    juce::String unit;              // what the value text writes after the number ("%", " ms"); a " Hz" knob
                                    // reads in " kHz" from 1000 up; empty where the text has no unit
    double step = 0.0;              // the slider interval values snap to
    double middle = linear;         // the value the middle of the travel shows; a linear knob has none

    bool isEmpty() const    { return name.isEmpty(); }
    bool isSkewed() const   { return ! std::isnan (middle); }
};

// One parameter of an effects rack or of its tail settings: its id (the state attribute), the kind
// of value it holds and the rack field it names, the range a reader accepts, the value a new rack
// starts with and how the rack panel's knob shows it.
template <typename Owner>
struct RackParameter
{
    enum Kind { flag, integer, binary, fraction };

    static constexpr double noValueWhenMissing = std::numeric_limits<double>::quiet_NaN();

    juce::Identifier id;
    Kind kind = flag;
    bool Owner::* flagField = nullptr;
    int Owner::* intField = nullptr;
    float Owner::* floatField = nullptr;
    double low = 0.0, high = 0.0;                  // integer and fraction kinds; a binary value is 0 or 1
    double whenMissing = noValueWhenMissing;       // what a reader sets for a missing attribute, if not the default
    RackKnobDisplay knob;

    // The value as a number: a flag is 0 or 1.
    double valueIn (const Owner& values) const
    {
        switch (kind)
        {
            case flag:      return values.*flagField ? 1.0 : 0.0;
            case integer:
            case binary:    return (double) (values.*intField);
            case fraction:  return (double) (values.*floatField);
        }

        return 0.0;
    }

    double defaultValue() const
    {
        static const Owner defaults {};
        return valueIn (defaults);
    }
};

using RackEffectParameter = RackParameter<Model::EffectsRack>;
using RackTailParameter = RackParameter<Model::EffectsRackTail>;

// The one table of the rack's parameters, in the order the state writes them: the effects' own,
// then the tail settings. The state's reader and writer and the rack panel's pages read it.
//
// Threads: any; each table is built once, on first use.
namespace RackParameterTable
{
    const std::vector<RackEffectParameter>& effects();
    const std::vector<RackTailParameter>& tail();

    // The effect parameter with that id, or null.
    const RackEffectParameter* findEffectParameter (const juce::Identifier& id);
}
