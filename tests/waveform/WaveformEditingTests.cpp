#include "ScreenWaveformTest.h"

#include "support/ManualClock.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"

#include "ui/pool/ChopPoolStrip.h"
#include "ui/waveform/TrackWaveformFeed.h"
#include "ui/trackpage/WaveformEditing.h"
#include "ui/waveform/WaveformHints.h"

#include <gtest/gtest.h>

namespace
{
// The screen of the waveform tests on track page 3 (track 2: eight seconds of audio, markers
// every 12.5 %, saved chops over 10..30, 20..40 and 40..50 %, the last named "Snare", and a frame
// over 62.5..87.5 %), with an editing of its own where a test needs one.
struct WaveformEditingTest : ScreenWaveformTest
{
    TrackRecord& track() { return rig.session->getTrack (2); }
    WaveformComponent& waveform() { return screen->getWaveform (2); }
    juce::String hint() { return rig.context.hint().get(); }

    // The x of a fraction of the track on the waveform.
    int xOf (float position)
    {
        for (int x = 0; x < waveform().getWidth(); ++x)
            if (waveform().xToPosition (x) >= position)
                return x;

        return waveform().getWidth() - 1;
    }

    juce::Point<float> at (float position, float y) { return { (float) xOf (position), y }; }

    // An editing over the shown page's waveform and strip, in place of the page's own.
    std::unique_ptr<WaveformEditing> makeEditing (UiClock& clock = UiClock::system())
    {
        feed = std::make_unique<TrackWaveformFeed> (rig.context, waveform());
        return std::make_unique<WaveformEditing> (rig.context, waveform(), screen->getPoolStrip (2), *feed, clock);
    }

    std::unique_ptr<TrackWaveformFeed> feed;
};
}

TEST_F (WaveformEditingTest, HintTextsSayWhatIsUnderThePointerAndWhatAClickDoes)
{
    using Hover = WaveformHints::Hover;
    const auto drag = "   Drag either edge to resize, across another chop to overlap, right-click for options";

    struct Row { const char* name; Hover hover; juce::String text; };

    const Row rows[] = {
        { "a frame",                     { 0.7f, -1, 0 },                                          "Frame  5s 0ms to 7s 0ms  (2s 0ms)" },
        { "a frame, pool save",          { 0.7f, -1, 0, -1, -1, -1, false, true },                 "Frame  5s 0ms to 7s 0ms  (2s 0ms)   Click to save it as a chop" },
        { "a frame, Alt",                { 0.7f, -1, 0, -1, -1, -1, false, false, true, true },    "Frame  5s 0ms to 7s 0ms  (2s 0ms)   Drag to move it" },
        { "Shift on a saved chop",       { 0.45f, 2, -1, -1, -1, -1, true },                       "Chop 3 (Snare)   Shift+click to split it into 3 and 4" },
        { "Shift on nothing",            { 0.5f, -1, -1, -1, -1, -1, true },                       "4s 0ms   Shift+click to place a chop here" },
        { "pool save on a saved chop",   { 0.45f, 2, -1, -1, -1, -1, false, true },                "Chop 3 (Snare)   Click to delete it from the pool" },
        { "pool save on a gap",          { 0.55f, -1, -1, -1, 0.5f, 0.625f, false, true },          "4s 0ms to 5s 0ms  (1s 0ms)   Click to save it as a chop" },
        { "the marker strip over a chop", { 0.45f, -1, -1, 2 },                                    "Chop 3 (Snare)   Click to split it into 3 and 4" },
        { "a saved chop",                { 0.45f, 2, -1 },                                         juce::String ("Chop 3 (Snare)  3s 200ms to 4s 0ms  (0s 800ms)") + drag },
        { "a saved chop, Alt",           { 0.45f, 2, -1, -1, -1, -1, false, false, true, true },   "Chop 3 (Snare)  3s 200ms to 4s 0ms  (0s 800ms)   Drag to move it" },
        { "a chop past the pool",        { 0.45f, 7, -1 },                                         juce::String ("Chop 8 ()  0s 0ms to 0s 0ms  (0s 0ms)") + drag },
        { "nothing",                     { 0.5f },                                                 "4s 0ms" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (WaveformHints::hoverText (*rig.session, 2, 8.0f, row.hover), row.text) << row.name;

    EXPECT_EQ (WaveformHints::markerDragText (*rig.session, 2, 8.0f, 0.45f, 2), "3s 600ms   Drop to split Chop 3 (Snare) into 3 and 4");
    EXPECT_EQ (WaveformHints::markerDragText (*rig.session, 2, 8.0f, 0.45f, -1), "3s 600ms");
    EXPECT_EQ (WaveformHints::frameLabelText (*rig.session, 2, 8.0f, 1), "");

    // An octave up plays the frame in half its track time; a source tempo of 0 counts as 120.
    for (const auto sourceTempo : { 120.0f, 0.0f })
    {
        track().speed.speedSemitone = 12.0f;
        track().originalTempo.originalTempo = sourceTempo;
        EXPECT_EQ (WaveformHints::framePlayText (*rig.session, 2, 8.0f, 0),
                   "Playing the framed 1s 0ms. Keep holding to repeat it. Hold Ctrl and click inside it to save it as a chop") << sourceTempo;
    }

    EXPECT_EQ (WaveformHints::framePlayText (*rig.session, 2, 8.0f, 3), "");
}

// A resize drag moves the strip's tiles at most every 100 ms of the clock, and its end lets them go.
TEST_F (WaveformEditingTest, TheStripFollowsAResizedEdgeAtMostEveryHundredMilliseconds)
{
    ManualClock clock (1000.0);
    const auto editing = makeEditing (clock);
    const auto& preview = screen->getPoolStrip (2).getEdgeDragPreview();

    struct Row { double advanceMs; float newPos; bool active; float to; };

    const Row rows[] = {
        { 0.0,   0.52f, true,  52.0f },   // the first step shows at once
        { 50.0,  0.54f, true,  52.0f },   // 50 ms later: held back
        { 49.0,  0.56f, true,  52.0f },   // 99 ms after the last shown step: still held back
        { 1.0,   0.58f, true,  58.0f },   // 100 ms: shown
        { 150.0, 0.58f, true,  58.0f },   // the same edge again: nothing new
    };

    for (const auto& row : rows)
    {
        clock.advance (row.advanceMs);
        waveform().onSavedChopResizing (2, false, 0.5f, row.newPos);
        EXPECT_EQ (preview.active, row.active) << row.newPos;
        EXPECT_FLOAT_EQ (preview.fromPercent, 50.0f) << row.newPos;
        EXPECT_FLOAT_EQ (preview.toPercent, row.to) << row.newPos;
    }

    EXPECT_EQ (hint(), "4s 640ms");
    waveform().onDragFinished();
    EXPECT_FALSE (preview.active);
    EXPECT_EQ (hint(), "");
}

// The gestures through the waveform's own pointer handling: a framed save, a moved and a resized
// saved chop, each drawn while it is previewed and after it is committed.
TEST_F (WaveformEditingTest, GesturesOnTheWaveformEditTheModelAndTheirPreviewsEndWithTheDrag)
{
    ReviewSheet sheet ("waveform-editing");
    auto& view = waveform();
    const auto y = (float) view.getHeight() - 12.0f;
    sheet.add ("track page 3 as it starts", *screen);

    // Alt-drag the Snare chop right: previewed on the way, committed once at the release.
    const auto from = at (0.45f, y), to = at (0.55f, y);
    view.mouseDown (ViewEvents::mouse (view, from, from, ViewEvents::leftButton.withFlags (juce::ModifierKeys::altModifier)));

    for (int step = 1; step <= 4; ++step)
        view.mouseDrag (ViewEvents::mouse (view, from + (to - from) * (float) step / 4.0f, from,
                                           ViewEvents::leftButton.withFlags (juce::ModifierKeys::altModifier)));

    EXPECT_TRUE (hint().startsWith ("Chop 3 (Snare)  ")) << hint();
    sheet.add ("moving Snare (preview)", view);
    EXPECT_EQ (track().savedChops.get().chops[2].startPercent, 40.0) << "nothing changes before the release";

    view.mouseUp (ViewEvents::mouse (view, to, from, ViewEvents::noButtons));
    EXPECT_NEAR (track().savedChops.get().chops[2].startPercent, 50.0, 0.5);
    EXPECT_EQ (rig.undo.getUndoDescription(), "Move Saved Chop");
    EXPECT_NEAR (view.getBoxes()[2].start, 0.5f, 0.005f) << "the boxes are handed over at once";
    sheet.add ("Snare moved", view);

    // Drag Snare's end edge out: the preview shows the new edge, the release commits it.
    rig.tick.tick();
    const auto edge = at ((float) track().savedChops.get().chops[2].endPercent / 100.0f, y);
    const auto out = edge + juce::Point<float> (40.0f, 0.0f);
    view.mouseDown (ViewEvents::mouse (view, edge, edge, ViewEvents::leftButton));

    for (int step = 1; step <= 4; ++step)
        view.mouseDrag (ViewEvents::mouse (view, edge + (out - edge) * (float) step / 4.0f, edge, ViewEvents::leftButton));

    sheet.add ("resizing Snare (preview)", view);
    const auto endBefore = track().savedChops.get().chops[2].endPercent;
    view.mouseUp (ViewEvents::mouse (view, out, edge, ViewEvents::noButtons));
    EXPECT_GT (track().savedChops.get().chops[2].endPercent, endBefore + 1.0);
    EXPECT_EQ (rig.undo.getUndoDescription(), "Resize Saved Chop");
    EXPECT_EQ (hint(), "");

    // A click on the frame in the pool save mode saves the framed span and takes the frame away.
    rig.context.screen.poolSaveMode = true;
    rig.tick.tick();
    const auto inFrame = at (0.75f, (float) view.getHeight() - 12.0f);
    ViewEvents::click (view, inFrame);
    const auto& saved = track().savedChops.get();
    ASSERT_EQ (saved.count, 4);
    EXPECT_EQ (saved.chops[3].startPercent, 62.5);
    EXPECT_EQ (saved.chops[3].endPercent, 87.5);
    EXPECT_EQ (track().chopFrames.get().count, 0);
    EXPECT_EQ (rig.undo.getUndoDescription(), "Save Framed Chop To Pool");
    EXPECT_FALSE (rig.context.screen.poolSaveMode) << "the save tile's mode serves one save";
    EXPECT_EQ (screen->getPoolStrip (2).getHeldChop(), -1);

    for (int t = 0; t < 3; ++t)   // the strip refreshes on every other tick
        rig.tick.tick();

    EXPECT_EQ (screen->getPoolStrip (2).getNumTiles(), 4);
    sheet.add ("the frame saved as a chop", *screen);
    sheet.write();
}

TEST_F (WaveformEditingTest, ARightClickInAGapSavesItAndOnASavedChopItsMenuSaysWhatItCanDo)
{
    auto& view = waveform();
    const auto y = (float) view.getHeight() - 12.0f;

    // 62.5..75 % is a free gap once the frame is gone.
    track().chopFrames.store ({});
    rig.tick.tick();
    ViewEvents::click (view, at (0.7f, y), ViewEvents::rightButton);
    const auto& saved = track().savedChops.get();
    ASSERT_EQ (saved.count, 4) << hint();
    EXPECT_EQ (saved.chops[3].startPercent, 62.5);
    EXPECT_EQ (saved.chops[3].endPercent, 75.0);
    EXPECT_EQ (hint(), "Saved Chop 1 to this page's pool");
    EXPECT_EQ (screen->getPoolStrip (2).getHeldChop(), 3) << "the new chop is the one held";

    struct Row { int poolCount; bool canSplit; const char* duplicate; bool duplicateEnabled; const char* split; bool splitEnabled; };

    const Row rows[] = {
        { 4,  true,  "Duplicate",             true,  "Split",                     true },
        { 4,  false, "Duplicate",             true,  "Split (too close to edge)", false },
        { 20, true,  "Duplicate (pool full)", false, "Split (pool full)",         false },
    };

    const auto editing = makeEditing();

    for (const auto& row : rows)
    {
        auto pool = track().savedChops.get();
        pool.count = row.poolCount;
        track().savedChops.store (pool);

        auto menu = editing->buildSavedChopMenu (row.canSplit);
        juce::PopupMenu::MenuItemIterator items (menu);
        juce::StringArray texts;
        juce::Array<bool> enabled;

        while (items.next())
        {
            texts.add (items.getItem().text);
            enabled.add (items.getItem().isEnabled);
        }

        EXPECT_EQ (texts.joinIntoString ("|"), juce::String (row.duplicate) + "|" + row.split + "|Delete") << row.poolCount;
        EXPECT_EQ (enabled[0], row.duplicateEnabled) << row.poolCount;
        EXPECT_EQ (enabled[1], row.splitEnabled) << row.poolCount;
        EXPECT_TRUE (enabled[2]) << row.poolCount;
    }

    // Delete from the menu lets the strip's held chop go.
    editing->runSavedChopMenuItem (3, 0.7f, WaveformEditing::deleteItem);
    EXPECT_EQ (track().savedChops.get().count, 19);
    EXPECT_EQ (screen->getPoolStrip (2).getHeldChop(), -1);
}
