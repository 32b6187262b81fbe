#include "state/RackFieldTable.h"

#include "core/RackParameterTable.h"

#include <gtest/gtest.h>

#include <set>

// The model's one table of rack parameters against the tests' own account of the rack's fields.

namespace
{
    // What the table says of a field, whichever of its two parts holds it.
    struct Entry
    {
        bool found = false;
        bool isFlag = false, isInteger = false, isFraction = false;
        double low = 0.0, high = 0.0, defaultValue = 0.0;
    };

    template <typename Parameter>
    Entry describe (const std::vector<Parameter>& table, const juce::String& id)
    {
        for (const auto& p : table)
            if (p.id.toString() == id)
                return { true, p.kind == Parameter::flag, p.kind == Parameter::integer || p.kind == Parameter::binary,
                         p.kind == Parameter::fraction, p.low, p.high, p.defaultValue() };

        return {};
    }
}

TEST (RackParameterTable, NamesEverySavedFieldOnceWithItsRangeAndDefault)
{
    const Model::EffectsRack fresh;
    std::set<juce::String> seen;

    for (const auto& field : rackFields())
    {
        auto entry = describe (RackParameterTable::effects(), field.name);

        if (! entry.found)
            entry = describe (RackParameterTable::tail(), field.name);

        ASSERT_TRUE (entry.found) << field.name;
        EXPECT_TRUE (seen.insert (field.name).second) << field.name;

        auto rack = fresh;
        double expectedDefault = 0.0;

        switch (field.kind)
        {
            case RackField::flag:
                EXPECT_TRUE (entry.isFlag) << field.name;
                expectedDefault = field.flagOf (rack) ? 1.0 : 0.0;
                break;
            case RackField::integer:
                EXPECT_TRUE (entry.isInteger) << field.name;
                expectedDefault = field.intOf (rack);
                break;
            case RackField::fraction:
                EXPECT_TRUE (entry.isFraction) << field.name;
                EXPECT_DOUBLE_EQ (entry.low, field.low) << field.name;
                EXPECT_DOUBLE_EQ (entry.high, field.high) << field.name;
                expectedDefault = field.floatOf (rack);
                break;
        }

        EXPECT_DOUBLE_EQ (entry.defaultValue, expectedDefault) << field.name;
    }

    EXPECT_EQ (seen.size(), RackParameterTable::effects().size() + RackParameterTable::tail().size()) << "nothing beyond the saved fields";
    EXPECT_EQ (RackParameterTable::findEffectParameter ("NoSuchParameter"), nullptr);
}

TEST (RackParameterTable, ReadsAValueOutOfARack)
{
    Model::EffectsRack rack;
    rack.DelayTimeMs = 420.0f;
    rack.ReverbType = 2;
    rack.ChorusEnabled = true;

    struct Row { const char* id; double value; };
    const Row rows[] = { { "DelayTimeMs", 420.0 }, { "ReverbType", 2.0 }, { "ChorusEnabled", 1.0 } };

    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ (RackParameterTable::findEffectParameter (row.id)->valueIn (rack), row.value) << row.id;
}

TEST (RackParameterTable, TheTailSettingsFollowInTheirOwnTable)
{
    const auto& tail = RackParameterTable::tail();
    ASSERT_FALSE (tail.empty());
    EXPECT_EQ (tail.front().id.toString(), "TailApplyToReverb");
    EXPECT_EQ (tail.back().id.toString(), "TailEnvFloorDb");
}
