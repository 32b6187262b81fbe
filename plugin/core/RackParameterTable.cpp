#include "RackParameterTable.h"

#include <type_traits>
#include <utility>

namespace
{
    using Rack = Model::EffectsRack;
    using Tail = Model::EffectsRackTail;

    // What a reader accepts of a field whose C++ type is `Value`: the kind of parameter, its range
    // and the value a reader sets for a missing attribute, if not the default.
    template <typename Value>
    struct Accepted
    {
        RackEffectParameter::Kind kind;
        double low = 0.0, high = 0.0;
        double whenMissing = RackEffectParameter::noValueWhenMissing;
    };

    Accepted<bool> flag()
    {
        return { RackEffectParameter::flag };
    }

    Accepted<int> integer (int low, int high)
    {
        return { RackEffectParameter::integer, (double) low, (double) high };
    }

    // Values above 0 become 1, all others 0.
    Accepted<int> binary()
    {
        return { RackEffectParameter::binary };
    }

    Accepted<float> fraction (double low, double high, double whenMissing = RackEffectParameter::noValueWhenMissing)
    {
        return { RackEffectParameter::fraction, low, high, whenMissing };
    }

    // The rack panel's knob for a parameter; `middle` skews the knob's travel.
    RackKnobDisplay knob (const char* name, const char* unit, double step, double middle = RackKnobDisplay::linear)
    {
        return { name, unit, step, middle };
    }

    // The parameter of a field, by the field's name; a field's type and what is accepted of it
    // must agree (a float field is a fraction, an int field an integer or binary, a bool a flag).
    template <typename Owner, typename Value>
    RackParameter<Owner> field (const char* name, Value Owner::* member, Accepted<Value> accepted, RackKnobDisplay knobDisplay = {})
    {
        RackParameter<Owner> p;
        p.id = name;
        p.kind = (typename RackParameter<Owner>::Kind) accepted.kind;   // the same kinds for every owner
        p.low = accepted.low;
        p.high = accepted.high;
        p.whenMissing = accepted.whenMissing;
        p.knob = std::move (knobDisplay);

        if constexpr (std::is_same_v<Value, bool>)
            p.flagField = member;
        else if constexpr (std::is_same_v<Value, int>)
            p.intField = member;
        else
            p.floatField = member;

        return p;
    }
}


const std::vector<RackEffectParameter>& RackParameterTable::effects()
{
    // Type by type: its on switch, then its settings.
    static const std::vector<RackEffectParameter> parameters {
       #define TAVIK_EFFECT_TYPE(type, unit, enabled, ...) field (#enabled, &Rack::enabled, flag()),
       #define TAVIK_EFFECT_FIELD(fieldType, name, value, ...) field (#name, &Rack::name, __VA_ARGS__),
       #include "EffectTypes.def"
       #undef TAVIK_EFFECT_FIELD
       #undef TAVIK_EFFECT_TYPE
    };

    return parameters;
}

const std::vector<RackTailParameter>& RackParameterTable::tail()
{
    static const std::vector<RackTailParameter> parameters {
        field ("TailApplyToReverb", &Tail::TailApplyToReverb, flag()),
        field ("TailApplyToDelay", &Tail::TailApplyToDelay, flag()),
        field ("TailDuck", &Tail::TailDuck, fraction (0, 1)),
        field ("TailAttackMs", &Tail::TailAttackMs, fraction (1, 200)),
        field ("TailHoldMs", &Tail::TailHoldMs, fraction (0, 1000)),
        field ("TailReleaseMs", &Tail::TailReleaseMs, fraction (5, 3000)),
        field ("TailDryLevel", &Tail::TailDryLevel, fraction (0, 1)),
        field ("TailMode", &Tail::TailMode, binary()),
        field ("TailEnvFloorDb", &Tail::TailEnvFloorDb, fraction (-60, 0)),
    };

    return parameters;
}

const RackEffectParameter* RackParameterTable::findEffectParameter (const juce::Identifier& id)
{
    for (const auto& parameter : effects())
        if (parameter.id == id)
            return &parameter;

    return nullptr;
}
