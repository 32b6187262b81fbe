/*
 * Checks the automation graph by sending it mouse events at computed positions and comparing the
 * result with the stored chop, the undo steps, the hint and the readout. The first fixture drives
 * a graph on its own, the second the whole edit panel with its lane buttons, CLEAR and FULL. Edits
 * made through the rig go straight to the model, so a test reloads the view with refresh,
 * showSavedChop, poll or a tick before it relies on them. Gestures in the graph commit by
 * themselves: a left press adds or moves on its release, a right press deletes at once.
 */
#include "ChopGraphRig.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/chopedit/ChopEditPanel.h"
#include "ui/chopgraph/ChopAutomationCurve.h"
#include "ui/chopgraph/ChopAutomationMiniGraph.h"

#include <gtest/gtest.h>

namespace
{
using namespace ViewEvents;

// The automation graph at its size in the panel: a plot of 358 x 108 px inset 7 px, so that on the
// half speed lane x = 7 + 3.58 per percent and value 0 lies on row 61, +12 on row 7.
class ChopAutomationGraphTest : public ::testing::Test
{
protected:
    ChopAutomationGraphTest()
    {
        // The pixel arithmetic below rests on this size: 372 - 2 * 7 = 358 px across and 122 - 2 *
        // 7 = 108 px down. On the half speed lane, 24 semitones high, one semitone is therefore
        // 4.5 px.
        graph.setBounds (0, 0, 372, 122);
        graph.showSavedChop (0, 0);
    }

    // Asks the graph where a position and value lie, so the result follows its current lane and
    // range: after setLane or a range change the same arguments can give another row.
    juce::Point<float> at (float position, float value) const { return graph.pointPosition (position, value); }

    // Reads the lane from the model and not from the graph's curve, so a check sees what was
    // committed. The lane is returned by value because the copy of the chop ends with the call.
    AutomationLane storedLane (int lane = 0) { auto chop = r.stored(); return savedChopLane (chop, lane); }

    void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton) { graph.mouseDown (mouse (graph, p, mods)); }
    // A drag or release event carries the press position beside the current one, so a test hands
    // the same start to each event of one gesture.
    void moveTo (juce::Point<float> p, juce::Point<float> from) { graph.mouseDrag (mouse (graph, p, from)); }
    void release (juce::Point<float> p, juce::Point<float> from) { graph.mouseUp (mouse (graph, p, from, noButtons)); }

    // Declared before the graph, which is built from the rig's context and clock and is destroyed
    // before them.
    ChopGraphRig r;
    ChopAutomationMiniGraph graph { r.rig.context, r.clock };
};

TEST_F (ChopAutomationGraphTest, AClickOnEmptySpaceAddsASnappedPointAsOneStep)
{
    struct Case { const char* name; float value; float stored; };
    const Case cases[] {
        { "2.5 rounds away from zero", 2.5f, 3.0f },
        { "-2.5 rounds away from zero", -2.5f, -3.0f },
        { "2.4 rounds down", 2.4f, 2.0f },
    };

    for (const auto& c : cases)
    {
        // Puts the lane back to its two end points, so that the point added by the case before
        // neither catches the click nor changes the count.
        r.edit ([] (SavedChop& chop) { chop.speedLane = {}; });
        graph.showSavedChop (0, 0);
        const auto steps = r.undoSteps().size();

        click (graph, at (50.0f, c.value));

        const auto lane = storedLane();
        // Two ends plus the new point. The assertion stops the test here on another count, since
        // points[1] would be the right end if nothing had been added.
        ASSERT_EQ (lane.count, 3) << c.name;
        EXPECT_FLOAT_EQ (lane.points[1].positionNormalized, 50.0f) << c.name;
        EXPECT_FLOAT_EQ (lane.points[1].value, c.stored) << c.name;
        EXPECT_FLOAT_EQ (lane.points[1].tension, 0.0f) << c.name;
        EXPECT_EQ (r.undoSteps().size(), steps + 1) << c.name;
        EXPECT_EQ (r.rig.undo.getUndoDescription(), "Chop Automation Edit");
    }
}

TEST_F (ChopAutomationGraphTest, DraggingMovesAPointWithoutWritingTheModelUntilTheRelease)
{
    click (graph, at (50.0f, 3.0f));
    const auto steps = r.undoSteps().size();
    const auto revision = r.track().savedChops.get().revision;

    const auto from = at (50.0f, 3.0f);
    press (from);
    EXPECT_EQ (graph.getDragIndex(), 1);
    moveTo (at (70.0f, 6.0f), from);
    // The value between two snap steps shows that the drag snaps as well: -5.2 is reported and
    // later stored as -5.
    moveTo (at (75.0f, -5.2f), from);
    EXPECT_EQ (r.track().savedChops.get().revision, revision) << "nothing published during the drag";
    EXPECT_EQ (r.hint(), "75% of chop -> -5.0 st");

    // A change seen during the drag is not loaded, and the peaks are not fetched.
    const auto fetches = graph.getPeaks().fetches;
    // Reversing the chop changes what the peaks depend on, so a refresh outside a drag would fetch
    // them again. The fetch is put off, not dropped: the refresh after the release makes up for
    // it.
    r.edit ([] (SavedChop& chop) { chop.isReversed = true; });
    graph.refresh();
    EXPECT_EQ (graph.getCurve().count, 3);
    EXPECT_EQ (graph.getPeaks().fetches, fetches) << "no fetch during a drag";

    release (at (75.0f, -5.2f), from);
    // Counted across the rig's own edit during the drag as well, so the whole gesture has added a
    // single step.
    EXPECT_EQ (r.undoSteps().size(), steps + 1);
    EXPECT_FLOAT_EQ (storedLane().points[1].positionNormalized, 75.0f);
    EXPECT_FLOAT_EQ (storedLane().points[1].value, -5.0f);
    graph.refresh();
    EXPECT_EQ (graph.getPeaks().fetches, fetches + 1) << "fetched again after the drag";

    // The ends move only up and down.
    const auto end = at (100.0f, 0.0f);
    // The press takes the right end, index 2 after the two ends and the inner point. Of the move
    // to 60 % and +12 only the value is taken, because a lane has to reach to 100 %.
    press (end);
    moveTo (at (60.0f, 12.0f), end);
    release (at (60.0f, 12.0f), end);
    EXPECT_FLOAT_EQ (storedLane().points[2].positionNormalized, 100.0f);
    EXPECT_FLOAT_EQ (storedLane().points[2].value, 12.0f);
    EXPECT_EQ (r.undoSteps().size(), steps + 2);
}

TEST_F (ChopAutomationGraphTest, APressAndReleaseThatMovesNothingRecordsNothing)
{
    click (graph, at (50.0f, 3.0f));
    const auto steps = r.undoSteps().size();
    const auto hostNotices = r.rig.session->hostNotices;

    // This click lands on the point just added, so it picks that point up instead of adding
    // another, and letting go without a move commits nothing.
    click (graph, at (50.0f, 3.0f));
    const auto p = at (50.0f, 3.0f);
    press (p);
    // 30 px is about 8.4 % of the chop, a real move. Coming back before the release shows that the
    // final lane is compared with the one at the press, not whether the mouse has moved.
    moveTo (p.translated (30.0f, 0.0f), p);
    moveTo (p, p);
    release (p, p);

    EXPECT_EQ (r.undoSteps().size(), steps) << "a drag that ends where it began";
    EXPECT_EQ (r.rig.session->hostNotices, hostNotices);
}

TEST_F (ChopAutomationGraphTest, ARightClickDeletesAnInnerPointAtOnce)
{
    click (graph, at (50.0f, 3.0f));
    const auto steps = r.undoSteps().size();

    // Neither end can be deleted, and the third click, at 25 % and -8, is far from the flat line's
    // points and finds nothing to delete.
    click (graph, at (0.0f, 0.0f), rightButton);
    click (graph, at (100.0f, 0.0f), rightButton);
    click (graph, at (25.0f, -8.0f), rightButton);
    EXPECT_EQ (r.undoSteps().size(), steps) << "the ends and empty space";

    // Sends no release, so the checks that follow see what the press alone has done. The drag
    // index of -1 means that later movement has no point to carry along.
    press (at (50.0f, 3.0f), rightButton);
    EXPECT_EQ (storedLane().count, 2) << "committed on the press";
    EXPECT_EQ (r.undoSteps().size(), steps + 1);
    EXPECT_EQ (graph.getDragIndex(), -1) << "no drag";
}

TEST_F (ChopAutomationGraphTest, PointsKeepATenthOfAPercentFromTheirNeighbours)
{
    // On the column of the left end but 5 * 4.5 = 22.5 px above it, so the end is not hit and a
    // point is added. Its position is pushed from 0 to 0.1, the least distance from the end.
    click (graph, at (0.0f, 5.0f));
    ASSERT_EQ (storedLane().count, 3) << "at the left edge";
    EXPECT_FLOAT_EQ (storedLane().points[1].positionNormalized, 0.1f);

    click (graph, at (100.0f, -5.0f));
    EXPECT_EQ (storedLane().count, 3) << "nothing after the last point at 100";

    // Two points 0.1 apart leave no room between them.
    r.edit ([] (SavedChop& chop)
    {
        chop.speedLane.count = 4;
        chop.speedLane.points[1] = { 40.0f, 0.0f, 0.0f };
        chop.speedLane.points[2] = { 40.1f, 0.0f, 0.0f };
        chop.speedLane.points[3] = { 100.0f, 0.0f, 0.0f };
    });
    graph.refresh();
    // Halfway between the two points across, but on row 100, 39 px below their row 61, so neither
    // is hit. A new point would need at least 40.1 and at most 40.0, so the press is refused, and
    // no drag starts.
    graph.mouseDown (mouse (graph, { 7.0f + 3.58f * 40.05f, 100.0f }));
    EXPECT_EQ (graph.getDragIndex(), -1);
    EXPECT_EQ (graph.getCurve().count, 4);
}

TEST_F (ChopAutomationGraphTest, AFullLaneShowsNoPreviewAndTakesNoPoint)
{
    r.edit ([] (SavedChop& chop)
    {
        // Sixteen points are the most a lane takes. They are spread evenly, 100 / 15 = 6.67 %
        // apart, and the last lands on 15 * 100 / 15 = 100, which keeps the ends at 0 and 100.
        chop.speedLane.count = 16;
        for (int i = 0; i < 16; ++i)
            chop.speedLane.points[(size_t) i] = { (float) i * 100.0f / 15.0f, 0.0f, 0.0f };
    });
    graph.refresh();

    // Row 61 - 8 * 4.5 = 25 is 36 px above the flat line, so a missing preview comes from the full
    // lane and not from a point under the mouse.
    const auto empty = at (50.0f, 8.0f);
    enter (graph, empty);
    EXPECT_FALSE (graph.getHoverLayer().getReadout().visible) << "no preview at 16 points";
    click (graph, empty);
    EXPECT_EQ (storedLane().count, 16);

    click (graph, at (100.0f / 15.0f, 0.0f), rightButton);
    EXPECT_EQ (storedLane().count, 15);
    graph.mouseMove (mouse (graph, empty, noButtons));
    EXPECT_TRUE (graph.getHoverLayer().getReadout().visible) << "deleting one brings the preview back";
    EXPECT_FALSE (graph.getHoverLayer().getReadout().active);
}

// The hint and the readout word the same point differently. A change of the hovered point updates
// them at once, whereas movement over empty space is held to one update in 10 ms of the rig's
// clock, which moves only when the test advances it.
TEST_F (ChopAutomationGraphTest, ReadoutsAndHintsNameThePointAndThrottlePlainMovement)
{
    const auto start = at (0.0f, 0.0f);
    enter (graph, start);
    EXPECT_EQ (graph.getHoverIndex(), 0);
    EXPECT_EQ (r.hint(), "0% of chop -> +0.0 st");
    EXPECT_EQ (graph.getHoverLayer().getReadout().text, "+0.0 st @ 0%");
    EXPECT_TRUE (graph.getHoverLayer().getReadout().active);

    const auto empty = at (42.3f, 3.0f);
    graph.mouseMove (mouse (graph, empty, noButtons));
    EXPECT_EQ (r.hint(), "Drag points to shape the curve, click empty space to add, right-click a point to delete (snapping to whole st)");
    EXPECT_EQ (graph.getHoverLayer().getReadout().text, "+3.0 st @ 42%") << "the hover changed: at once";

    // Within 10 ms the preview stays where it was; after them it follows.
    r.clock.advance (4.0);
    graph.mouseMove (mouse (graph, at (60.0f, -6.0f), noButtons));
    EXPECT_EQ (graph.getHoverLayer().getReadout().text, "+3.0 st @ 42%");
    r.clock.advance (6.0);
    // The clock now stands exactly 10 ms after the last update, which is enough. The move is sent
    // again because the earlier one was dropped and time alone updates nothing.
    graph.mouseMove (mouse (graph, at (60.0f, -6.0f), noButtons));
    EXPECT_EQ (graph.getHoverLayer().getReadout().text, "-6.0 st @ 60%");

    r.edit ([] (SavedChop& chop) { chop.snapAutomationPoints = false; });
    graph.refresh();
    // Goes over the end point first, so that returning to the empty spot changes the hover and
    // rewrites the hint without waiting for the clock.
    graph.mouseMove (mouse (graph, start, noButtons));
    graph.mouseMove (mouse (graph, empty, noButtons));
    EXPECT_EQ (r.hint(), "Drag points to shape the curve, click empty space to add, right-click a point to delete");

    exit (graph, { -5.0f, 0.0f });
    EXPECT_EQ (r.hint(), "");
    EXPECT_FALSE (graph.getHoverLayer().getReadout().visible);
}

TEST (ChopAutomationCurve, GridStepsKeepLinesEightPixelsApart)
{
    struct Case { const char* name; LaneRange range; float plotHeight; float step; };
    // The step is the smallest one whose lines lie at least 8 px apart. Speed over the half range
    // has 108 / 24 = 4.5 px per semitone: 1 is too close, 2 gives 9 px. Over the full range it is
    // 2.25 px, where 2 gives 4.5 and 5 gives 11.25. A plot too small for any step gets the
    // largest, 100, and one without height gets 1.
    const Case cases[] {
        { "speed, half", automationLaneRange (0, false), 108.0f, 2.0f },
        { "speed, full", automationLaneRange (0, true), 108.0f, 5.0f },
        { "volume, full", automationLaneRange (3, true), 108.0f, 5.0f },
        { "tempo, half", automationLaneRange (2, false), 108.0f, 10.0f },
        { "tempo, full", automationLaneRange (2, true), 108.0f, 20.0f },
        { "tall plot", automationLaneRange (0, false), 400.0f, 1.0f },
        { "tiny plot", automationLaneRange (2, true), 2.0f, 100.0f },
        { "no plot", automationLaneRange (0, false), 0.0f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChopAutomationCurve::gridStep (c.range, c.plotHeight), c.step) << c.name;
}

TEST_F (ChopAutomationGraphTest, TheVolumeLanesZeroLiesTwoThirdsUpAndTheGridShowsWhileSnapping)
{
    graph.setLane (3);
    // The top value's share of the range gives the row: 6 / 18 in the half range and 12 / 36 in
    // the full one are both a third of the way down, so switching the range does not move the zero
    // line.
    EXPECT_FLOAT_EQ (at (0.0f, 0.0f).y, 7.0f + 108.0f / 3.0f) << "half range, -12..+6 dB";
    r.edit ([] (SavedChop& chop) { chop.fullRangeAutomation = true; });
    graph.refresh();
    EXPECT_FLOAT_EQ (at (0.0f, 0.0f).y, 7.0f + 108.0f / 3.0f) << "full range, -24..+12 dB";
    EXPECT_FLOAT_EQ (graph.valueAtY (7.0f), 12.0f);
    // Far below the plot, so the value is held at the bottom of the range instead of running on
    // past it.
    EXPECT_FLOAT_EQ (graph.valueAtY (500.0f), -24.0f);

    graph.setLane (0);
    r.edit ([] (SavedChop& chop) { chop.fullRangeAutomation = false; });
    graph.refresh();
    // Both pictures come from the same graph in the same lane and range. Snapping is the one thing
    // changed between them, so a pixel that differs belongs to the grid.
    const auto snapping = paintView (graph);
    r.edit ([] (SavedChop& chop) { chop.snapAutomationPoints = false; });
    graph.refresh();
    const auto free = paintView (graph);

    // A grid line on +2 st (row 52), away from the waveform's columns at the plot's right end.
    const auto row = (int) at (0.0f, 2.0f).y;
    // With a step of 2 the lines lie 9 px apart, so row 52 is on one and row 55 between it and the
    // zero line. The second check shows that the rest of the picture did not change too.
    EXPECT_NE (pixelAt (snapping, 360, row), pixelAt (free, 360, row));
    EXPECT_EQ (pixelAt (snapping, 360, row + 3), pixelAt (free, 360, row + 3));
}

//==============================================================================
// The lane buttons, CLEAR and FULL in the panel

class ChopAutomationControlsTest : public ::testing::Test
{
protected:
    ChopAutomationControlsTest()
    {
        // Set before the panel first shows the chop. The tests below count on the automation graph
        // being the one on view, with the envelope graph hidden.
        r.edit ([] (SavedChop& chop) { chop.playbackMode = 2; });
        panel.showSavedChop (0, 0);
    }

    // Inside this fixture the name hides ViewEvents::click, so a click on a button goes through
    // the panel rig's helper.
    static constexpr auto click = &ChopEditPanelRig::click;
    ChopAutomationMiniGraph& graph() { return *panel.getControls().automationGraph; }
    ChopEditControls& c() { return panel.getControls(); }

    // Builds a lane from the points in the order given, without sorting or clamping, which lets a
    // test store a lane that is out of order. The list must not be longer than the lane's array.
    static AutomationLane lane (std::initializer_list<AutomationPoint> points)
    {
        AutomationLane out;
        out.count = (int) points.size();
        std::copy (points.begin(), points.end(), out.points.begin());
        return out;
    }

    ChopGraphRig r;
    ChopEditPanel& panel = r.panel;
};

TEST_F (ChopAutomationControlsTest, ClearResetsThePickedLaneAsOneStepAndAFlatLaneRecordsNothing)
{
    const auto drawn = lane ({ { 0.0f, 4.0f, 0.0f }, { 50.0f, -3.0f, 0.0f }, { 100.0f, 2.0f, 0.0f } });
    // Both lanes get the same curve, so clearing the wrong one, or both, would show in the checks
    // below.
    r.edit ([&] (SavedChop& chop) { chop.speedLane = drawn; chop.pitchLane = drawn; });
    panel.poll();
    graph().refresh();

    click (*c().laneButtons[1]);
    EXPECT_EQ (graph().getLane(), 1);
    const auto steps = r.undoSteps().size();
    click (*c().clearLaneButton);
    EXPECT_TRUE (r.stored().pitchLane.isDefault());
    EXPECT_FALSE (r.stored().speedLane.isDefault()) << "only the picked lane";
    EXPECT_EQ (graph().getCurve().count, 2) << "the graph shows the cleared lane at once";
    EXPECT_EQ (r.rig.undo.getUndoDescription(), "Clear Chop Automation");
    EXPECT_FLOAT_EQ (c().clearLaneButton->getAlpha(), 0.6f) << "dimmed over a flat lane";

    click (*c().clearLaneButton);
    EXPECT_EQ (r.undoSteps().size(), steps + 1) << "clearing a flat lane records nothing";

    // A single undo must bring the curve back. If the second click on CLEAR had recorded a step,
    // this would take back that one and leave the lane flat.
    r.rig.undo.undo();
    EXPECT_TRUE (automationLanesEqual (r.stored().pitchLane, drawn));
}

TEST_F (ChopAutomationControlsTest, FullRangeOffClampsEveryLaneIntoHalfAsOneStepThatUndoRestores)
{
    // Out of order on purpose and beyond the half range of 60 BPM either way: switching FULL off
    // has to sort the points, turn 100 into 60 and -110 into -60, and keep the tension of 0.5 with
    // its point.
    const auto tempo = lane ({ { 100.0f, 30.0f, 0.0f }, { 20.0f, 100.0f, 0.5f }, { 0.0f, -110.0f, 0.0f }, { 70.0f, 10.0f, 0.0f } });
    const auto volume = lane ({ { 0.0f, -20.0f, 0.0f }, { 100.0f, 10.0f, 0.0f } });
    r.edit ([&] (SavedChop& chop) { chop.fullRangeAutomation = true; chop.tempoLane = tempo; chop.volumeLane = volume; });
    panel.poll();
    const auto before = r.stored();

    click (*c().fullRangeButton);
    const auto& after = r.stored();
    EXPECT_FALSE (after.fullRangeAutomation);
    EXPECT_EQ (r.rig.undo.getUndoDescription(), "Full Range Chop Automation");
    EXPECT_FALSE (c().fullRangeButton->filled);

    const auto expectedTempo = lane ({ { 0.0f, -60.0f, 0.0f }, { 20.0f, 60.0f, 0.5f }, { 70.0f, 10.0f, 0.0f }, { 100.0f, 30.0f, 0.0f } });
    EXPECT_TRUE (automationLanesEqual (after.tempoLane, expectedTempo)) << "clamped, sorted, ends at 0 and 100";
    EXPECT_TRUE (automationLanesEqual (after.volumeLane, lane ({ { 0.0f, -12.0f, 0.0f }, { 100.0f, 6.0f, 0.0f } })));

    click (*c().fullRangeButton);
    EXPECT_TRUE (r.stored().fullRangeAutomation);
    EXPECT_FLOAT_EQ (r.stored().tempoLane.points[1].value, 60.0f) << "on again restores nothing";

    // The first undo takes back switching FULL on, the second the clamping. The lanes then have to
    // match the copy taken before the first click.
    r.rig.undo.undo();
    r.rig.undo.undo();
    EXPECT_TRUE (automationLanesEqual (r.stored().tempoLane, before.tempoLane)) << "undo restores the lanes exactly";
    EXPECT_TRUE (automationLanesEqual (r.stored().volumeLane, before.volumeLane));
    EXPECT_TRUE (r.stored().fullRangeAutomation);

    // Without a chop FULL changes nothing.
    const auto steps = r.undoSteps().size();
    // Index -1 picks no chop and 7 names none that is stored. The buttons can still be clicked, so
    // their handlers have to cope with both.
    panel.showSavedChop (0, -1);
    click (*c().fullRangeButton);
    panel.showSavedChop (0, 7);
    click (*c().fullRangeButton);
    click (*c().clearLaneButton);
    EXPECT_EQ (r.undoSteps().size(), steps);
}

TEST_F (ChopAutomationControlsTest, TheButtonsNameTheirLaneOnHover)
{
    // The button is looked up when its row runs. The lambdas spell out the reference as return
    // type, since a deduced one would be a copy of the button.
    struct Case { const char* name; std::function<BasicControlButton&()> button; int lane; const char* hint; };
    const Case cases[] {
        { "speed", [&] () -> BasicControlButton& { return *c().laneButtons[0]; }, 0, "Edit this chop's speed curve (semitones over the chop's playback)" },
        { "tempo", [&] () -> BasicControlButton& { return *c().laneButtons[2]; }, 0, "Edit this chop's tempo adjustment curve (BPM over the chop's playback)" },
        { "volume", [&] () -> BasicControlButton& { return *c().laneButtons[3]; }, 0, "Edit this chop's volume curve (decibels over the chop's playback)" },
        { "clear, pitch picked", [&] () -> BasicControlButton& { return *c().clearLaneButton; }, 1, "Clear this chop's pitch curve back to flat" },
        { "clear, volume picked", [&] () -> BasicControlButton& { return *c().clearLaneButton; }, 3, "Clear this chop's volume curve back to flat" },
        { "full", [&] () -> BasicControlButton& { return *c().fullRangeButton; }, 0,
          "Draw this chop's automation over the full range (24 semitones, 120 BPM, 24 decibels) instead of half of it" },
    };

    for (const auto& row : cases)
    {
        // The lane is picked before the hover because the hint of CLEAR names the picked lane.
        // Checking for an empty hint after the exit keeps one row's text from passing for the next
        // row's.
        click (*c().laneButtons[(size_t) row.lane]);
        row.button().onMouseEnter();
        EXPECT_EQ (r.hint(), row.hint) << row.name;
        row.button().onMouseExit();
        EXPECT_EQ (r.hint(), "") << row.name;
    }
}

TEST_F (ChopAutomationControlsTest, HiddenGraphsCostNothingOnTheTick)
{
    auto& envelope = *c().envelopeGraph;
    ASSERT_FALSE (envelope.isVisible());
    const auto envelopeFetches = envelope.getPeaks().fetches;
    // A new audio generation makes the peaks of both graphs out of date. Only the visible graph
    // may react in the ticks that follow, so the envelope's count has to stay as it was.
    r.rig.engineFrame.audioGeneration[0] = 5;
    r.rig.publish();

    for (int i = 0; i < 4; ++i)
        r.rig.tick.tick();

    EXPECT_GT (graph().getPeaks().fetches, 1) << "the shown graph follows the new audio";
    EXPECT_EQ (envelope.getPeaks().fetches, envelopeFetches) << "the hidden one does not refresh";
}

TEST_F (ChopAutomationControlsTest, ReviewSheet)
{
    r.edit ([] (SavedChop& chop)
    {
        // The helper is static, so this lambda can call it without capturing the fixture.
        chop.speedLane = lane ({ { 0.0f, -4.0f, 0.0f }, { 30.0f, 7.0f, 0.0f }, { 65.0f, 2.0f, 0.0f }, { 100.0f, -9.0f, 0.0f } });
        chop.envelopeAttackSeconds = 0.3f;
        chop.envelopeReleaseSeconds = 0.6f;
    });
    panel.poll();
    graph().refresh();
    // 18 % of the track inside a chop from 10 to 30 % is (18 - 10) / 20 = 40 % of the chop. The
    // line appears after the frame is published and a tick has passed it on.
    r.rig.engineFrame.voices[0] = { 0, true, 0, -1, 18.0f, 10.0f, 30.0f };
    r.rig.publish();
    r.rig.tick.tick();
    graph().mouseEnter (mouse (graph(), graph().pointPosition (30.0f, 7.0f), noButtons));

    ReviewSheet sheet ("chopgraph-automation");
    sheet.add ("AUTOMATION, speed lane, a point hovered, a voice at 40 %", panel);
    click (*c().laneButtons[3]);
    // The position is worked out after the click on the lane button, since -6 lies on another row
    // in the volume lane than in the speed lane.
    graph().mouseMove (mouse (graph(), graph().pointPosition (50.0f, -6.0f), noButtons));
    sheet.add ("volume lane, flat, the preview of a new point", panel);
    click (*c().fullRangeButton);
    click (*c().laneButtons[2]);
    sheet.add ("tempo lane in the full range", panel);
    sheet.write();
}
}
