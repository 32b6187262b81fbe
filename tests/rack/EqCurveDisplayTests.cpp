/*
 * Tests the EQ page's response curve, from the pure calculation of its levels to mouse gestures on
 * its handles. The expected levels come from the framework's own biquads, multiplied together and
 * put in dB, so the display's formulas are checked against a second source. For the gestures,
 * showEq() loads a prepared rack and empties the undo history; the handle's position is then read
 * from the curve and used for the press. A drag ends in the stored rack, the knobs, the hint and
 * the curve's own inputs, and the tests compare these with one another.
 */
#include "RackPagesTest.h"

#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// The EQ's curve: its levels against the framework's biquad magnitudes, where its handles sit,
// picking a band for the knobs, a drag as one live edit, the double-click reset and repainting
// only for changed inputs.

using Rack = Model::EffectsRack;

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// The graph's axes as a producer reads them, 380 x 150: 20 Hz .. 20 kHz and +18 .. -18 dB.
float xAt (double hz)  { return (float) (1.0 + 378.0 * std::log (hz / 20.0) / std::log (1000.0)); }
// The frame leaves one pixel on each side: +18 dB is y = 1, 0 dB is 75 and -18 dB is 149.
float yAt (double db)  { return (float) (1.0 + 148.0 * (1.0 - (db + 18.0) / 36.0)); }

// The framework's bells and shelves take a linear gain factor, not dB: +6 dB is about 1.995.
float gainFactor (double db) { return (float) std::pow (10.0, db / 20.0); }

// Each showEq() starts from a new rack and an empty undo history, so rows of a table do not affect
// each other. It returns the panel's one curve, which means that a reference from an earlier call
// shows the newly loaded rack.
class EqCurveTest : public RackPagesTest
{
public:
    // Track 0's rack as a new one, on the EQ page, changed by `change`.
    EqCurveDisplay& showEq (const std::function<void (Rack&)>& change = {})
    {
        Rack rack {};
        // A new rack does not show the EQ, and the panel replaces a selection that is not visible,
        // so both this flag and the selection are needed to reach the page.
        rack.ShownKeys[Model::effectEq] = true;
        rack.SelectedEffectKey = Model::effectEq;

        // An empty std::function throws when called, and the default argument is one.
        if (change)
            change (rack);

        load (rack);
        // Must come after the load, so that undoSteps() holds only what the test itself does.
        rig.undo.clearUndoHistory();
        return section.getEqCurve();
    }
};
}

TEST_F (EqCurveTest, TheCurveIsTheProductOfTheBandsMagnitudesOnTheGrid)
{
    // squared stands for the same filter run twice in a row, which is how a 24 dB per octave cut
    // is expected to sound.
    struct Section { Coefficients::Ptr coefficients; bool squared = false; };
    struct Row
    {
        const char* name;
        std::function<void (Rack&)> change;
        double rate;
        std::vector<Section> sections;   // the same bands, built here
    };

    // An end band is a cut unless its type is 1, a shelf, or 2, a bell. A cut parked at 20 Hz or
    // 20 kHz must be left out altogether: a high-pass at 20 Hz would already pull the curve down
    // by about 3 dB there. A band's frequency is held to 0.49 of the rate, so 20 kHz at a rate of
    // 32000 becomes 15680 Hz, while at 44100 that limit, 21609 Hz, is out of reach.
    const Row rows[] = {
        { "a new rack is flat: its end cuts are parked", [] (Rack&) {}, 44100.0, {} },
        { "a bell", [] (Rack& r) { r.EqBand3GainDb = 6.0f; r.EqBand3Q = 2.0f; }, 44100.0,
          { { Coefficients::makePeakFilter (44100.0, 600.0f, 2.0f, gainFactor (6.0)) } } },
        { "a low cut at 12 dB per octave", [] (Rack& r) { r.EqBand0FreqHz = 80.0f; }, 48000.0,
          { { Coefficients::makeHighPass (48000.0, 80.0f, 0.71f) } } },
        { "a low cut at 24 dB per octave", [] (Rack& r) { r.EqBand0FreqHz = 80.0f; r.EqLowBandSlope = 1; }, 48000.0,
          { { Coefficients::makeHighPass (48000.0, 80.0f, 0.71f), true } } },
        { "a high cut at 24 dB per octave", [] (Rack& r) { r.EqBand7FreqHz = 6000.0f; r.EqHighBandSlope = 1; }, 44100.0,
          { { Coefficients::makeLowPass (44100.0, 6000.0f, 0.71f), true } } },
        { "two shelves", [] (Rack& r) { r.EqLowBandType = 1; r.EqBand0FreqHz = 120.0f; r.EqBand0GainDb = 4.0f;
                                        r.EqHighBandType = 1; r.EqBand7FreqHz = 8000.0f; r.EqBand7GainDb = -3.0f; }, 44100.0,
          { { Coefficients::makeLowShelf (44100.0, 120.0f, 0.71f, gainFactor (4.0)) },
            { Coefficients::makeHighShelf (44100.0, 8000.0f, 0.71f, gainFactor (-3.0)) } } },
        { "a shelf parked at 20 Hz still sounds", [] (Rack& r) { r.EqLowBandType = 1; r.EqBand0GainDb = 6.0f; }, 44100.0,
          { { Coefficients::makeLowShelf (44100.0, 20.0f, 0.71f, gainFactor (6.0)) } } },
        { "bells at both ends and between", [] (Rack& r) { r.EqLowBandType = 2; r.EqBand0FreqHz = 60.0f; r.EqBand0GainDb = -5.0f;
                                                            r.EqHighBandType = 2; r.EqBand7FreqHz = 12000.0f; r.EqBand7GainDb = 3.0f;
                                                            r.EqBand5GainDb = 2.5f; r.EqBand5Q = 4.0f; }, 44100.0,
          { { Coefficients::makePeakFilter (44100.0, 60.0f, 0.71f, gainFactor (-5.0)) },
            { Coefficients::makePeakFilter (44100.0, 2500.0f, 4.0f, gainFactor (2.5)) },
            { Coefficients::makePeakFilter (44100.0, 12000.0f, 0.71f, gainFactor (3.0)) } } },
        { "at 32 kHz a band at 20 kHz is heard at 15680 Hz", [] (Rack& r) { r.EqBand6FreqHz = 20000.0f; r.EqBand6GainDb = 3.0f; }, 32000.0,
          { { Coefficients::makePeakFilter (32000.0, 15680.0f, 0.71f, gainFactor (3.0)) } } },
        { "no rate yet reads 44100", [] (Rack& r) { r.EqBand2GainDb = -4.0f; }, 0.0,
          { { Coefficients::makePeakFilter (44100.0, 300.0f, 0.71f, gainFactor (-4.0)) } } },
    };

    for (const auto& row : rows)
    {
        Rack rack {};
        row.change (rack);
        const auto levels = EqCurveDisplay::levels (EqCurveDisplay::Inputs::of (rack, 0, row.rate));
        // The expected magnitudes need the same fallback as the display, since a rate of 0 cannot
        // be used to place a frequency.
        const auto rate = row.rate > 0.0 ? row.rate : 44100.0;

        for (int j : { 0, 10, 17, 40, 64, 80, 100, 115, 127 })
        {
            const auto hz = ResponseGraphs::gridFrequency (j);
            // With no sections the product stays 1, which is 0 dB: the flat curve of a new rack.
            double product = 1.0;

            for (const auto& s : row.sections)
            {
                const auto m = s.coefficients->getMagnitudeForFrequency (hz, rate);
                // Squaring a magnitude doubles its dB value: -3 dB becomes -6 dB.
                product *= s.squared ? m * m : m;
            }

            // Levels stop at -18 dB, the bottom of the graph. At 20 Hz, two octaves below an 80 Hz
            // corner, a 12 dB cut is near -24 dB and so reads -18.
            EXPECT_NEAR (levels[(size_t) j], juce::jmax (20.0 * std::log10 (product), -18.0), 1e-3) << row.name << " at " << hz << " Hz";
        }
    }

    // A 24 dB cut falls twice as steeply as a 12 dB one (about 51 Hz, above the floor).
    Rack gentle {};
    gentle.EqBand0FreqHz = 80.0f;
    auto steep = gentle;
    steep.EqLowBandSlope = 1;
    const auto gentleLevel = EqCurveDisplay::levels (EqCurveDisplay::Inputs::of (gentle, 0, 48000.0))[17];
    // Shows that the cut is really at work here; with both levels at 0 the doubling below would
    // hold for nothing.
    EXPECT_LT (gentleLevel, -3.0f);
    // Grid point 17 is chosen to clear the floor: the gentle cut is at roughly -8.5 dB there, so
    // the steep one comes to about -17, just above -18.
    EXPECT_NEAR (EqCurveDisplay::levels (EqCurveDisplay::Inputs::of (steep, 0, 48000.0))[17], 2.0f * gentleLevel, 1e-3f);
}

TEST_F (EqCurveTest, HandlesSitOnTheirGainsOrOnTheCurveAndStayInsideTheFrame)
{
    auto& curve = showEq ([] (Rack& r) { r.EqBand3GainDb = 6.0f; r.EqBand0FreqHz = 80.0f; r.EqLowBandSlope = 1; });
    EXPECT_TRUE (curve.isVisible());
    EXPECT_EQ (curve.getBounds(), juce::Rectangle<int> (1032 - 396, 76, 380, 150));

    // The parked high cut sits 4 pixels inside the right edge, on the flat curve.
    EXPECT_FLOAT_EQ (curve.handlePosition (7).x, 374.0f);
    EXPECT_NEAR (curve.handlePosition (7).y, yAt (0.0), 0.01);

    const auto band3 = curve.handlePosition (3);
    // Band 3 rests at 600 Hz, close to the middle of the logarithmic axis, at about x = 187.
    EXPECT_NEAR (band3.x, xAt (600.0), 1e-3);
    // A bell's handle shows its own gain, not the height of the summed curve, so other bands do
    // not shift it.
    EXPECT_NEAR (band3.y, yAt (6.0), 1e-3);

    // A cut's handle rides on the single section's response at its corner, however steep the cut.
    const auto atCorner = Coefficients::makeHighPass (44100.0, 80.0f, 0.71f)->getMagnitudeForFrequency (80.0, 44100.0)
                        * Coefficients::makePeakFilter (44100.0, 600.0f, 0.71f, gainFactor (6.0))->getMagnitudeForFrequency (80.0, 44100.0);
    // The cut is about 3 dB down at its corner, near y = 87. Using the squared response of the 24
    // dB slope would put the handle about 3 dB lower. Band 3's small share at 80 Hz is multiplied
    // in, because the handle rides on the whole curve.
    EXPECT_NEAR (curve.handlePosition (0).y, yAt (20.0 * std::log10 (atCorner)), 1e-3);
    EXPECT_NEAR (curve.handlePosition (0).x, xAt (80.0), 1e-3);

    // A low cut parked at 20 Hz keeps its handle 6 pixels inside the left edge.
    showEq();
    // Left unheld, 20 Hz would be at x = 1, with half of the handle cut off by the edge.
    EXPECT_FLOAT_EQ (curve.handlePosition (0).x, 6.0f);
}

TEST_F (EqCurveTest, APressPicksTheNearestBandForTheKnobsAndChangesNothing)
{
    auto& curve = showEq ([] (Rack& r)
    {
        // Gives each band its own Q, from 1 to 8, so the knob's value tells which band it is
        // showing.
        for (size_t band = 0; band < 8; ++band)
            r.*(Rack::eqBandQ[band]) = 1.0f + (float) band;
    });

    // Every band can be picked, and the knobs then edit that band.
    for (int band = 0; band < 8; ++band)
    {
        // The position is asked for again in each round, since the edits at the end of the
        // previous round may have moved handles.
        ViewEvents::click (curve, curve.handlePosition (band));
        EXPECT_EQ (section.getSelectedEqBand(), band);
        EXPECT_EQ (curve.getInputs().selectedBand, band);
        EXPECT_NEAR (knob ("rackEqQKnob").slider->getValue(), 1.0 + band, 1e-6) << band;
        EXPECT_EQ (section.getEqBandLabel(), band == 0 ? "LOW BAND" : band == 7 ? "HIGH BAND" : "BAND " + juce::String (band + 1));

        // Sent synchronously, so the edit has reached the rack before the next line reads it. None
        // of the bands starts at 0.5.
        knob ("rackEqQKnob").slider->setValue (0.5, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (stored().*(Rack::eqBandQ[(size_t) band]), 0.5f) << band;

        // The end bands are cuts in this rack, and a cut has no use for a gain.
        if (band > 0 && band < 7)
        {
            knob ("rackEqGainKnob").slider->setValue (-2.0, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (stored().*(Rack::eqBandGainDb[(size_t) band]), -2.0f) << band;
        }
    }

    // A press far from every handle still picks the nearest; a press alone edits nothing.
    showEq();
    const auto fresh = stored();
    ViewEvents::click (curve, { 250.0f, 140.0f });
    // Band 5 rests at 2500 Hz, about x = 265, so it is some 15 pixels away sideways and 65 above
    // the press. The loop left band 7 picked, so the press must have changed it.
    EXPECT_EQ (section.getSelectedEqBand(), 5);
    EXPECT_TRUE (EffectsRackEdits::sameSettings (stored(), fresh));
    // Equal settings alone would not reveal a needless store of the same rack; the revision does.
    EXPECT_EQ (stored().revision, fresh.revision);
    EXPECT_TRUE (undoSteps().isEmpty());
}

TEST_F (EqCurveTest, ADragMovesTheBandLiveWithinItsRangeAndIsOneStep)
{
    // All of these lie outside the 380 x 150 graph, so a drag there has to stop at the band's own
    // limits.
    constexpr float farLeft = -50.0f, farRight = 500.0f, aboveTop = -20.0f, belowBottom = 200.0f;

    struct Row
    {
        const char* name;
        std::function<void (Rack&)> change;
        int band;
        juce::Point<float> to;
        float hz, db;          // the band's frequency and gain after the drag
        const char* hint;
    };

    // Each bell has its own frequency range: band 3 stops at 420 and 850 Hz. The low cut ends at 1
    // kHz and the high cut begins there. Gains stop at 15 dB either way, although the axis goes to
    // 18, and a cut ignores the vertical movement altogether.
    const Row rows[] = {
        { "a bell up and left", [] (Rack&) {}, 3, { farLeft, aboveTop }, 420.0f, 15.0f, "EQ Band 4: 420 Hz, +15.0 dB" },
        { "a bell down and right", [] (Rack&) {}, 3, { farRight, belowBottom }, 850.0f, -15.0f, "EQ Band 4: 850 Hz, -15.0 dB" },
        { "the lowest bell", [] (Rack&) {}, 1, { farLeft, yAt (0.0) }, 20.0f, 0.0f, "EQ Band 2: 20 Hz, +0.0 dB" },
        { "a low cut moves but keeps its gain", [] (Rack& r) { r.EqBand0GainDb = 2.0f; }, 0, { farRight, aboveTop }, 1000.0f, 2.0f,
          "EQ Low Cut: 1.0 kHz" },
        { "a high cut moves down to 1 kHz", [] (Rack&) {}, 7, { farLeft, belowBottom }, 1000.0f, 0.0f, "EQ High Cut: 1.0 kHz" },
        { "a high shelf takes the gain too", [] (Rack& r) { r.EqHighBandType = 1; r.EqBand7FreqHz = 8000.0f; }, 7,
          { farRight, aboveTop }, 20000.0f, 15.0f, "EQ High Shelf: 20.0 kHz, +15.0 dB" },
        { "a low bell", [] (Rack& r) { r.EqLowBandType = 2; r.EqBand0FreqHz = 100.0f; }, 0, { farLeft, belowBottom }, 20.0f, -15.0f,
          "EQ Low Bell: 20 Hz, -15.0 dB" },
    };

    for (const auto& row : rows)
    {
        auto& curve = showEq (row.change);
        // A copy from before the press, for the undo at the end of the row.
        const auto before = stored();
        const auto from = curve.handlePosition (row.band);
        // Two moves, halfway and then all the way, so the drag has a live step before its last
        // one. The value returned counts the publications of the release, not those of the moves.
        const auto publications = dragGraph (curve, from, { (from + row.to) / 2.0f, row.to });

        EXPECT_EQ (section.getSelectedEqBand(), row.band) << row.name;
        // Compared exactly, as each target stops at an end of the band's range. The gain below
        // gets a tolerance because one row reaches 0 dB by way of a pixel position.
        EXPECT_EQ (stored().*(Rack::eqBandFreqHz[(size_t) row.band]), row.hz) << row.name;
        EXPECT_NEAR (stored().*(Rack::eqBandGainDb[(size_t) row.band]), row.db, 1e-4f) << row.name;
        EXPECT_EQ (rig.hint.get(), row.hint) << row.name;
        EXPECT_NEAR (knob ("rackEqGainKnob").slider->getValue(), row.db, 1e-4) << row.name << ": the gain knob follows";
        EXPECT_EQ (curve.getInputs().freqHz[(size_t) row.band], row.hz) << row.name << ": the curve follows";

        // One step, and the release publishes the final rack once: the engine never hears the
        // rack from before the drag again on the way.
        EXPECT_EQ (undoSteps(), juce::StringArray ("Edit Effect")) << row.name;
        EXPECT_EQ (publications, 1) << row.name;
        // The rack handed out and the stored one must agree after the release, not only the number
        // of publications.
        EXPECT_TRUE (EffectsRackEdits::sameSettings (track().effectsRack.take(), stored())) << row.name;

        // A single undo has to lead back past the live moves to the rack before the press.
        ASSERT_TRUE (rig.undo.undo());
        EXPECT_TRUE (EffectsRackEdits::sameSettings (stored(), before)) << row.name << ": undone";
    }

    // A drag that ends where it began records nothing and publishes nothing at the release.
    auto& curve = showEq ([] (Rack& r) { r.EqBand3FreqHz = 420.0f; r.EqBand3GainDb = 15.0f; });
    const auto from = curve.handlePosition (3);
    // The band starts at its upper left limits, 420 Hz and +15 dB. The drag goes to the opposite
    // corner and returns, where the limits give exactly those values again.
    EXPECT_EQ (dragGraph (curve, from, { { farRight, belowBottom }, { farLeft, aboveTop } }), 0);
    EXPECT_TRUE (undoSteps().isEmpty());
    EXPECT_EQ (stored().EqBand3FreqHz, 420.0f);
}

TEST_F (EqCurveTest, ADoubleClickResetsTheBandAsOneStep)
{
    struct Row
    {
        const char* name;
        std::function<void (Rack&)> change;
        int band;
        // The rule differs by kind: a bell or shelf loses its gain and keeps its frequency, while
        // a cut goes back to its parked frequency.
        std::function<void (Rack&)> expected;   // applied to the rack before; nothing: no step
    };

    const Row rows[] = {
        { "a bell goes back to 0 dB", [] (Rack& r) { r.EqBand3GainDb = 5.0f; r.EqBand3FreqHz = 700.0f; }, 3,
          [] (Rack& r) { r.EqBand3GainDb = 0.0f; } },
        { "a moved low cut parks at 20 Hz", [] (Rack& r) { r.EqBand0FreqHz = 80.0f; }, 0, [] (Rack& r) { r.EqBand0FreqHz = 20.0f; } },
        { "a moved high cut parks at 20 kHz", [] (Rack& r) { r.EqBand7FreqHz = 9000.0f; }, 7, [] (Rack& r) { r.EqBand7FreqHz = 20000.0f; } },
        { "a low shelf resets its gain, not its frequency", [] (Rack& r) { r.EqLowBandType = 1; r.EqBand0FreqHz = 150.0f; r.EqBand0GainDb = 4.0f; },
          0, [] (Rack& r) { r.EqBand0GainDb = 0.0f; } },
        { "a bell already at 0 dB: nothing", [] (Rack&) {}, 2, nullptr },
    };

    for (const auto& row : rows)
    {
        auto& curve = showEq (row.change);
        // Taken before the clicks, so anything they changed beyond the reset would show up in the
        // comparison.
        auto expected = stored();
        const auto at = curve.handlePosition (row.band);

        // The framework's order: press, release, press, release, then the double click.
        ViewEvents::click (curve, at);
        ViewEvents::click (curve, at, ViewEvents::leftButton, 2);
        curve.mouseDoubleClick (ViewEvents::mouse (curve, at, ViewEvents::leftButton, 2));

        EXPECT_EQ (section.getSelectedEqBand(), row.band) << row.name;
        // The second press must not leave a band held, or a later mouse move would go on dragging
        // it.
        EXPECT_EQ (curve.getDragBand(), -1) << row.name;

        if (row.expected)
            row.expected (expected);

        EXPECT_TRUE (EffectsRackEdits::sameSettings (stored(), expected)) << row.name;
        // One step for the whole gesture: the two clicks before the double click must not add
        // their own.
        EXPECT_EQ (undoSteps(), row.expected ? juce::StringArray ("Edit Effect") : juce::StringArray()) << row.name;
        EXPECT_NEAR (knob ("rackEqGainKnob").slider->getValue(), expected.*(Rack::eqBandGainDb[(size_t) row.band]), 1e-6) << row.name;
    }
}

TEST_F (EqCurveTest, TheCurveRepaintsOnlyForChangedInputsAndShowsOnlyOnTheEqPage)
{
    auto& curve = showEq();
    // NaN compares unequal even to itself, so a comparison with == sees a change. With -0 and 0 it
    // is the other way round: they are equal but differ in their bits, and comparing raw memory
    // would repaint for nothing.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // A copy, not a reference, since the loop keeps setting the curve's inputs.
    const auto held = curve.getInputs();
    RepaintSpy spy (curve);

    struct Row { const char* name; std::function<void (EqCurveDisplay::Inputs&)> change; bool repaints; };
    const Row rows[] = {
        { "the same", [] (auto&) {}, false },
        { "-0 equals 0", [] (auto& in) { in.gainDb[3] = -0.0f; }, false },
        { "a gain", [] (auto& in) { in.gainDb[3] = 1.0f; }, true },
        { "a NaN Q", [] (auto& in) { in.q[5] = nan; }, true },
        { "the NaN again", [] (auto& in) { in.q[5] = nan; }, true },
        { "the picked band", [] (auto& in) { in.selectedBand = 4; }, true },
        { "a slope", [] (auto& in) { in.highSlope = 1; }, true },
        { "the rate", [] (auto& in) { in.sampleRate = 96000.0; }, true },
    };

    for (const auto& row : rows)
    {
        auto inputs = held;
        row.change (inputs);
        // Goes back to the same start for each row. The spy is reset only afterwards, so a repaint
        // caused by this call is not counted.
        curve.setInputs (held);
        spy.reset();
        curve.setInputs (inputs);
        // Only whether it repaints matters; the number of repaint calls is left open.
        EXPECT_EQ (spy.count() > 0, row.repaints) << row.name;
    }

    ViewEvents::enter (curve);
    // Entering with the mouse shows the general hint, and leaving must clear it.
    EXPECT_EQ (rig.hint.get(), "EQ: click a point to select it, drag to shape the band (the end points switch between cut, shelf, and bell)");
    ViewEvents::exit (curve);
    EXPECT_EQ (rig.hint.get(), "");

    show (Model::effectDelay);
    EXPECT_FALSE (curve.isVisible());
}

// Draws pages for a person to look at. The only thing checked is that the sheet was written, so a
// wrong picture does not fail here.
TEST_F (EqCurveTest, ReviewSheetOfTheEqPageForEachKindOfPickedBand)
{
    ReviewSheet sheet ("rack-eq-curve", juce::Colour (0xff141312));

    struct Row { const char* caption; std::function<void (Rack&)> change; int band; };
    const Row rows[] = {
        { "a new rack, low band picked (a parked cut: gain dimmed, slopes shown)", [] (Rack&) {}, 0 },
        { "a low cut at 24 dB, band 2 lifted", [] (Rack& r) { r.EqBand0FreqHz = 90.0f; r.EqLowBandSlope = 1; r.EqBand1GainDb = 6.0f; }, 0 },
        { "a low shelf picked", [] (Rack& r) { r.EqLowBandType = 1; r.EqBand0FreqHz = 150.0f; r.EqBand0GainDb = -6.0f; }, 0 },
        { "a narrow dip in band 5", [] (Rack& r) { r.EqBand4GainDb = -12.0f; r.EqBand4Q = 8.0f; }, 4 },
        { "a high bell picked, all at +15 dB", [] (Rack& r)
          {
              r.EqHighBandType = 2;
              r.EqBand7FreqHz = 10000.0f;
              // Lifts all eight, including the low band, which is still a cut and so does not use
              // its gain.
              for (size_t band = 0; band < 8; ++band)
                  r.*(Rack::eqBandGainDb[band]) = 15.0f;
          }, 7 },
    };

    for (const auto& row : rows)
    {
        showEq (row.change);
        // The picked band belongs to the panel and not to the rack, so loading a rack does not set
        // it; it is chosen after the load.
        section.selectEqBand (row.band);
        // Takes the whole section, so the knobs and the slope controls appear next to the curve.
        sheet.add (row.caption, section);
    }

    EXPECT_TRUE (sheet.write().existsAsFile());
}
