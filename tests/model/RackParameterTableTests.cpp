/*
 * Checks the parameter tables, one for the effects and one for the tail settings, against a
 * separately written list of the rack's fields. Kind, fraction range, default and order are
 * compared with that list and with a freshly built rack, so a change to a field has to be made on
 * both sides. The knob tests then compare label, unit, step and middle with literal rows, and
 * count the knobs so that one added or lost is noticed.
 */
#include "state/RackFieldTable.h"

#include "core/RackParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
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

    // Searches by the id's text and flattens the matching row into an Entry, so that both tables
    // can be compared by the same code although their row types may differ. A binary parameter
    // counts as an integer here. If no row matches, the result is a default Entry whose found is
    // false.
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
        // The effects table is asked first and the tail only when that finds nothing. An id
        // present in both would therefore pass here, but the size check after the loop would catch
        // it.
        auto entry = describe (RackParameterTable::effects(), field.name);

        if (! entry.found)
            entry = describe (RackParameterTable::tail(), field.name);

        ASSERT_TRUE (entry.found) << field.name;
        EXPECT_TRUE (seen.insert (field.name).second) << field.name;

        auto rack = fresh;
        double expectedDefault = 0.0;

        // The expected default is read from a fresh rack, not written out again, with a flag
        // becoming 1 or 0. Only fractions have their range compared as well.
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

    // Each id in the set was found in a table and is there once, so equal sizes mean that the
    // tables hold no extra row, no repeated row and no row shared between them.
    EXPECT_EQ (seen.size(), RackParameterTable::effects().size() + RackParameterTable::tail().size()) << "nothing beyond the saved fields";
    EXPECT_EQ (RackParameterTable::findEffectParameter ("NoSuchParameter"), nullptr);
}

TEST (RackParameterTable, ListsTheEffectParametersInTheSavedOrder)
{
    // The host's parameter order, which saved automation follows: type by type, each type's on
    // switch then its fields, the EQ's bands interleaved band by band. The tests' account of the
    // rack lists the fields in that order, the tail settings after them.
    const auto& effects = RackParameterTable::effects();
    const auto& fields = rackFields();
    // Equal totals also make the loop below safe to index: the effects can't outnumber the fields.
    ASSERT_EQ (effects.size() + RackParameterTable::tail().size(), fields.size());

    for (size_t i = 0; i < effects.size(); ++i)
        EXPECT_EQ (effects[i].id.toString(), fields[i].name) << "parameter " << i;
}

// Takes one field of each kind, a float, an integer and a switch, and expects each back as a
// double; the switch that is on reads as 1.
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

TEST (RackParameterTable, KnobsCarryThePanelsLabelUnitStepAndMiddle)
{
    // One or two knobs of every effect page. The skew is the factor a slider takes for that middle,
    // checked against the factors the panel's knobs are drawn with.
    struct Row { const char* id; const char* name; const char* unit; double low, high, step, defaultValue, middle, skew; };
    // Marks a knob without a middle. Such rows carry a skew of 0, which the loop takes to mean
    // that the knob must not be skewed.
    constexpr auto none = RackKnobDisplay::linear;
    const Row rows[] = {
        { "FilterCutoffHz",        "Cutoff",    " Hz",      20, 20000, 1,    3000,  1000,  0.2299 },
        { "FilterResonance",       "Reso",      "",         0.5, 8,    0.01, 2.91,  none,  0 },
        { "DistortionMix",         "Mix",       "%",        0, 1,      0.01, 0.99,  none,  0 },
        { "ChorusRate",            "Rate",      " Hz",      0.05, 10,  0.01, 1,     1,     0.2951 },
        { "DelayTimeMs",           "Time",      " ms",      10, 2000,  1,    250,   300,   0.3599 },
        { "ReverbSpringCount",     "Springs",   " Springs", 1, 3,      1,    2,     none,  0 },
        { "ReverbShimmerShift",    "Shift",     " st",      -12, 24,   1,    12,    none,  0 },
        { "EqBand3GainDb",         "Gain",      " dB",      -15, 15,   0.1,  0,     none,  0 },
        { "EqBand0Q",              "Q",         "",         0.3, 10,   0.01, 0.71,  none,  0 },
        { "CompressorAttackMs",    "Attack",    " ms",      0.1, 200,  0.1,  10,    10,    0.2306 },
        { "CompressorRatio",       "Ratio",     ":1",       1, 20,     0.1,  4,     none,  0 },
        { "TapeSatToneHz",         "Tone",      " Hz",      1000, 20000, 1,  12000, 5000,  0.4449 },
        { "PhaserCentreHz",        "Centre",    " Hz",      100, 8000, 1,    800,   800,   0.2860 },
        { "FlangerRate",           "Rate",      " Hz",      0.05, 5,   0.01, 0.25,  0.5,   0.2891 },
        { "FreqShiftHz",           "Shift",     " Hz",      -1000, 1000, 1,  0,     none,  0 },
        { "TremoloRate",           "Rate",      " Hz",      0.1, 20,   0.01, 9.6,   2,     0.2951 },
        { "LoFiRateHz",            "Rate",      " Hz",      700, 36000, 1,   4400,  4400,  0.3073 },
        { "AirEnhancerTrimDb",     "Trim",      " dB",      -12, 12,   0.1,  0,     none,  0 },
        { "BitCrushAmount",        "Bit Crush", "%",        0, 1,      0.01, 0,     none,  0 },
        { "FormantSemitones",      "Formant",   " st",      -12, 12,   0.1,  0,     none,  0 },
        { "NoiseStatic",           "Static",    "%",        0, 1,      0.01, 0,     none,  0 },
    };

    for (const auto& row : rows)
    {
        const auto* p = RackParameterTable::findEffectParameter (row.id);
        // Ends the test at an unknown id, because the pointer is dereferenced right below.
        ASSERT_NE (p, nullptr) << row.id;

        EXPECT_EQ (p->knob.name, row.name) << row.id;
        EXPECT_EQ (p->knob.unit, row.unit) << row.id;
        EXPECT_DOUBLE_EQ (p->low, row.low) << row.id;
        EXPECT_DOUBLE_EQ (p->high, row.high) << row.id;
        EXPECT_DOUBLE_EQ (p->knob.step, row.step) << row.id;
        // The tolerance is there for defaults such as 2.91, which differ slightly as float and as
        // double.
        EXPECT_NEAR (p->defaultValue(), row.defaultValue, 1e-6) << row.id << ": the double-click value";
        EXPECT_EQ (p->knob.isSkewed(), row.skew > 0) << row.id;

        if (row.skew > 0)
        {
            EXPECT_DOUBLE_EQ (p->knob.middle, row.middle) << row.id;
            // Solves proportion ^ skew = 0.5 for the skew, so that the middle value sits halfway
            // along the slider. For the cutoff the proportion is (1000 - 20) / (20000 - 20) =
            // 0.04905, and log 0.5 / log 0.04905 gives 0.2299.
            const auto skew = std::log (0.5) / std::log ((p->knob.middle - p->low) / (p->high - p->low));
            EXPECT_NEAR (skew, row.skew, 1e-4) << row.id;
        }
    }
}

TEST (RackParameterTable, EveryKnobHasANameARangeAndAStepAndNothingElseHasAKnob)
{
    int knobs = 0;

    for (const auto& p : RackParameterTable::effects())
    {
        if (p.knob.isEmpty())
            continue;

        ++knobs;
        const auto id = p.id.toString();
        EXPECT_TRUE (p.kind == RackEffectParameter::fraction || p.kind == RackEffectParameter::integer) << id;
        EXPECT_LT (p.low, p.high) << id;
        EXPECT_GT (p.knob.step, 0.0) << id;
        EXPECT_GE (p.defaultValue(), p.low) << id;
        EXPECT_LE (p.defaultValue(), p.high) << id;

        // The middle has to lie strictly inside the range. At the low end the skew formula would
        // take the logarithm of 0, and at the high end it would divide by log 1, which is 0.
        if (p.knob.isSkewed())
        {
            EXPECT_GT (p.knob.middle, p.low) << id;
            EXPECT_LT (p.knob.middle, p.high) << id;
        }
    }

    // The panel's knobs: filter 2, distortion 2, chorus 3, delay 3, reverb 14, compressor 6, tape 3,
    // phaser 5, flanger 4, the last eight effects 15, and the EQ's gain and Q for each of its bands.
    EXPECT_EQ (knobs, 57 + 2 * Model::EffectsRack::numEqBands);

    // Set with switches, graphs or the curve, or not shown on the panel at all.
    for (const auto* id : { "FilterMode", "DistortionType", "DelayLowCutHz", "ReverbHighCutHz", "ReverbType",
                            "EqBand0FreqHz", "EqLowBandSlope", "AirEnhancerLink", "CompressorEnabled" })
        EXPECT_TRUE (RackParameterTable::findEffectParameter (id)->knob.isEmpty()) << id;

    for (const auto& p : RackParameterTable::tail())
        EXPECT_TRUE (p.knob.isEmpty()) << p.id.toString();
}
