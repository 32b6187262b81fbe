/*
 * Drives a WaveformComponent with synthetic mouse, wheel and pinch events and checks the hit
 * tests, callbacks, cursors and visible range that result. The fixture lays out one waveform with
 * known markers, saved chops and frames and gives it callbacks that append a line to a shared log.
 * Tests that send events row by row reuse that one waveform, so a row has to end with no drag
 * active and must first clear or set whatever it depends on: the log, the modes or the range.
 * Expected pixels follow from the fixture's linear mapping, so a change to its bounds or lists
 * shifts numbers in many tests.
 */
#include "ui/waveform/WaveformComponent.h"

#include "support/ViewContextRig.h"
#include "support/ViewEvents.h"

#include <gtest/gtest.h>

namespace
{
using Cursor = juce::MouseCursor::StandardCursorType;
using juce::Point;

// JUCE keeps buttons and keys in one set of flags, so a press with a key held has to name the left
// button too. With the Alt flag alone the event would carry no button at all.
const juce::ModifierKeys alt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
const juce::ModifierKeys ctrlAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };

// A 1408 x 137 waveform of a 10 s track: px(p) = 5 + 1403 p over the whole track. Markers at
// 0.1, 0.2 (locked), 0.3, 0.5, 0.5985 (just left of frame 0), 0.7 (frozen, inside frame 0) and
// 0.9; saved chop 0 over [0.3, 0.45] (leaving the free gap [0.45, 0.5]); frame 0 over [0.6, 0.8], frame 1 over [0.001, 0.05] (its
// start within 3 px of the track's start). Every callback is logged by name.
struct WaveformPointerTest : ::testing::Test
{
    // Both components get the same bounds, and 1403 peaks give one for each pixel to the right of
    // the 5 px inset (5 + 1403 = 1408). The 480000 samples belong to the same 10 s that
    // trackLengthSeconds returns.
    WaveformPointerTest()
    {
        rig.peaks.set (2, std::vector<WaveformPeak> (1403, WaveformPeak { -0.5f, 0.5f }), 48000 * 10);
        window.setBounds (0, 0, 1408, 137);
        window.addAndMakeVisible (waveform);
        waveform.setBounds (0, 0, 1408, 137);
        waveform.trackLengthSeconds = [] { return 10.0f; };
        window.setVisible (true);
        // The tick runs once peaks, bounds and visibility are in place. The export test below
        // likewise needs a tick before the waveform reacts to a published change.
        rig.tick.tick();

        // A marker's fields are position, locked and frozen. 0.5985 lands on pixel 844.7, within
        // the 3 px slack of frame 0's start at 846.8, so a single point can be over a handle and
        // in a frame at once.
        waveform.setMarkers ({ { 0.1f }, { 0.2f, true }, { 0.3f }, { 0.5f }, { 0.5985f }, { 0.7f, false, true }, { 0.9f } });
        waveform.setSavedChopBoxes ({ { 0.3f, 0.45f, 0, 0, 1 } });
        waveform.setFrames ({ { 0.6f, 0.8f, 0, 0, 1, "1 Bar @ 120 BPM" }, { 0.001f, 0.05f, 1, 0, 1, {} } });
        logCallbacks();
    }

    // The lambdas only record; they never write a change back to the lists. A drag therefore
    // leaves the markers, chops and frames where the constructor put them, and the next row can
    // press at the same pixels. Positions are left out of the log, since floats would make the
    // strings brittle; dropPos and playPos hold the two that tests compare.
    void logCallbacks()
    {
        auto& w = waveform;
        w.onChopMarkerDropped = [this] (int m, float p, int s) { log ("dropped", m, s); dropPos = p; };
        w.onChopMarkerDragging = [this] (int m, float, int s) { log ("dragging", m, s); };
        // The returned number decides what the waveform releases on mouse up, so
        // ClickPlayReleasesWhatItStarted changes playResult for each row. With the default of 4, a
        // played click logs "release 4".
        w.onPlayPressed = [this] (float p, int s, float, float) { log ("play", s); playPos = p; return playResult; };
        w.onPlayReleased = [this] (int h) { log ("release", h); };
        w.onSavedChopResized = [this] (int s, bool startEdge, float) { log ("resized", s, startEdge ? 1 : 0); };
        w.onSavedChopResizing = [this] (int s, bool, float, float) { log ("resizing", s); };
        w.onDragFinished = [this] { log ("finished"); };
        w.onSavedChopDragStarted = [this] (int s) { log ("moveStarted", s); };
        w.onSavedChopMoving = [this] (int s, float, float) { log ("moving", s); };
        w.onSavedChopMoved = [this] (int s, float) { log ("moved", s); };
        w.onGapContextClick = [this] (float, float, int s) { log ("gapMenu", s); };
        w.onSavedChopContextClick = [this] (int s, float, bool split) { log ("chopMenu", s, split ? 1 : 0); };
        w.onPlaceLockedChop = [this] (float, int s) { log ("placeLocked", s); };
        w.onToggleChopLock = [this] (int m) { log ("toggleLock", m); };
        w.onRemoveLockedChop = [this] (int m) { log ("removeLocked", m); };
        w.onMergeSavedChopsAt = [this] (float) { log ("merge"); };
        w.onMarkerStripClick = [this] (float) { log ("strip"); };
        w.onPoolSaveClick = [this] (float, float, int s) { log ("poolSave", s); };
        w.onSaveFrameToPool = [this] (int f) { log ("saveFrame", f); };
        w.onFrameDragging = [this] (int f, float) { log ("frameDragging", f); };
        w.onFrameDragStarted = [this] (int f) { log ("frameStarted", f); };
        w.onFrameDragEnded = [this] { log ("frameEnded"); };
        w.onFrameCloseClick = [this] (int f) { log ("frameClose", f); };
        w.onFramePlayPressed = [this] (int f) { log ("framePlay", f); };
        w.onFramePlayReleased = [this] { log ("frameRelease"); };
    }

    // Arguments equal to -9 count as not given and are skipped. -1 cannot serve for that, because
    // callbacks pass it as a real value: log ("dropped", 0, -1) gives "dropped 0 -1", while log
    // ("finished") gives just "finished".
    void log (const char* name, int a = -9, int b = -9)
    {
        juce::String entry (name);

        for (auto v : { a, b })
            if (v != -9)
                entry << " " << v;

        calls.add (entry);
    }

    // Each distinct call name once, in order of first appearance.
    juce::String distinctCalls() const
    {
        // Dropping repeats keeps the expected strings independent of how many move events a drag
        // sends: "dragging 0 -1" logged five times and then "dropped 0 -1" reads as two entries.
        // Entries with different arguments stay apart.
        juce::StringArray distinct;

        for (const auto& c : calls)
            distinct.addIfNotAlreadyThere (c);

        return distinct.joinIntoString (", ");
    }

    void moveTo (int x, int y) { waveform.mouseMove (ViewEvents::mouse (waveform, { (float) x, (float) y }, ViewEvents::noButtons)); }

    // JUCE's struct takes reversed before smooth, the opposite of this helper's parameters, so the
    // initialiser swaps them. The pointer's row is fixed at 60, in the body of the waveform and
    // below the marker strip.
    void wheel (int x, float dx, float dy, bool smooth, bool reversed = false)
    {
        juce::MouseWheelDetails details { dx, dy, reversed, smooth, false };
        waveform.mouseWheelMove (ViewEvents::mouse (waveform, { (float) x, 60.0f }, ViewEvents::noButtons), details);
    }

    // Members are destroyed in reverse order, so the waveform goes first, while the window it sits
    // in and the context it was built with still exist. addAndMakeVisible takes no ownership of
    // the child.
    ViewContextRig rig;
    juce::Component window;
    WaveformComponent waveform { rig.context, 2 };
    juce::StringArray calls;
    // Positions lie in 0 to 1, so -1 shows that no callback has stored one yet.
    float dropPos = -1.0f, playPos = -1.0f;
    int playResult = 4;
};
}

// The hit tests over the fixture's lists, at the pixels a producer would point at.
TEST_F (WaveformPointerTest, HitTestsFindWhatLiesUnderThePointer)
{
    const auto h = waveform.hits();
    struct Row { const char* name; int value, want; };
    // The hit tests run while this table is being built; the loop below only compares. The pixels
    // follow from 5 + 1403 p: the marker at 0.1 is at 145.3, so 152 is 6.7 px away and hits, while
    // 154 is 8.7 px away and misses. Chop 0 starts at 425.9, so 429 is 3.1 px off and grabs the
    // edge, while 432 is 6.1 px off and does not.
    const Row rows[] = {
        { "handle of 0.1", h.findMarkerHandleAt (145, 5), 0 },
        { "handle 7 px off", h.findMarkerHandleAt (152, 5), 0 },
        { "handle 9 px off", h.findMarkerHandleAt (154, 5), -1 },
        { "no handle below row 9", h.findMarkerHandleAt (145, 10), -1 },
        { "no handle at a saved chop's edge", h.findMarkerHandleAt (426, 5), -1 },
        { "no handle on a frozen marker in a frame", h.findMarkerHandleAt (987, 5), -1 },
        { "saved chop body", h.findSavedChopAt (560, 60), 0 },
        { "no saved chop right of it", h.findSavedChopAt (650, 60), -1 },
        { "start edge", h.findSavedChopEdgeAt (429, 60).found && h.findSavedChopEdgeAt (429, 60).startEdge ? 1 : 0, 1 },
        { "end edge", h.findSavedChopEdgeAt (634, 60).found && ! h.findSavedChopEdgeAt (634, 60).startEdge ? 1 : 0, 1 },
        { "no edge 6 px off", h.findSavedChopEdgeAt (432, 60).found ? 1 : 0, 0 },
        { "frame body", h.findFrameAt (980, 60), 0 },
        { "frame 3 px slack", h.findFrameAt (844, 60), 0 },
        { "frame end edge", h.findFrameEdgeAt (1125, 60), 0 },
        { "frame at the track start: start edge refused", h.findFrameEdgeAt (7, 60), -1 },
        { "frame at the track start: end edge", h.findFrameEdgeAt (75, 60), 1 },
        { "close button", h.findFrameCloseButtonAt (1115, 12), 0 },
        { "no close button on a 70 px frame's body", h.findFrameCloseButtonAt (40, 60), -1 },
        { "split 0.4", h.canSplitSavedChopAt (0, 0.4f) ? 1 : 0, 1 },
        { "no split 0.0003 from the edge", h.canSplitSavedChopAt (0, 0.3003f) ? 1 : 0, 0 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.value, row.want) << row.name;

    // 0.47 lies between the end of the saved chop and the marker at 0.5, so the gap is bounded by
    // a chop edge on one side and a marker on the other. 0.15 has a marker on each side, at 0.1
    // and 0.2.
    const auto gap = h.findFreeGapAt (0.47f, 60);
    EXPECT_TRUE (gap.valid);
    EXPECT_FLOAT_EQ (gap.start, 0.45f);
    EXPECT_FLOAT_EQ (gap.end, 0.5f);
    EXPECT_FALSE (h.findFreeGapAt (0.15f, 60).valid) << "a whole chop segment is no free gap";
}

// The list of edge cases of the pointer machine, as synthetic events.
TEST_F (WaveformPointerTest, EdgeCasesOfThePressDragReleaseMachine)
{
    struct Row
    {
        const char* name;
        std::function<void()> act;
        const char* want;
    };

    // Presses are resolved by priority, and the rows sit on the borders. At x = 845 the
    // Shift-click is over the handle at 844.7 and within frame 0's slack, and the frame wins. At x
    // = 7 the pointer is 0.6 px from frame 1's start, yet the press falls through to the frame's
    // body and plays it. The popup click at 560 logs a split of 1, because position 0.396 is well
    // clear of both chop edges.
    const Row rows[] = {
        { "a marker handle pressed and released within 2 px reports no drag",
          [this] { ViewEvents::drag (waveform, { 145, 5 }, { 146, 5 }); }, "" },
        { "a Shift-click inside a frame does nothing, even over a handle",
          [this] { ViewEvents::click (waveform, { 845, 5 }, shift); }, "" },
        { "a click at y = 18 is a marker-strip click",
          [this] { ViewEvents::click (waveform, { 215, 18 }); }, "strip" },
        { "a click at y = 19 plays",
          [this] { ViewEvents::click (waveform, { 215, 19 }); }, "play -1, release 4" },
        { "Ctrl and Alt with the left button start no move",
          [this] { ViewEvents::click (waveform, { 560, 60 }, ctrlAlt); }, "play 0, release 4" },
        { "Alt with the left button moves the saved chop",
          [this] { ViewEvents::drag (waveform, { 560, 60 }, { 600, 60 }, alt); }, "moveStarted 0, moving 0, moved 0, finished" },
        { "the right button is the popup click",
          [this] { ViewEvents::click (waveform, { 560, 60 }, ViewEvents::rightButton); }, "chopMenu 0 1" },
        { "a frame starting within 3 px of the track's start is not grabbed by that edge",
          [this] { ViewEvents::click (waveform, { 7, 60 }); }, "framePlay 1, frameRelease" },
        { "its far edge is",
          [this] { ViewEvents::drag (waveform, { 75, 60 }, { 120, 60 }); }, "frameStarted 1, frameDragging 1, frameEnded" },
    };

    for (const auto& row : rows)
    {
        calls.clear();
        row.act();
        EXPECT_EQ (distinctCalls(), juce::String (row.want)) << row.name;
        // A drag left active would swallow the next row's press, so each row also has to return
        // the waveform to idle.
        EXPECT_EQ (waveform.activeDrag(), WaveformComponent::Drag::none) << row.name;
    }
}

// The locked marker at 0.2 is dragged to the first pixel beyond 0.3, which puts it inside the
// saved chop but closer to its edge than a split allows. The last drag report then carries -1,
// while the drop still names saved chop 0.
TEST_F (WaveformPointerTest, AMarkerDroppedJustInsideASavedChopIsOfferedButCannotSplitIt)
{
    // Zoomed so that one pixel is 0.00014 of the track.
    waveform.setVisibleRange (0.15f, 0.35f);
    const auto handleX = (int) std::round (waveform.hits().px (0.2f));
    auto dropX = handleX;

    // The sum predicts the dropped position when the marker keeps its offset to the pointer: 0.2
    // plus the distance travelled. handleX is rounded from 355.75 to 356, so using the position
    // under dropX directly could be off by up to half a pixel. The loop stops at most one pixel,
    // 0.00014, past 0.3, which is well inside the 0.0005 limit checked below.
    while (waveform.xToPosition (dropX) - waveform.xToPosition (handleX) + 0.2f <= 0.3f)
        ++dropX;

    ViewEvents::drag (waveform, { (float) handleX, 5 }, { (float) dropX, 60 });

    const auto inside = dropPos - 0.3f;
    EXPECT_GT (inside, 0.0f);
    EXPECT_LT (inside, 0.0005f);
    // The last two entries are read from the end, since the number of drag reports before them
    // does not matter. A StringArray returns an empty string for an index out of range, so a short
    // log fails the comparison and does not crash.
    EXPECT_EQ (calls[calls.size() - 2], "dragging 1 -1");
    EXPECT_EQ (calls[calls.size() - 1], "dropped 1 0");
}

TEST_F (WaveformPointerTest, FramesUnder30PxOrInLanesUnder19PxHaveNoCloseButton)
{
    struct Row { const char* name; float start, end; int lane, laneCount; bool button; };
    // Widths are written as pixels divided by 1403, so 29.0f / 1403.0f is exactly 29 px on the
    // whole-track view. The pairs 29 and 31 px, and 17 and 20 px per lane, enclose the limits of
    // 30 and 19.
    const Row rows[] = {
        { "wide, whole height", 0.6f, 0.8f, 0, 1, true },
        { "29 px wide", 0.6f, 0.6f + 29.0f / 1403.0f, 0, 1, false },
        { "31 px wide", 0.6f, 0.6f + 31.0f / 1403.0f, 0, 1, true },
        { "seven lanes (17 px each)", 0.6f, 0.8f, 0, 7, false },
        { "six lanes (20 px each)", 0.6f, 0.8f, 0, 6, true },
    };

    for (const auto& row : rows)
    {
        waveform.setFrames ({ { row.start, row.end, 0, row.lane, row.laneCount, {} } });
        const auto h = waveform.hits();
        // The probe sits 12 px left of the frame's end and 10 px below the top of its lane, where
        // a button would be. The lane's top comes from WaveformGeometry, so the probe follows the
        // lane layout. hits() is asked again after each setFrames, so that it covers the new
        // frame.
        const auto top = WaveformGeometry::of (waveform, 0.0f, 1.0f, 1403).laneRows (row.lane, row.laneCount).yTop;
        const auto x = (int) std::round (h.px (row.end) - 12.0f), y = (int) (top + 10.0f);
        EXPECT_EQ (h.findFrameCloseButtonAt (x, y) >= 0, row.button) << row.name;
    }
}

// Several rows use the same point twice to show that a mode outranks what lies under the pointer:
// (145, 5) gives a dragging hand normally and a crosshair in pool save mode, and (560, 60) changes
// from a pointing hand to a dragging hand with Alt.
TEST_F (WaveformPointerTest, CursorFollowsTheTable)
{
    struct Row { const char* name; Point<int> at; bool alt, poolSave; Cursor want; };
    const Row rows[] = {
        { "elsewhere", { 215, 60 }, false, false, Cursor::PointingHandCursor },
        { "marker handle", { 145, 5 }, false, false, Cursor::DraggingHandCursor },
        { "saved chop's edge", { 427, 60 }, false, false, Cursor::LeftRightResizeCursor },
        { "inside a saved chop", { 560, 60 }, false, false, Cursor::PointingHandCursor },
        { "inside a saved chop with Alt", { 560, 60 }, true, false, Cursor::DraggingHandCursor },
        { "frame close button", { 1115, 12 }, false, false, Cursor::PointingHandCursor },
        { "frame edge", { 1125, 60 }, false, false, Cursor::LeftRightResizeCursor },
        { "inside a frame", { 980, 60 }, false, false, Cursor::PointingHandCursor },
        { "inside a frame with Alt", { 980, 60 }, true, false, Cursor::DraggingHandCursor },
        { "pool save mode over a handle", { 145, 5 }, false, true, Cursor::CrosshairCursor },
        { "pool save mode over a frame edge", { 1125, 60 }, false, true, Cursor::CrosshairCursor },
        { "pool save mode elsewhere", { 215, 60 }, false, true, Cursor::CrosshairCursor },
    };

    for (const auto& row : rows)
    {
        // Both modes are set for every row, including back to false, so nothing carries over from
        // the row before. The move comes last, so the cursor that is read belongs to the new
        // modes.
        waveform.setModifierModes (false, row.alt, row.alt);
        waveform.setPoolSaveMode (row.poolSave);
        moveTo (row.at.x, row.at.y);
        EXPECT_EQ (waveform.getMouseCursor(), juce::MouseCursor (row.want)) << row.name;
    }
}

// No move precedes the press, so the cursor has to be right from mouseDown on. Frame 0 gives two
// cursors for the same kind of drag: resize arrows when its edge is grabbed, a dragging hand when
// its body is grabbed with Alt.
TEST_F (WaveformPointerTest, CursorDuringEachDragAndWhileExporting)
{
    struct Row { const char* name; Point<float> at; juce::ModifierKeys mods; WaveformComponent::Drag drag; Cursor want; };
    const Row rows[] = {
        { "marker drag", { 145, 5 }, ViewEvents::leftButton, WaveformComponent::Drag::marker, Cursor::DraggingHandCursor },
        { "edge resize", { 427, 60 }, ViewEvents::leftButton, WaveformComponent::Drag::edgeResize, Cursor::LeftRightResizeCursor },
        { "frame edge drag", { 1125, 60 }, ViewEvents::leftButton, WaveformComponent::Drag::frame, Cursor::LeftRightResizeCursor },
        { "frame grabbed with Alt", { 980, 60 }, alt, WaveformComponent::Drag::frame, Cursor::DraggingHandCursor },
        { "saved chop moved with Alt", { 560, 60 }, alt, WaveformComponent::Drag::savedChopMove, Cursor::DraggingHandCursor },
    };

    for (const auto& row : rows)
    {
        waveform.mouseDown (ViewEvents::mouse (waveform, row.at, row.mods));
        EXPECT_EQ (waveform.activeDrag(), row.drag) << row.name;
        EXPECT_EQ (waveform.getMouseCursor(), juce::MouseCursor (row.want)) << row.name;
        // Releasing at the pressed point ends the drag, so the next row starts from Drag::none.
        waveform.mouseUp (ViewEvents::mouse (waveform, row.at, row.mods));
    }

    // The export flag reaches the waveform in two steps, publish and then a tick; the checks below
    // would still see an interactive waveform without them.
    rig.engineFrame.exportRunning = true;
    rig.publish();
    rig.tick.tick();
    EXPECT_FALSE (waveform.isInteractive());
    EXPECT_EQ (waveform.getMouseCursor(), juce::MouseCursor (Cursor::NormalCursor));

    calls.clear();
    ViewEvents::click (waveform, { 215, 60 });
    // An upward wheel would zoom in around 0.15 and pull the visible end below 1, so an end of
    // exactly 1 proves that the wheel was ignored.
    wheel (215, 0.0f, 0.5f, false);
    EXPECT_TRUE (calls.isEmpty()) << "no gesture while an export runs";
    EXPECT_FLOAT_EQ (waveform.getVisibleEnd(), 1.0f);
}

TEST_F (WaveformPointerTest, DragsReportTheirStepsAndOneEnd)
{
    struct Row { const char* name; Point<float> from, to; juce::ModifierKeys mods; const char* want; };
    // Entries for a resize end in 1 for the start edge and 0 for the end edge. Moves of one pixel
    // count as unmoved: a saved chop that was grabbed then still reports "finished", with no
    // start, move or result before it, whereas a marker handle in the same situation reports
    // nothing, as the edge-case table shows.
    const Row rows[] = {
        { "marker", { 145, 5 }, { 200, 60 }, ViewEvents::leftButton, "dragging 0 -1, dropped 0 -1" },
        { "saved chop's start edge", { 427, 60 }, { 380, 60 }, ViewEvents::leftButton, "resizing 0, resized 0 1, finished" },
        { "saved chop's end edge, unmoved", { 635, 60 }, { 636, 60 }, ViewEvents::leftButton, "finished" },
        { "frame edge", { 1125, 60 }, { 1160, 60 }, ViewEvents::leftButton, "frameStarted 0, frameDragging 0, frameEnded" },
        { "saved chop moved, unmoved", { 560, 60 }, { 561, 60 }, alt, "finished" },
    };

    for (const auto& row : rows)
    {
        calls.clear();
        ViewEvents::drag (waveform, row.from, row.to, row.mods);
        EXPECT_EQ (distinctCalls(), juce::String (row.want)) << row.name;
    }
}

// A resized edge stops on a marker within 8 px, and never closer than 0.05 % to the other edge.
TEST_F (WaveformPointerTest, EdgeResizeSnapsToMarkersWithinItsLimits)
{
    float resized = -1.0f;
    // Replaces the logging callback, because this test needs the position that the log leaves out.
    waveform.onSavedChopResized = [&resized] (int, bool, float pos) { resized = pos; };

    // Pixel 290 is 4.4 px from the marker at 285.6, within the 8 px reach, so the edge takes the
    // marker's exact position and not the pointer's. The second drag presses at 427 again and
    // relies on the box still starting at 0.3.
    ViewEvents::drag (waveform, { 427, 60 }, { 290, 60 });   // near the marker at 0.2 (px 285.6)
    EXPECT_FLOAT_EQ (resized, 0.2f);

    ViewEvents::drag (waveform, { 427, 60 }, { 900, 60 });   // past the end edge
    EXPECT_NEAR (resized, 0.45f - WaveformHitTest::minimumSplitDistance, 1.0e-6f);
}

TEST_F (WaveformPointerTest, ClickPlayReleasesWhatItStarted)
{
    struct Row { const char* name; Point<float> at; int result; const char* want; float wantPos; };
    // A result of 0 or more is a handle and is released as it is. -1 means no handle: over plain
    // track nothing is released, but over a saved chop a release with -1 still follows. -2 is
    // released as -1 too. Positions are (x - 5) / 1403, for example (215 - 5) / 1403 = 0.1497.
    const Row rows[] = {
        { "a chop: its handle is released", { 215, 60 }, 1, "play -1, release 1", 0.1497f },
        { "a saved chop: released with no handle", { 560, 60 }, -1, "play 0, release -1", 0.3956f },
        { "a gap preview (-2) is released", { 664, 60 }, -2, "play -1, release -1", 0.4697f },
        { "nothing started, nothing released", { 215, 60 }, -1, "play -1", 0.1497f },
    };

    for (const auto& row : rows)
    {
        calls.clear();
        playResult = row.result;
        ViewEvents::click (waveform, row.at);
        EXPECT_EQ (distinctCalls(), juce::String (row.want)) << row.name;
        EXPECT_NEAR (playPos, row.wantPos, 0.0005f) << row.name;
    }

    // Within a pixel of the left inset the click plays from the visible start.
    waveform.setVisibleRange (0.12f, 0.3f);
    // Pixel 6 is one pixel right of the inset and would map to about 0.12013 in this range. The
    // exact comparison therefore holds only if the click snaps to the visible start.
    ViewEvents::click (waveform, { 6, 60 });
    EXPECT_FLOAT_EQ (playPos, 0.12f);
}

TEST_F (WaveformPointerTest, WheelFactors)
{
    struct Row { const char* name; float dy; bool smooth, reversed; float want; };
    // A factor below 1 shows less of the track. Stepped wheels give 0.8 or 1.25 a notch, while
    // smooth ones fit 0.8 ^ (dy / 0.06): 0.12 gives 0.8 squared = 0.64, and -0.06 gives 1 / 0.8 =
    // 1.25. The reversed flag flips the sign first.
    const Row rows[] = {
        { "stepped notch up", 0.1f, false, false, 0.8f },
        { "stepped notch down", -0.1f, false, false, 1.25f },
        { "stepped, reversed", 0.1f, false, true, 1.25f },
        { "smooth -0.06", -0.06f, true, false, 1.25f },
        { "smooth +0.12", 0.12f, true, false, 0.64f },
        { "smooth +0.06 reversed", 0.06f, true, true, 1.25f },
        { "no vertical movement", 0.0f, true, false, 1.0f },
    };

    for (const auto& row : rows)
    {
        juce::MouseWheelDetails details { 0.0f, row.dy, row.reversed, row.smooth, false };
        EXPECT_NEAR (WaveformComponent::wheelZoomFactor (details), row.want, 1.0e-5f) << row.name;
    }
}

// One notch up shows 80 % of the span around the pointer, one down 125 %, within [minSpan, 1];
// a sideways wheel pans by the shown span; a pinch scales by 1 / scale.
TEST_F (WaveformPointerTest, WheelAndPinchZoomAroundThePointerAndPan)
{
    struct Row { const char* name; float start, end; std::function<void()> act; float wantStart, wantEnd; };
    // Looks up the pixel when a row's action runs, not when the table is built, so it uses the
    // range that row has just set. This is why the range has to be set before act().
    const auto at = [this] (float pos) { return (int) std::round (waveform.hits().px (pos)); };
    // Zooming in at the centre of 0.2 to 0.6 shrinks the span from 0.4 to 0.32, giving 0.24 to
    // 0.56. In the sideways row a delta of 0.1 counts as 51.2 px of 1403, so the range moves left
    // by 0.4 * 51.2 / 1403 = 0.0146. The tolerance below covers the rounding of the pointer to a
    // whole pixel.
    const Row rows[] = {
        { "notch up", 0.2f, 0.6f, [&] { wheel (at (0.4f), 0.0f, 0.1f, false); }, 0.24f, 0.56f },
        { "notch down", 0.2f, 0.6f, [&] { wheel (at (0.4f), 0.0f, -0.1f, false); }, 0.15f, 0.65f },
        { "notch up at the minimum span", 0.4f, 0.425f, [&] { wheel (at (0.41f), 0.0f, 0.1f, false); }, 0.4f, 0.425f },
        { "notch down on the whole track", 0.0f, 1.0f, [&] { wheel (at (0.5f), 0.0f, -0.1f, false); }, 0.0f, 1.0f },
        { "sideways pans by the span", 0.2f, 0.6f, [&] { wheel (700, 0.1f, 0.0f, true); },
          0.2f - 0.4f * 51.2f / 1403.0f, 0.6f - 0.4f * 51.2f / 1403.0f },
        { "pinch apart", 0.2f, 0.6f, [&] { waveform.mouseMagnify (ViewEvents::mouse (waveform, { (float) at (0.4f), 60 }, ViewEvents::noButtons), 2.0f); },
          0.3f, 0.5f },
        { "pinch of scale 0 does nothing", 0.2f, 0.6f, [&] { waveform.mouseMagnify (ViewEvents::mouse (waveform, { (float) at (0.4f), 60 }, ViewEvents::noButtons), 0.0f); },
          0.2f, 0.6f },
    };

    for (const auto& row : rows)
    {
        waveform.setVisibleRange (row.start, row.end);
        row.act();
        EXPECT_NEAR (waveform.getVisibleStart(), row.wantStart, 2.0e-3f) << row.name;
        EXPECT_NEAR (waveform.getVisibleEnd(), row.wantEnd, 2.0e-3f) << row.name;
    }

    // No zoom during a drag.
    waveform.setVisibleRange (0.0f, 1.0f);
    waveform.mouseDown (ViewEvents::mouse (waveform, { 145, 5 }));
    // Stops the test if no drag began, since the unchanged range checked next would then say
    // nothing about zooming during a drag.
    ASSERT_EQ (waveform.activeDrag(), WaveformComponent::Drag::marker);
    wheel (at (0.4f), 0.0f, 0.1f, false);
    EXPECT_FLOAT_EQ (waveform.getVisibleEnd(), 1.0f);
    waveform.mouseUp (ViewEvents::mouse (waveform, { 145, 5 }));
}

TEST_F (WaveformPointerTest, HoverReportsWhatAClickWouldDo)
{
    // The defaults of -9 differ from the -1 that means "nothing there", so a callback that never
    // ran cannot pass for a report of nothing.
    struct Report { float pos = -1.0f; int saved = -9, frame = -9, split = -9; float gapStart = -9.0f, gapEnd = -9.0f; } last;
    waveform.onHoverChanged = [&last] (float pos, int saved, int frame, int split, float gs, float ge) { last = { pos, saved, frame, split, gs, ge }; };

    struct Row { const char* name; Point<int> at; bool shiftHeld, poolSave; int saved, frame, split; bool gap; };
    // Position 0.15 under x = 215 is a whole chop, which findFreeGapAt refuses, yet pool save mode
    // reports its bounds as a gap. Split names the saved chop only where a click would cut it,
    // with Shift held or in the marker strip at y = 10.
    const Row rows[] = {
        { "a saved chop", { 560, 60 }, false, false, 0, -1, -1, false },
        { "a frame", { 980, 60 }, false, false, -1, 0, -1, false },
        { "Shift over a saved chop splits it", { 560, 60 }, true, false, 0, -1, 0, false },
        { "the marker strip over a saved chop splits it", { 560, 10 }, false, false, 0, -1, 0, false },
        { "pool save mode over a free gap offers it", { 664, 60 }, false, true, -1, -1, -1, true },
        { "pool save mode over a whole chop offers it too", { 215, 60 }, false, true, -1, -1, -1, true },
    };

    for (const auto& row : rows)
    {
        waveform.setModifierModes (row.shiftHeld, false, false);
        waveform.setPoolSaveMode (row.poolSave);
        moveTo (row.at.x, row.at.y);
        EXPECT_EQ (last.saved, row.saved) << row.name;
        EXPECT_EQ (last.frame, row.frame) << row.name;
        EXPECT_EQ (last.split, row.split) << row.name;
        EXPECT_EQ (last.gapStart >= 0.0f, row.gap) << row.name;
    }

    bool left = false;
    waveform.onPointerLeft = [&left] { left = true; };
    ViewEvents::exit (waveform);
    EXPECT_TRUE (left);
}
