#include "commands/EffectsRackEdits.h"
#include "core/RackParameterTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// When two whole racks count as equal (which decides whether an edit records an undo step): every
// setting compared by value, so a NaN anywhere makes them differ, even from a copy of itself, and
// -0 equals 0; the order, the shown set and the selection count; the revision does not.

using Rack = Model::EffectsRack;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
}

TEST (EffectsRackEquality, NaNDiffersAndMinusZeroEqualsZero)
{
    struct Row
    {
        const char* name;
        std::function<void (Rack&)> a, b;   // each applied to a new rack
        bool equal;
    };

    const auto none = [] (Rack&) {};
    const Row rows[] = {
        { "two new racks", none, none, true },
        { "the revision is no setting", [] (Rack& r) { r.revision = 9; }, none, true },
        { "-0 dB equals 0 dB", [] (Rack& r) { r.EqBand3GainDb = -0.0f; }, none, true },
        { "-0 in the tail equals 0", [] (Rack& r) { r.tail.TailHoldMs = -0.0f; }, none, true },
        { "-0 on both sides", [] (Rack& r) { r.FreqShiftHz = -0.0f; }, [] (Rack& r) { r.FreqShiftHz = -0.0f; }, true },
        { "a NaN on one side", [] (Rack& r) { r.ReverbMix = notANumber; }, none, false },
        { "the same NaN on both sides", [] (Rack& r) { r.ReverbMix = notANumber; }, [] (Rack& r) { r.ReverbMix = notANumber; }, false },
        { "a NaN in the tail on both sides", [] (Rack& r) { r.tail.TailDuck = notANumber; }, [] (Rack& r) { r.tail.TailDuck = notANumber; }, false },
        { "a NaN beside a -0", [] (Rack& r) { r.DelayMix = notANumber; r.EqBand0GainDb = -0.0f; }, [] (Rack& r) { r.DelayMix = notANumber; }, false },
        { "a float", [] (Rack& r) { r.DelayLowCutHz = 151.0f; }, none, false },
        { "an integer", [] (Rack& r) { r.EqHighBandSlope = 1; }, none, false },
        { "a flag", [] (Rack& r) { r.EqEnabled = true; }, none, false },
        { "a tail flag", [] (Rack& r) { r.tail.TailApplyToDelay = false; }, none, false },
        { "the order", [] (Rack& r) { std::swap (r.OrderKeys[0], r.OrderKeys[1]); }, none, false },
        { "the shown set", [] (Rack& r) { r.ShownKeys[Model::effectEq] = true; }, none, false },
        { "the selection", [] (Rack& r) { r.SelectedEffectKey = Model::effectEq; }, none, false },
    };

    for (const auto& row : rows)
    {
        Rack a {}, b {};
        row.a (a);
        row.b (b);
        EXPECT_EQ (EffectsRackEdits::sameSettings (a, b), row.equal) << row.name;
        EXPECT_EQ (EffectsRackEdits::sameSettings (b, a), row.equal) << row.name << ", the other way round";
    }
}

TEST (EffectsRackEquality, EveryNumberOfTheRackIsCompared)
{
    // Each value of the table, set to NaN or moved by one, makes the rack differ from a new one;
    // each that starts at 0, set to -0, does not.
    const auto check = [] (const auto& parameters, auto ownerOf)
    {
        for (const auto& p : parameters)
        {
            Rack fresh {}, changed {};
            auto& owner = ownerOf (changed);

            if (p.floatField != nullptr)
            {
                owner.*(p.floatField) = notANumber;
                EXPECT_FALSE (EffectsRackEdits::sameSettings (changed, fresh)) << p.id.toString() << " NaN";

                if (ownerOf (fresh).*(p.floatField) == 0.0f)
                {
                    owner.*(p.floatField) = -0.0f;
                    EXPECT_TRUE (EffectsRackEdits::sameSettings (changed, fresh)) << p.id.toString() << " -0";
                }
            }
            else if (p.intField != nullptr)
            {
                owner.*(p.intField) += 1;
                EXPECT_FALSE (EffectsRackEdits::sameSettings (changed, fresh)) << p.id.toString();
            }
            else
            {
                owner.*(p.flagField) = ! (owner.*(p.flagField));
                EXPECT_FALSE (EffectsRackEdits::sameSettings (changed, fresh)) << p.id.toString();
            }
        }
    };

    check (RackParameterTable::effects(), [] (Rack& r) -> Rack& { return r; });
    check (RackParameterTable::tail(), [] (Rack& r) -> Model::EffectsRackTail& { return r.tail; });
}
