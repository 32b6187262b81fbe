/*
 * Drives the delay's and the reverb's cut graphs with simulated presses and drags, then checks the
 * stored rack, the undo list, the hint and the drawn levels. A role names the effect and points to
 * its two cut fields in the rack, so the same table rows and loops serve both graphs. A test loads
 * a fresh rack with known cuts, acts on the graph, and reads the result back from the store.
 * Expected positions and frequencies come from the two axis helpers, which work independently of
 * the graph's own mapping.
 */
#include "RackPagesTest.h"

#include "support/RepaintSpy.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The delay's and the reverb's cut graphs: their curve against the framework's biquads, which
// handle a press takes and how far each cut may go (they meet at 1500 Hz and never cross), a drag
// as one live edit, and where they show.

using Rack = Model::EffectsRack;

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// The graph's frequency axis, 380 pixels wide: 20 Hz .. 20 kHz.
float cutXAt (double hz)   { return (float) (1.0 + 378.0 * std::log (hz / 20.0) / std::log (1000.0)); }
// The inverse of cutXAt, with positions outside the axis clamped to its ends: x = 1 gives 20 Hz, x
// = 190, the middle, about 632 Hz, and x = 379 gives 20 kHz. Drags that leave the graph therefore
// land on an end frequency.
double hzAt (float x)   { return 20.0 * std::pow (1000.0, juce::jlimit (0.0, 1.0, (x - 1.0) / 378.0)); }

// Puts a graph on screen with known cuts and an empty undo list, the starting point the drag tests
// count from.
class CutGraphTest : public RackPagesTest
{
public:
    // Track 0's rack as a new one with the graph's cuts, on the graph's page.
    CutGraph& showCuts (const CutGraph::Role& role, float lowHz, float highHz)
    {
        // A new rack and not the stored one, so nothing a previous table row changed carries over.
        Rack rack {};
        rack.ShownKeys[(size_t) role.effect] = true;
        rack.SelectedEffectKey = role.effect;
        rack.*(role.lowCutHz) = lowHz;
        rack.*(role.highCutHz) = highHz;
        load (rack);
        // Loading must not count as a step: the tests compare the whole undo list with what the
        // drag alone should leave.
        rig.undo.clearUndoHistory();
        return role.effect == Model::effectDelay ? section.getDelayCutGraph() : section.getReverbCutGraph();
    }
};
}

TEST_F (CutGraphTest, TheCurveIsTheHighPassTimesTheLowPassOnTheGrid)
{
    // low and high are the rack's settings; heardLow and heardHigh are what the filters run at. A
    // high cut is held to 0.45 of the sample rate: 0.45 * 44100 = 19845 Hz and 0.45 * 32000 =
    // 14400 Hz, while 8000 Hz is below both limits and stays.
    struct Row { const char* name; float low, high; double rate; float heardLow, heardHigh; };
    const Row rows[] = {
        { "the delay's defaults", 150.0f, 8000.0f, 44100.0, 150.0f, 8000.0f },
        { "the reverb's defaults", 300.0f, 8000.0f, 48000.0, 300.0f, 8000.0f },
        { "a high cut at 20 kHz is drawn at 0.45 of 44.1 kHz", 20.0f, 20000.0f, 44100.0, 20.0f, 19845.0f },
        { "at 32 kHz", 1500.0f, 16000.0f, 32000.0, 1500.0f, 14400.0f },
        { "no rate yet reads 44100", 1000.0f, 1500.0f, 0.0, 1000.0f, 1500.0f },
    };

    for (const auto& row : rows)
    {
        const auto rate = row.rate > 0.0 ? row.rate : 44100.0;
        const auto highPass = Coefficients::makeHighPass (rate, row.heardLow, 0.707f);
        const auto lowPass = Coefficients::makeLowPass (rate, row.heardHigh, 0.707f);
        const auto levels = CutGraph::levels ({ row.low, row.high, row.rate });

        // Samples both ends of the 128-point grid and places between, so the slopes and the
        // passband are both covered.
        for (int j : { 0, 15, 40, 64, 90, 110, 120, 127 })
        {
            const auto hz = ResponseGraphs::gridFrequency (j);
            const auto product = highPass->getMagnitudeForFrequency (hz, rate) * lowPass->getMagnitudeForFrequency (hz, rate);
            // The two magnitudes multiply because the filters run in series. The level stops at
            // -24 dB: a product of 0.01 would be -40 dB but is expected as -24.
            EXPECT_NEAR (levels[(size_t) j], juce::jmax (20.0 * std::log10 (product), -24.0), 1e-3) << row.name << " at " << hz << " Hz";
        }
    }

    // The handle of a guarded cut stays at its own frequency, on the filters' response there.
    auto& graph = showCuts (CutGraph::reverb, 300.0f, 20000.0f);
    // At 44.1 kHz the curve uses 19845 Hz, which lies near x = 378.6; the handle must still be at
    // 379, the place of the 20 kHz setting.
    graph.setInputs (stored(), 44100.0);
    EXPECT_FLOAT_EQ (graph.handlePosition (CutGraph::Handle::highCut).x, 379.0f);
}

TEST_F (CutGraphTest, APressTakesAHandleAndTheCutsMeetAt1500HzWithoutCrossing)
{
    // Both lie outside the 380 pixels, so a drag to them pushes a cut against its limit.
    constexpr float farLeft = -50.0f, farRight = 500.0f;
    using H = CutGraph::Handle;

    struct Row
    {
        const char* name;
        const CutGraph::Role& role;
        float low, high;     // before
        float pressX, toX;
        H taken;
        double lowAfter, highAfter;
        int steps;
        const char* hint;    // nullptr: not checked
    };

    // Positions decide which handle is taken. 1200 Hz sits near x = 225 and 1500 Hz near 237, so a
    // press 8 pixels right of the first is about 4 from the second and takes the high cut; 2
    // pixels right takes the low cut. With neither handle within 12 pixels, the side of the middle
    // at x = 190 decides: 40 Hz is near x = 39, 2000 Hz at 253.
    const Row rows[] = {
        { "the low cut stops at 1500 Hz", CutGraph::delay, 150.0f, 8000.0f, cutXAt (150), farRight, H::lowCut, 1500, 8000, 1,
          "Delay Low Cut: 1500 Hz" },
        { "the high cut stops at 1500 Hz", CutGraph::delay, 150.0f, 8000.0f, cutXAt (8000), farLeft, H::highCut, 150, 1500, 1,
          "Delay High Cut: 1.5 kHz" },
        { "the low cut stops at 20 Hz", CutGraph::reverb, 300.0f, 8000.0f, cutXAt (300), farLeft, H::lowCut, 20, 8000, 1,
          "Reverb Low Cut: 20 Hz" },
        { "the high cut stops at 20 kHz", CutGraph::reverb, 300.0f, 8000.0f, cutXAt (8000), farRight, H::highCut, 300, 20000, 1,
          "Reverb High Cut: 20.0 kHz" },
        { "met at 1500 Hz, a press on both takes the low cut, which cannot pass the high", CutGraph::reverb, 1500.0f, 1500.0f,
          cutXAt (1500), farRight, H::lowCut, 1500, 1500, 0, "Reverb Low Cut: 1500 Hz" },
        { "met at 1500 Hz, a press on both moves the low cut down", CutGraph::delay, 1500.0f, 1500.0f, cutXAt (1500) + 5.0f, farLeft,
          H::lowCut, 20, 1500, 1, nullptr },
        { "met at 1500 Hz, a press further right takes the high cut", CutGraph::delay, 1500.0f, 1500.0f, cutXAt (1500) + 20.0f, farRight,
          H::highCut, 1500, 20000, 1, nullptr },
        { "a click far from both, left of the middle, moves the low cut there", CutGraph::reverb, 300.0f, 8000.0f, cutXAt (40), cutXAt (40),
          H::lowCut, hzAt (cutXAt (40)), 8000, 1, nullptr },
        { "a click far from both, right of the middle, moves the high cut there", CutGraph::reverb, 300.0f, 8000.0f, cutXAt (2000),
          cutXAt (2000), H::highCut, 300, hzAt (cutXAt (2000)), 1, nullptr },
        { "both within 12 pixels: the nearer, the high cut", CutGraph::delay, 1200.0f, 1500.0f, cutXAt (1200) + 8.0f, farRight,
          H::highCut, 1200, 20000, 1, nullptr },
        { "both within 12 pixels: the nearer, the low cut", CutGraph::delay, 1200.0f, 1500.0f, cutXAt (1200) + 2.0f, farLeft,
          H::lowCut, 20, 1500, 1, nullptr },
    };

    for (const auto& row : rows)
    {
        auto& graph = showCuts (row.role, row.low, row.high);
        // Asked before the drag, because the drag moves the cuts and with them the handles.
        EXPECT_EQ (graph.handleFor (row.pressX), row.taken) << row.name;

        const juce::Point<float> from { row.pressX, 70.0f };
        EXPECT_EQ (dragGraph (graph, from, { { row.toX, 70.0f } }), row.steps) << row.name;

        // The tolerance grows with the frequency, 0.015 Hz at 1500 Hz, as the position passes
        // through a logarithm and back in floats.
        EXPECT_NEAR (stored().*(row.role.lowCutHz), row.lowAfter, row.lowAfter * 1e-5) << row.name;
        EXPECT_NEAR (stored().*(row.role.highCutHz), row.highAfter, row.highAfter * 1e-5) << row.name;
        EXPECT_LE (stored().*(row.role.lowCutHz), stored().*(row.role.highCutHz)) << row.name << ": never crossed";
        // The row with 0 steps pushes the low cut right from 1500 Hz, where it is already stopped,
        // so the value never changes and undo gets no entry.
        EXPECT_EQ (undoSteps().size(), row.steps) << row.name;

        if (row.hint != nullptr)
        {
            EXPECT_EQ (rig.hint.get(), row.hint) << row.name;
        }
    }
}

TEST_F (CutGraphTest, ADragIsOneStepAndOneThatEndsWhereItBeganIsNone)
{
    for (const auto* role : { &CutGraph::delay, &CutGraph::reverb })
    {
        auto& graph = showCuts (*role, 150.0f, 8000.0f);
        const auto before = stored();
        const juce::Point<float> from { cutXAt (150), 60.0f };

        // Three moves make one step, and only the last x counts: 160 is about 365 Hz. The changing
        // y shows that height has no effect.
        EXPECT_EQ (dragGraph (graph, from, { { 100.0f, 60.0f }, { 130.0f, 20.0f }, { 160.0f, 140.0f } }), 1) << role->componentId;
        EXPECT_NEAR (stored().*(role->lowCutHz), hzAt (160.0f), 1e-2) << role->componentId;
        EXPECT_EQ (undoSteps(), juce::StringArray ("Edit Effect")) << role->componentId;
        EXPECT_EQ (graph.getInputs().lowCutHz, stored().*(role->lowCutHz)) << role->componentId << ": the graph follows";

        // A single undo has to bring back the rack from before the press, not the one from an
        // intermediate move.
        ASSERT_TRUE (rig.undo.undo());
        EXPECT_TRUE (EffectsRackEdits::sameSettings (stored(), before)) << role->componentId;

        // Out past the left edge and back onto the same clamp: no step, nothing published at the release.
        showCuts (*role, 20.0f, 8000.0f);
        // The cut goes up to about 759 Hz at x = 200, then past the left edge, which clamps to the
        // 20 Hz it started from.
        EXPECT_EQ (dragGraph (graph, { cutXAt (20), 60.0f }, { { 200.0f, 60.0f }, { -40.0f, 60.0f } }), 0) << role->componentId;
        EXPECT_TRUE (undoSteps().isEmpty()) << role->componentId;
    }
}

TEST_F (CutGraphTest, EachGraphShowsOnItsOwnPageAndRepaintsOnlyForChanges)
{
    auto& delay = showCuts (CutGraph::delay, 150.0f, 8000.0f);
    auto& reverb = section.getReverbCutGraph();
    EXPECT_EQ (delay.getComponentID(), "rackDelayCutGraph");
    EXPECT_EQ (reverb.getComponentID(), "rackReverbCutGraph");
    EXPECT_TRUE (delay.isVisible());
    EXPECT_FALSE (reverb.isVisible());
    EXPECT_EQ (delay.getBounds(), juce::Rectangle<int> (1032 - 396, 76, 380, 150));

    ViewEvents::enter (delay);
    EXPECT_EQ (rig.hint.get(), "Delay low cut and high cut: drag a handle to shape the echoes");
    ViewEvents::exit (delay);
    EXPECT_EQ (rig.hint.get(), "");

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Made after the hover checks, so a repaint caused by the pointer cannot be counted.
    RepaintSpy spy (delay);

    struct Row { const char* name; float low, high; double rate; bool repaints; };
    // Each row is compared with the one before it, and the first with the cuts loaded above and a
    // rate of 0. The repeated NaN counts as a change, since NaN never equals itself.
    const Row rows[] = {
        { "the same", 150.0f, 8000.0f, 0.0, false },
        { "-0 equals 0", 150.0f, 8000.0f, -0.0, false },
        { "a low cut", 200.0f, 8000.0f, 0.0, true },
        { "a NaN high cut", 200.0f, nan, 0.0, true },
        { "the NaN again", 200.0f, nan, 0.0, true },
        { "a rate", 200.0f, 8000.0f, 48000.0, true },
    };

    for (const auto& row : rows)
    {
        // Goes straight to the graph without storing the rack, so the repaint can come only from
        // setInputs.
        Rack rack {};
        rack.DelayLowCutHz = row.low;
        rack.DelayHighCutHz = row.high;
        spy.reset();
        delay.setInputs (rack, row.rate);
        EXPECT_EQ (spy.count() > 0, row.repaints) << row.name;
    }

    show (Model::effectReverb);
    EXPECT_FALSE (delay.isVisible());
    EXPECT_TRUE (reverb.isVisible());
}
