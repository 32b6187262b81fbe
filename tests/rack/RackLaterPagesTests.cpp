/*
 * Drives the rack panel through its own knobs and switches and then compares the stored rack, the
 * undo list and the controls on show with what a table row expects. A test loads a rack or starts
 * from the fixture's own one, sets a value with a synchronous notification, and reads the result
 * back through stored(), so nothing has to be waited for. Whole racks are compared with
 * sameSettings, which catches a setter that touches a second field as well as one that misses its
 * own. Where exact step names are checked, the undo history is cleared first, because the
 * fixture's section and undo list live on from row to row within a test. The last test is mainly
 * there to paint pages for a person to look at.
 */
#include "RackPagesTest.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "core/EffectRegistry.h"

#include <gtest/gtest.h>

#include <functional>

// The detail pages of the EQ, compressor, tape saturation, phaser, flanger and the frequency
// shifter through the noise generator: each knob's settings and texts, what each setter writes
// (the EQ's picked band, its end-band types and slopes, the linked air amounts), which controls
// each page shows, and a sheet of every page.

using Rack = Model::EffectsRack;

namespace
{
// This is NaN, the mark expectKnobs looks for with std::isnan before it demands a skew factor of
// exactly 1. It must never be tested with ==, since NaN equals nothing, not even itself.
constexpr double laterLinear = RackPagesTest::linear;

// A new rack whose row shows every type the panel offers (more than a user may pick, which a
// loaded state can hold), on the given page.
Rack everyPageShown (int selected = Model::effectFilter)
{
    Rack rack {};

    // A type that is not offerable stays out of the row, so the shown set follows the registry and
    // needs no change here when a type becomes offerable.
    for (int type = 0; type < Model::numEffectTypes; ++type)
        rack.ShownKeys[(size_t) type] = EffectRegistry::isOfferable (type);

    rack.SelectedEffectKey = selected;
    return rack;
}
}

// The rack is left untouched before the check, because expectKnobs compares the reset column
// twice: with the double-click value and with the value the knob shows now. A default changed in
// the model but not in the knob, or the other way round, fails here.
TEST_F (RackPagesTest, TheLaterPagesKnobsHaveTheirRangesStepsSkewsDefaultsAndTexts)
{
    // The number after the step is the value at half travel: the attack knob runs from 0.1 to 200
    // but shows 10 in the middle, within 10 * 1e-6. The texts are picked at the places where the
    // format changes: 9.9 keeps its decimal while 10 and 150.4 lose it, 999 stays in Hz while 1000
    // becomes "1.0 kHz", and -0.0 must read "+0.0 dB" with no minus. A final true marks the knobs
    // whose arc starts at zero.
    expectKnobs ({
        { "rackEqGainKnob", "Gain", -15, 15, 0.1, laterLinear, 0, { { 0, "+0.0 dB" }, { -6, "-6.0 dB" }, { 15, "+15.0 dB" }, { -0.0, "+0.0 dB" } }, true },
        { "rackEqQKnob", "Q", 0.3, 10, 0.01, laterLinear, 0.71, { { 0.71, "Q 0.71" }, { 10, "Q 10.00" } } },
        { "rackCompThresholdKnob", "Thresh", -60, 0, 0.1, laterLinear, -18, { { -18, "-18.0 dB" } } },
        { "rackCompRatioKnob", "Ratio", 1, 20, 0.1, laterLinear, 4, { { 4, "4.0:1" } } },
        { "rackCompAttackKnob", "Attack", 0.1, 200, 0.1, 10, 10, { { 10, "10 ms" }, { 9.9, "9.9 ms" }, { 150.4, "150 ms" } } },
        { "rackCompReleaseKnob", "Release", 10, 1000, 1, 150, 150, { { 150, "150 ms" } } },
        { "rackCompMakeupKnob", "Makeup", 0, 24, 0.1, laterLinear, 0, { { 0, "+0.0 dB" }, { 6.5, "+6.5 dB" } } },
        { "rackCompMixKnob", "Mix", 0, 1, 0.01, laterLinear, 1, { { 1, "100%" } } },
        { "rackTapeSatDriveKnob", "Drive", 0, 1, 0.01, laterLinear, 0.3, { { 0.3, "30%" } } },
        { "rackTapeSatToneKnob", "Tone", 1000, 20000, 1, 5000, 12000, { { 12000, "12.0 kHz" }, { 1000, "1.0 kHz" }, { 5000, "5.0 kHz" } } },
        { "rackTapeSatMixKnob", "Mix", 0, 1, 0.01, laterLinear, 0.3, { { 0.3, "30%" } } },
        { "rackPhaserRateKnob", "Rate", 0.05, 10, 0.01, 1, 0.4, { { 0.4, "0.40 Hz" }, { 1, "1.00 Hz" } } },
        { "rackPhaserDepthKnob", "Depth", 0, 1, 0.01, laterLinear, 0.6, { { 0.6, "60%" } } },
        { "rackPhaserCentreKnob", "Centre", 100, 8000, 1, 800, 800, { { 800, "800 Hz" }, { 999, "999 Hz" }, { 1000, "1.0 kHz" } } },
        { "rackPhaserFeedbackKnob", "Fdbk", 0, 0.9, 0.01, laterLinear, 0.3, { { 0.3, "30%" }, { 0.9, "90%" } } },
        { "rackPhaserMixKnob", "Mix", 0, 1, 0.01, laterLinear, 0.5, { { 0.5, "50%" } } },
        { "rackFlangerRateKnob", "Rate", 0.05, 5, 0.01, 0.5, 0.25, { { 0.25, "0.25 Hz" }, { 0.5, "0.50 Hz" } } },
        { "rackFlangerDepthKnob", "Depth", 0, 1, 0.01, laterLinear, 0.7, { { 0.7, "70%" } } },
        { "rackFlangerFeedbackKnob", "Fdbk", 0, 0.9, 0.01, laterLinear, 0.5, { { 0.5, "50%" }, { 0.9, "90%" } } },
        { "rackFlangerMixKnob", "Mix", 0, 1, 0.01, laterLinear, 0.5, { { 0.5, "50%" } } },
        { "rackFreqShiftAmountKnob", "Shift", -1000, 1000, 1, laterLinear, 0, { { 0, "+0 Hz" }, { -250, "-250 Hz" }, { 1000, "+1000 Hz" } }, true },
        { "rackFreqShiftMixKnob", "Mix", 0, 1, 0.01, laterLinear, 1, { { 1, "100%" } } },
        { "rackTremoloRateKnob", "Rate", 0.1, 20, 0.01, 2, 9.6, { { 9.6, "9.6 Hz" }, { 2, "2.0 Hz" } } },
        { "rackTremoloDepthKnob", "Depth", 0, 1, 0.01, laterLinear, 0.85, { { 0.85, "85%" } } },
        { "rackAutoPanRateKnob", "Rate", 0.1, 20, 0.01, 2, 1, { { 1, "1.0 Hz" } } },
        { "rackAutoPanDepthKnob", "Depth", 0, 1, 0.01, laterLinear, 0.34, { { 0.34, "34%" } } },
        { "rackLoFiRateKnob", "Rate", 700, 36000, 1, 4400, 4400, { { 700, "700 Hz" }, { 4400, "4.4 kHz" }, { 36000, "36.0 kHz" } } },
        { "rackAirMidKnob", "Mid", 0, 1, 0.01, laterLinear, 0, { { 0, "0%" } } },
        { "rackAirHighKnob", "High", 0, 1, 0.01, laterLinear, 0, { { 1, "100%" } } },
        { "rackAirTrimKnob", "Trim", -12, 12, 0.1, laterLinear, 0, { { 0, "+0.0 dB" }, { -3, "-3.0 dB" } }, true },
        { "rackBitCrushAmountKnob", "Bit Crush", 0, 1, 0.01, laterLinear, 0, { { 0.5, "50%" } } },
        { "rackFormantSemitonesKnob", "Formant", -12, 12, 0.1, laterLinear, 0, { { 0, "0.0 st" }, { 3, "+3.0 st" }, { -12, "-12.0 st" } }, true },
        { "rackNoiseWhiteKnob", "White", 0, 1, 0.01, laterLinear, 0, { { 0, "0%" } } },
        { "rackNoiseDustKnob", "Dust", 0, 1, 0.01, laterLinear, 0, { { 0, "0%" } } },
        { "rackNoiseStaticKnob", "Static", 0, 1, 0.01, laterLinear, 0, { { 0, "0%" } } },
    });
}

TEST_F (RackPagesTest, EachLaterKnobWritesItsOneFieldAsOneStep)
{
    struct Row { const char* id; float Rack::* field; double value; };
    // Each value must differ from what the knob already shows, because a slider set to its present
    // value sends no notification and no step would be made. The two air rows also rely on a new
    // rack having its link off: linked, setting Mid to 0.5 would move High too and the whole-rack
    // comparison would fail.
    const Row rows[] = {
        { "rackCompThresholdKnob", &Rack::CompressorThresholdDb, -30 },  { "rackCompRatioKnob", &Rack::CompressorRatio, 8 },
        { "rackCompAttackKnob", &Rack::CompressorAttackMs, 2.5 },        { "rackCompReleaseKnob", &Rack::CompressorReleaseMs, 400 },
        { "rackCompMakeupKnob", &Rack::CompressorMakeupDb, 6 },          { "rackCompMixKnob", &Rack::CompressorMix, 0.5 },
        { "rackTapeSatDriveKnob", &Rack::TapeSatDrive, 0.8 },            { "rackTapeSatToneKnob", &Rack::TapeSatToneHz, 3000 },
        { "rackTapeSatMixKnob", &Rack::TapeSatMix, 0.9 },                { "rackPhaserRateKnob", &Rack::PhaserRate, 2 },
        { "rackPhaserDepthKnob", &Rack::PhaserDepth, 0.1 },              { "rackPhaserCentreKnob", &Rack::PhaserCentreHz, 2000 },
        { "rackPhaserFeedbackKnob", &Rack::PhaserFeedback, 0.9 },        { "rackPhaserMixKnob", &Rack::PhaserMix, 1 },
        { "rackFlangerRateKnob", &Rack::FlangerRate, 1 },                { "rackFlangerDepthKnob", &Rack::FlangerDepth, 0.2 },
        { "rackFlangerFeedbackKnob", &Rack::FlangerFeedback, 0.1 },      { "rackFlangerMixKnob", &Rack::FlangerMix, 0 },
        { "rackFreqShiftAmountKnob", &Rack::FreqShiftHz, -250 },         { "rackFreqShiftMixKnob", &Rack::FreqShiftMix, 0.4 },
        { "rackTremoloRateKnob", &Rack::TremoloRate, 4 },                { "rackTremoloDepthKnob", &Rack::TremoloDepth, 0.5 },
        { "rackAutoPanRateKnob", &Rack::AutoPanRate, 3 },                { "rackAutoPanDepthKnob", &Rack::AutoPanDepth, 1 },
        { "rackLoFiRateKnob", &Rack::LoFiRateHz, 8000 },                 { "rackAirMidKnob", &Rack::AirEnhancerMidAmount, 0.5 },
        { "rackAirHighKnob", &Rack::AirEnhancerHighAmount, 0.5 },        { "rackAirTrimKnob", &Rack::AirEnhancerTrimDb, -3 },
        { "rackBitCrushAmountKnob", &Rack::BitCrushAmount, 0.6 },        { "rackFormantSemitonesKnob", &Rack::FormantSemitones, 3 },
        { "rackNoiseWhiteKnob", &Rack::NoiseWhite, 0.2 },                { "rackNoiseDustKnob", &Rack::NoiseDust, 0.3 },
        { "rackNoiseStaticKnob", &Rack::NoiseStatic, 0.4 },
    };

    for (const auto& row : rows)
    {
        // The rack is not reset between rows, so the copy is taken afresh just before the edit and
        // holds the edits of the earlier rows. What then differs can only come from this one knob.
        auto expected = stored();
        const auto steps = undoSteps().size();
        knob (row.id).slider->setValue (row.value, juce::sendNotificationSync);

        // The slider works in doubles and snaps to its step, so its result may be off in the last
        // digits; rounding both sides to float lets the exact comparison below hold. The revision
        // may move on with the edit, as sameSettings leaves it out.
        expected.*(row.field) = (float) row.value;
        EXPECT_TRUE (EffectsRackEdits::sameSettings (stored(), expected)) << row.id;
        // Exactly one more step, even though the edit before it carried the same name: edits of
        // different knobs must not merge into one.
        EXPECT_EQ (undoSteps().size(), steps + 1) << row.id;
        EXPECT_EQ (rig.undo.getUndoDescription(), "Edit Effect") << row.id;
    }
}

TEST_F (RackPagesTest, TheEqSettersWriteThePickedBandAndTheEndBandsTypesAndSlopes)
{
    struct Row
    {
        const char* name;
        std::function<void (Rack&)> before;   // from a new rack
        int band;
        const char* control;                  // a switch to click, or a knob to set
        // Ignored when the control is a switch; those rows put 0 here.
        double knobValue;
        std::function<void (Rack&)> expected; // applied to the rack before
        const char* step;
    };

    const auto none = [] (Rack&) {};
    // The rows pin down when a change of type also moves the band. Only a cut still at its
    // starting frequency, turned into a shelf or bell, is moved: the low band to 120 Hz, the high
    // band to 8000 Hz, with the gain set to 0, so the 4 dB given beforehand is lost. A cut moved
    // to 80 Hz keeps both its 80 Hz and its 3 dB. A shelf turned into a bell keeps its place even
    // at 20 Hz, and a change to Cut alters the type alone.
    const Row rows[] = {
        { "Q edits band 0's Q", none, 0, "rackEqQKnob", 2.5, [] (Rack& r) { r.EqBand0Q = 2.5f; }, "Edit Effect" },
        { "24 sets the low slope", none, 0, "rackEqSlope24Button", 0, [] (Rack& r) { r.EqLowBandSlope = 1; }, "EQ Slope" },
        { "a parked low cut becomes a heard shelf", [] (Rack& r) { r.EqBand0GainDb = 4.0f; }, 0, "rackEqLowShelfButton", 0,
          [] (Rack& r) { r.EqBand0FreqHz = 120.0f; r.EqBand0GainDb = 0.0f; r.EqLowBandType = 1; }, "EQ Low Band" },
        { "a moved low cut keeps its place", [] (Rack& r) { r.EqBand0FreqHz = 80.0f; r.EqBand0GainDb = 3.0f; }, 0, "rackEqLowBellButton", 0,
          [] (Rack& r) { r.EqLowBandType = 2; }, "EQ Low Band" },
        { "a parked high cut becomes a heard bell", [] (Rack& r) { r.EqBand7GainDb = -2.0f; }, 7, "rackEqHighBellButton", 0,
          [] (Rack& r) { r.EqBand7FreqHz = 8000.0f; r.EqBand7GainDb = 0.0f; r.EqHighBandType = 2; }, "EQ High Band" },
        { "a low shelf at 20 Hz only changes type", [] (Rack& r) { r.EqLowBandType = 1; }, 0, "rackEqLowBellButton", 0,
          [] (Rack& r) { r.EqLowBandType = 2; }, "EQ Low Band" },
        { "Cut never moves a band", [] (Rack& r) { r.EqHighBandType = 1; r.EqBand7FreqHz = 9000.0f; r.EqBand7GainDb = 5.0f; }, 7,
          "rackEqHighCutButton", 0, [] (Rack& r) { r.EqHighBandType = 0; }, "EQ High Band" },
        { "band 3's gain", none, 3, "rackEqGainKnob", -6, [] (Rack& r) { r.EqBand3GainDb = -6.0f; }, "Edit Effect" },
        { "band 3's Q", none, 3, "rackEqQKnob", 4, [] (Rack& r) { r.EqBand3Q = 4.0f; }, "Edit Effect" },
        { "24 on a high cut sets the high slope", none, 7, "rackEqSlope24Button", 0, [] (Rack& r) { r.EqHighBandSlope = 1; }, "EQ Slope" },
        { "12 on a low cut at 24", [] (Rack& r) { r.EqLowBandSlope = 1; }, 0, "rackEqSlope12Button", 0,
          [] (Rack& r) { r.EqLowBandSlope = 0; }, "EQ Slope" },
    };

    for (const auto& row : rows)
    {
        auto rack = everyPageShown (Model::effectEq);
        row.before (rack);
        load (rack);
        // Cleared after the load and before the band is picked, so the single step expected at the
        // end also shows that picking a band is no undoable edit.
        rig.undo.clearUndoHistory();
        section.selectEqBand (row.band);

        // Taken after the load and the pick, so the row's lambda has to describe only what the
        // control itself changes.
        auto expected = stored();
        row.expected (expected);

        // find gives null when the id does not belong to a knob, and that is what sends the switch
        // rows to the other branch; the table needs no column for the kind of control.
        if (auto* k = find<TavikRotaryKnob> (row.control))
        {
            k->slider->setValue (row.knobValue, juce::sendNotificationSync);
        }
        else
        {
            // A click is only a fair test on a control the user could reach. The slope switches
            // show for a cut only, so a slope row must leave its picked end band as a cut.
            ASSERT_TRUE (button (row.control).isVisible()) << row.name;
            ViewEvents::click (button (row.control), { 5.0f, 5.0f });
        }

        EXPECT_TRUE (EffectsRackEdits::sameSettings (stored(), expected)) << row.name;
        // Compares the whole list, so a setter that moves frequency, gain and type together must
        // still record them as one step under this name.
        EXPECT_EQ (undoSteps(), juce::StringArray (row.step)) << row.name;
    }
}

TEST_F (RackPagesTest, TheEqPageFollowsThePickedBand)
{
    struct Row
    {
        int band, lowType, highType;
        std::vector<juce::String> ids;
        bool gainDimmed;
        const char* lit;
    };

    // Types are 0 for cut, 1 for shelf and 2 for bell. Only the picked band's own type counts:
    // with band 7 picked, a low bell beside a high cut still gives the slope switches and a dimmed
    // gain. A middle band has no type or slope switches, so its row has nothing lit.
    const Row rows[] = {
        { 3, 0, 0, { "rackEqGainKnob", "rackEqQKnob" }, false, nullptr },
        { 0, 1, 0, { "rackEqGainKnob", "rackEqQKnob", "rackEqLowCutButton", "rackEqLowShelfButton", "rackEqLowBellButton" }, false,
          "rackEqLowShelfButton" },
        { 0, 0, 0, { "rackEqGainKnob", "rackEqQKnob", "rackEqLowCutButton", "rackEqLowShelfButton", "rackEqLowBellButton",
                     "rackEqSlope12Button", "rackEqSlope24Button" }, true, "rackEqLowCutButton" },
        { 7, 0, 2, { "rackEqGainKnob", "rackEqQKnob", "rackEqHighCutButton", "rackEqHighShelfButton", "rackEqHighBellButton" }, false,
          "rackEqHighBellButton" },
        { 7, 2, 0, { "rackEqGainKnob", "rackEqQKnob", "rackEqHighCutButton", "rackEqHighShelfButton", "rackEqHighBellButton",
                     "rackEqSlope12Button", "rackEqSlope24Button" }, true, "rackEqSlope12Button" },
    };

    for (const auto& row : rows)
    {
        auto rack = everyPageShown (Model::effectEq);
        rack.EqLowBandType = row.lowType;
        rack.EqHighBandType = row.highType;
        // The band's fields are reached through arrays of member pointers indexed by band. Both
        // values differ from a new rack's 0 dB and Q 0.71, so a knob still showing another band's
        // values would be caught.
        rack.*(Rack::eqBandGainDb[(size_t) row.band]) = -4.5f;
        rack.*(Rack::eqBandQ[(size_t) row.band]) = 3.25f;
        load (rack);
        section.selectEqBand (row.band);

        auto shown = visibleControlIds();
        auto expected = row.ids;
        expected.push_back ("rackDetailEnable");
        // The ids come back in the order of the section's children, which is no part of what is
        // tested, so both lists are sorted before they are compared.
        std::sort (shown.begin(), shown.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (shown, expected) << "band " << row.band;

        auto& gain = knob ("rackEqGainKnob");
        EXPECT_EQ (gain.dimmed, row.gainDimmed) << "band " << row.band;
        bool takesClicks = false, childrenTakeClicks = false;
        // Dimming has to be more than a look: the slider must also stop taking the mouse. The
        // value is still checked for the dimmed rows, since a cut keeps its stored gain on show.
        gain.slider->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        EXPECT_EQ (takesClicks, ! row.gainDimmed) << "band " << row.band;
        EXPECT_DOUBLE_EQ (gain.slider->getValue(), -4.5) << "band " << row.band;
        EXPECT_NEAR (knob ("rackEqQKnob").slider->getValue(), 3.25, 1e-6) << "band " << row.band;

        if (row.lit != nullptr)
        {
            EXPECT_TRUE (button (row.lit).getToggleState()) << row.lit;
        }
    }

    // The picked band outlives a change of effect and of track.
    show (Model::effectReverb);
    // The last row left band 7 picked, which is the number expected below. The page is written
    // straight into the session, so poll() is needed for the section to notice the change.
    rig.session->activePage = 2;
    section.poll();
    EXPECT_EQ (section.getSelectedEqBand(), 7);
}

TEST_F (RackPagesTest, TheAirAmountsMoveTogetherWhileLinked)
{
    struct Row { const char* name; bool link; float mid, high; const char* id; double value; float midAfter, highAfter; };
    // A linked edit moves the partner by the same amount and then holds it within 0 to 1. Mid from
    // 0.2 to 0.5 is +0.3, so High would go from 0.9 to 1.2 and stops at 1. Mid from 0.5 to 0.2 is
    // -0.3, so High would go from 0.1 to -0.2 and stops at 0. From High, 0.4 to 0.6 lifts Mid from
    // 0.3 to 0.5.
    const Row rows[] = {
        { "unlinked", false, 0.2f, 0.9f, "rackAirMidKnob", 0.5, 0.5f, 0.9f },
        { "linked, the partner clamps at 1", true, 0.2f, 0.9f, "rackAirMidKnob", 0.5, 0.5f, 1.0f },
        { "linked, never below 0", true, 0.5f, 0.1f, "rackAirMidKnob", 0.2, 0.2f, 0.0f },
        { "linked from High", true, 0.3f, 0.4f, "rackAirHighKnob", 0.6, 0.5f, 0.6f },
    };

    for (const auto& row : rows)
    {
        Rack rack {};
        rack.AirEnhancerLink = row.link;
        rack.AirEnhancerMidAmount = row.mid;
        rack.AirEnhancerHighAmount = row.high;
        load (rack);

        knob (row.id).slider->setValue (row.value, juce::sendNotificationSync);
        // Compared with a tolerance because the partner's value comes from adding and subtracting
        // fractions that floats cannot hold exactly.
        EXPECT_NEAR (stored().AirEnhancerMidAmount, row.midAfter, 1e-5f) << row.name;
        EXPECT_NEAR (stored().AirEnhancerHighAmount, row.highAfter, 1e-5f) << row.name;
    }

    // The link remembers no gap a clamp closed: back to 0.2 gives 0.7, not 0.9.
    Rack rack {};
    rack.AirEnhancerLink = true;
    rack.AirEnhancerMidAmount = 0.2f;
    rack.AirEnhancerHighAmount = 0.9f;
    load (rack);
    // The first edit leaves 0.5 and 1.0, so the gap has shrunk from 0.7 to 0.5; the second takes
    // 0.3 off both.
    knob ("rackAirMidKnob").slider->setValue (0.5, juce::sendNotificationSync);
    knob ("rackAirMidKnob").slider->setValue (0.2, juce::sendNotificationSync);
    EXPECT_NEAR (stored().AirEnhancerHighAmount, 0.7f, 1e-5f);

    // The Link switch turns the flag over, twice back, each click a step. (Its page never shows,
    // so its click handler stands in for the pointer.)
    rig.undo.clearUndoHistory();
    auto& link = button ("rackAirLinkButton");
    EXPECT_TRUE (link.getToggleState());
    // Calling the handler directly does not flip the button's own toggle state first, as a click
    // on a toggling button would, so the handler itself has to turn the stored flag over.
    link.onClick();
    EXPECT_FALSE (stored().AirEnhancerLink);
    link.onClick();
    EXPECT_TRUE (stored().AirEnhancerLink);
    // Two entries with the same name: a second click adds a step and does not cancel or join the
    // first.
    EXPECT_EQ (undoSteps(), juce::StringArray ("Link Air Amounts", "Link Air Amounts"));
}

TEST_F (RackPagesTest, EachLaterPageShowsItsControlsInTheirColumns)
{
    struct Row { int effect; std::vector<juce::String> ids; };
    // The ids stand in column order from left to right. The position check below uses that order,
    // so only the copy made for the visibility check may be sorted.
    const Row rows[] = {
        { Model::effectCompressor, { "rackCompThresholdKnob", "rackCompRatioKnob", "rackCompAttackKnob", "rackCompReleaseKnob",
                                     "rackCompMakeupKnob", "rackCompMixKnob" } },
        { Model::effectTapeSat, { "rackTapeSatDriveKnob", "rackTapeSatToneKnob", "rackTapeSatMixKnob" } },
        { Model::effectPhaser, { "rackPhaserRateKnob", "rackPhaserDepthKnob", "rackPhaserCentreKnob", "rackPhaserFeedbackKnob",
                                 "rackPhaserMixKnob" } },
        { Model::effectFlanger, { "rackFlangerRateKnob", "rackFlangerDepthKnob", "rackFlangerFeedbackKnob", "rackFlangerMixKnob" } },
        { Model::effectFreqShift, { "rackFreqShiftAmountKnob", "rackFreqShiftMixKnob" } },
        { Model::effectTremolo, { "rackTremoloRateKnob", "rackTremoloDepthKnob" } },
        { Model::effectAutoPan, { "rackAutoPanRateKnob", "rackAutoPanDepthKnob" } },
        { Model::effectLoFi, { "rackLoFiRateKnob" } },
        { Model::effectBitCrush, { "rackBitCrushAmountKnob" } },
    };

    load (everyPageShown());

    for (const auto& row : rows)
    {
        show (row.effect);
        auto shown = visibleControlIds();
        auto expected = row.ids;
        expected.push_back ("rackDetailEnable");
        std::sort (shown.begin(), shown.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (shown, expected) << EffectRegistry::getName (row.effect);

        // Columns are 96 apart and knobs 72 wide, which leaves a gap of 24. The compressor's sixth
        // knob, in column 5, starts at 16 + 480 = 496 and ends at 568.
        for (size_t column = 0; column < row.ids.size(); ++column)
            EXPECT_EQ (knob (row.ids[column]).getBounds(), juce::Rectangle<int> (16 + 96 * (int) column, 86, 72, 102)) << row.ids[column];
    }

    // The hidden types' controls exist and follow the rack, but no page shows them.
    for (int type : { (int) Model::effectAir, (int) Model::effectFormant, (int) Model::effectNoise })
    {
        // Guards the premise of this block: should one of these types become offerable, the test
        // stops here, and its page belongs in the table above.
        ASSERT_FALSE (EffectRegistry::isOfferable (type));
        show (type);
        for (const auto& id : visibleControlIds())
            EXPECT_FALSE (id.startsWith ("rackAir") || id.startsWith ("rackFormant") || id.startsWith ("rackNoise")) << id;
    }

    // Loading must refresh knobs that are not on show too, otherwise a page could open with stale
    // values.
    auto rack = stored();
    rack.NoiseDust = 0.45f;
    load (rack);
    EXPECT_NEAR (knob ("rackNoiseDustKnob").slider->getValue(), 0.45, 1e-6);
    // None of these three switches is on the present page, yet their bounds are set: the layout
    // places controls whether or not they are visible.
    EXPECT_EQ (button ("rackAirLinkButton").getBounds(), juce::Rectangle<int> (312, 111, 60, 22));
    EXPECT_EQ (button ("rackEqSlope24Button").getBounds(), juce::Rectangle<int> (256, 111, 40, 22));
    EXPECT_EQ (button ("rackEqLowBellButton").getBounds(), juce::Rectangle<int> (348, 52, 54, 22));
}

TEST_F (RackPagesTest, ReviewSheetOfEveryPageAtOneHundredAndTwoHundredPercent)
{
    ReviewSheet sheet ("rack-pages", juce::Colour (0xff141312));
    const juce::File folder = getReviewFolder();
    auto rack = everyPageShown();
    rack.CompressorEnabled = true;

    // The response graphs with something to show: a low shelf, a dip and a lift, a steep high
    // cut; cuts moved in from both ends.
    rack.EqLowBandType = 1;
    rack.EqBand0FreqHz = 120.0f;
    rack.EqBand0GainDb = 4.0f;
    rack.EqBand3GainDb = -4.5f;
    rack.EqBand3Q = 1.5f;
    rack.EqBand5GainDb = 3.0f;
    rack.EqBand7FreqHz = 12000.0f;
    rack.EqHighBandSlope = 1;
    rack.DelayLowCutHz = 200.0f;
    rack.DelayHighCutHz = 6000.0f;
    rack.ReverbLowCutHz = 400.0f;
    rack.ReverbHighCutHz = 10000.0f;
    load (rack);
    // Picks the band with the dip, so the EQ page is painted with its gain of -4.5 dB and its Q of
    // 1.5 on the knobs.
    section.selectEqBand (3);
    int pages = 0;

    // Two seconds of drum hits for the compressor's graph: each loud, squashed, then decaying.
    auto& ring = rig.status->compressorMeterRings.tracks[0];
    // Writing goes on from the ring's present index; put returns the index for the next point,
    // which must be carried through the loop and handed to publish at the end.
    auto index = ring.writtenIndex();

    // 400 points over two seconds make 200 a second, and a hit every 50 points gives eight hits, a
    // quarter of a second apart.
    for (int k = 0; k < 400; ++k)
    {
        const auto sinceHit = (float) (k % 50);
        const auto level = -4.0f - sinceHit * 0.9f;
        // The reduction fits a new rack's threshold of -18 dB and ratio of 4:1, where three
        // quarters of what lies above the threshold is taken off. At the hit the level is -4, so
        // (-4 + 18) * -0.75 gives -10.5 dB. From the sixteenth point after it the level is below
        // -18 and the product turns positive, which jmin holds at 0.
        index = ring.put (index, level, juce::jmin (0.0f, (level + 18.0f) * -0.75f));
    }

    ring.publish (index);

    for (int type = 0; type < Model::numEffectTypes; ++type)
    {
        if (! EffectRegistry::isOfferable (type))
            continue;

        show (type);
        // Polled after the page is chosen and before it is painted, so that the graph can take in
        // the published points in time for the picture.
        section.getActivityGraph().poll();
        // Stops the test if the page did not change, since the pictures below would then carry the
        // wrong effect's name.
        ASSERT_EQ (section.getRackCopy().SelectedEffectKey, type);
        const auto name = EffectRegistry::getName (type);
        sheet.add (name, section);
        ++pages;

        // The order matters: the filter keeps only small letters and spaces, so hyphens put in
        // before it would be stripped out again. A name like "A B/C" becomes "a-bc".
        const auto file = name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '-');
        // The file name casts the scale to int before multiplying by 100, giving 100 and 200. Only
        // whole scales keep distinct names: 1.5 would also come out as 100 and overwrite the first
        // picture.
        for (float scale : { 1.0f, 2.0f })
            EXPECT_TRUE (writePng (paintView (section, scale, juce::Colour (0xff141312)),
                                   folder.getChildFile ("rack-page-" + file + "@" + juce::String ((int) scale * 100) + ".png")));
    }

    // A fixed count, so a type that starts or stops being offered fails here until the number is
    // changed on purpose; it also catches a loop that skipped pages unnoticed.
    EXPECT_EQ (pages, 15);   // the air enhancer, formant shifter and noise are never offered
    EXPECT_TRUE (sheet.write().existsAsFile());
}
