/*
 * Drives the strip with pointer, wheel and key events and checks the session, the undo history,
 * the hint text and the repainted areas. Clicks and scrolls act at once, whereas values set from
 * outside, such as the host's tempo, the drum step or an undo, reach the strip when refresh()
 * polls for them; the tests therefore call refresh() after such changes. Time moves only when a
 * test advances the rig's clock, so taps and the tap flash are exact. Tests that count undo steps
 * clear the history just before the gesture, and tests that watch repaints attach the spy only
 * once the strip has settled.
 */
#include "MetronomeRig.h"

#include "support/RepaintSpy.h"
#include "support/ViewEvents.h"

#include <gtest/gtest.h>

// The strip under the pointer, the wheel and the keys over a stand-in for the engine: which edits
// leave undo steps, tap tempo on the strip's clock, typed tempo, the host's tempo lock, and what
// the poll repaints.

namespace
{
using ViewEvents::click;

// GoogleTest builds a new fixture for each test, so each starts with a narrow strip in a host, the
// session's defaults and a clock of its own. Within one test, state carries over from row to row.
class MetronomeTest : public ::testing::Test
{
public:   // the table rows' gestures reach in
    MetronomeWidget& strip() { return *rig.strip; }
    const MetronomeLayout& layout() { return rig.strip->getLayout(); }
    juce::UndoManager& undo() { return rig.rig.undo; }
    juce::String hint() { return rig.rig.hint.get(); }
    float bpm() { return rig.session().clickTrack.bpm.load(); }

    juce::String lastUndoName() { return undo().getUndoDescription(); }

    void wheel (juce::Rectangle<int> area, float deltaY, juce::ModifierKeys mods = {})
    {
        // The braces zero the remaining fields, so the event is a purely vertical scroll.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        strip().mouseWheelMove (ViewEvents::mouse (strip(), rig.centreOf (area), mods), details);
    }

    MetronomeRig rig;
};

// The rows share one strip and run in order: the strip stays expanded and synced after those rows,
// and only the undo history is reset between them. A new row may therefore start from a state that
// earlier rows left behind. Gestures ask for the layout when they run, so they still hit their
// targets after EXPAND has moved the controls.
TEST_F (MetronomeTest, EachClickAndScrollLeavesTheUndoStepsItShould)
{
    struct Row
    {
        const char* name;
        std::function<void (MetronomeTest&)> gesture;
        // Steps are whole undo transactions, so a gesture that edits several values under one name
        // still counts as 1.
        int steps;
        const char* undoName;
    };

    const Row rows[] = {
        { "the on/off glyph", [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().toggleArea)); }, 0, "" },
        { "a tap", [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().tapButton)); }, 0, "" },
        { "the BPM up arrow", [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().bpmUpArrow)); }, 1, "Click BPM Change" },
        { "a scroll on the BPM box", [] (MetronomeTest& t) { t.wheel (t.layout().bpmArea, 0.5f); }, 1, "Click BPM Change" },
        { "a volume scroll on the glyph", [] (MetronomeTest& t) { t.wheel (t.layout().toggleArea, -0.5f); }, 1, "Click Volume Change" },
        { "the snare label", [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().snareLabelArea)); }, 1, "Snare Clap Swap" },
        { "a grid cell", [] (MetronomeTest& t) { click (t.strip(), t.strip().getGrid().cellCentre (2, 5)); }, 1, "Toggle Drum Step" },
        { "EXPAND", [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().lengthButton)); }, 1, "Expand Drum Pattern" },
        { "SYNC", [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().syncButton)); }, 1, "Drum Sync On" },
        { "the next preset arrow", [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().presetNextArrow)); }, 0, "" },
        { "the wheel on the preset box", [] (MetronomeTest& t) { t.wheel (t.layout().presetArea, 1.0f); }, 0, "" },
        { "a right click on the glyph", [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().toggleArea), ViewEvents::rightButton); }, 0, "" },
    };

    for (const auto& row : rows)
    {
        // Without this the count would include the steps of the rows before.
        undo().clearUndoHistory();
        row.gesture (*this);
        EXPECT_EQ ((int) undo().getUndoDescriptions().size(), row.steps) << row.name;

        if (row.steps > 0)
        {
            EXPECT_EQ (lastUndoName(), row.undoName) << row.name;
        }
    }
}

TEST_F (MetronomeTest, TheGlyphAndTheWheelSetTheClickTrack)
{
    // Only a rise is checked, not by how much, so the switch may send more than one notice.
    const auto notices = rig.rig.session->hostNotices;
    click (strip(), rig.centreOf (layout().toggleArea));
    EXPECT_TRUE (rig.session().clickTrack.enabled.load());
    EXPECT_GT (rig.rig.session->hostNotices, notices) << "the host hears of the switch";
    EXPECT_EQ (hint(), "Drum machine is on. Click to toggle it; scroll to set its volume.");

    // The volume moves in steps of 0.05 and stops at the ends.
    rig.session().clickTrack.volume = 0.97f;
    // 0.97 + 0.05 would be 1.02 and is held at 1. The next scroll down starts from that stored 1,
    // which is why it gives 0.95 and not 0.97. At the bottom 0.02 - 0.05 is held at 0.
    wheel (layout().toggleArea, 1.0f);
    EXPECT_FLOAT_EQ (rig.session().clickTrack.volume.load(), 1.0f);
    wheel (layout().toggleArea, -1.0f);
    EXPECT_FLOAT_EQ (rig.session().clickTrack.volume.load(), 0.95f);
    rig.session().clickTrack.volume = 0.02f;
    wheel (layout().toggleArea, -1.0f);
    EXPECT_FLOAT_EQ (rig.session().clickTrack.volume.load(), 0.0f);
}

TEST_F (MetronomeTest, TempoControlsStepByOneOrFiveWithinTheirRange)
{
    struct Row { float from; std::function<void (MetronomeTest&)> gesture; float to; const char* name; };
    // A click needs the button among its modifiers as well as Shift, while the scrolls below pass
    // Shift alone.
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The range is 20 to 300, and a step that would leave it lands on the end: from 22,
    // Shift-scroll asks for 17 and gets 20. The wheel changes the tempo over the grid and TAP as
    // well as over the BPM box, unlike over the on/off glyph, where it sets the volume, and the
    // preset box.
    const Row rows[] = {
        { 120.0f, [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().bpmUpArrow)); }, 121.0f, "up arrow" },
        { 120.0f, [shift] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().bpmDownArrow), shift); }, 115.0f, "down arrow with Shift" },
        { 300.0f, [] (MetronomeTest& t) { click (t.strip(), t.rig.centreOf (t.layout().bpmUpArrow)); }, 300.0f, "up arrow at 300" },
        { 120.0f, [] (MetronomeTest& t) { t.wheel (t.strip().getLayout().gridArea, 1.0f); }, 121.0f, "scroll over the grid" },
        { 120.0f, [] (MetronomeTest& t) { t.wheel (t.strip().getLayout().tapButton, -1.0f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier)); }, 115.0f, "Shift-scroll over TAP" },
        { 22.0f, [] (MetronomeTest& t) { t.wheel (t.strip().getLayout().bpmArea, -1.0f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier)); }, 20.0f, "Shift-scroll at 22" },
    };

    for (const auto& row : rows)
    {
        // Each row sets its own start, so the order of the rows does not matter here.
        rig.session().clickTrack.bpm = row.from;
        row.gesture (*this);
        EXPECT_FLOAT_EQ (bpm(), row.to) << row.name;
    }

    rig.session().clickTrack.bpm = 300.0f;
    strip().mouseMove (ViewEvents::mouse (strip(), rig.centreOf (layout().bpmUpArrow), ViewEvents::noButtons));
    EXPECT_EQ (hint(), "Raise the tempo to 301 BPM (hold Shift to step by 5).") << "the text names one more even at the top";
}

// The tempo is the number of intervals times 60000, divided by the time from the run's first tap
// to its latest. Intervals of 1000 and 100 ms thus give 2 x 60000 / 1100, about 109.09, and not
// the 600 of the last interval alone.
TEST_F (MetronomeTest, TapTempoMeasuresTheAverageOfARunWithoutUndo)
{
    // afterMs is the wait since the tap before, not a time since the start.
    struct Tap { double afterMs; float bpm; const char* name; };
    const Tap taps[] = {
        { 0.0, 120.0f, "a first tap keeps the tempo" },
        { 500.0, 120.0f, "the second sets 120 from one interval" },
        { 500.0, 120.0f, "the third sets 2 x 60000 / 1000" },
        { 3001.0, 120.0f, "a pause of more than 3 s starts a new run and keeps the tempo" },
        { 1000.0, 60.0f, "then one second gives 60" },
        { 100.0, 2.0f * 60000.0f / 1100.0f, "2 x 60000 / 1100" },
        { 3001.0, 2.0f * 60000.0f / 1100.0f, "new run" },
        { 100.0, 300.0f, "100 ms apart is 600 BPM, stored as 300" },
    };

    rig.session().clickTrack.bpm = 120.0f;
    undo().clearUndoHistory();

    for (const auto& tap : taps)
    {
        // The clock has to move before the click, because the strip reads the time of a tap from
        // it.
        rig.clock.advance (tap.afterMs);
        click (strip(), rig.centreOf (layout().tapButton));
        EXPECT_NEAR (bpm(), tap.bpm, 1.0e-3) << tap.name;
    }

    EXPECT_FALSE (undo().canUndo()) << "taps leave no undo step";
}

TEST_F (MetronomeTest, TheTapFlashRepaintsTheWholeStripFor150Ms)
{
    strip().refresh();
    click (strip(), rig.centreOf (layout().tapButton));
    // The spy comes after the click so that the click's own repaint is not counted.
    RepaintSpy spy (strip());

    rig.clock.advance (100.0);
    strip().refresh();
    EXPECT_EQ (spy.area(), strip().getLocalBounds()) << "the flash fades";

    spy.reset();
    // This makes 160 ms since the tap, just past the end of the flash.
    rig.clock.advance (60.0);
    strip().refresh();
    EXPECT_EQ (spy.count(), 0) << "after 150 ms only changes repaint";
}

TEST_F (MetronomeTest, TheMovingStepRepaintsOnlyTheTwoColumns)
{
    rig.session().clickTrack.enabled = true;
    rig.showDrumStep (3);
    // This poll takes in the enabled click track and step 3, so what the spy sees next comes from
    // the move to step 4 alone.
    strip().refresh();
    RepaintSpy spy (strip());

    rig.showDrumStep (4);
    strip().refresh();
    EXPECT_EQ (strip().getPlayingStep(), 4);
    // Both columns are needed, the old one to clear and the new one to light. At this width they
    // span 84 to 98 and 93 to 107, overlapping because each reaches past its step, so the union is
    // 23 px wide and passes the limit of 30 below.
    EXPECT_EQ (spy.area(), strip().getStepColumnBounds (3).getUnion (strip().getStepColumnBounds (4)));
    EXPECT_LT (spy.area().getWidth(), 30);

    spy.reset();
    strip().refresh();
    EXPECT_EQ (spy.count(), 0) << "nothing moved, nothing repaints";

    spy.reset();
    // -1 stands for no playing step. It has no column of its own, which leaves only the old one to
    // repaint.
    rig.showDrumStep (-1);
    strip().refresh();
    EXPECT_EQ (spy.area(), strip().getStepColumnBounds (4)) << "stopping clears the old column only";

    spy.reset();
    rig.session().clickTrack.bpm = 97.0f;
    strip().refresh();
    EXPECT_EQ (spy.area(), strip().getLocalBounds()) << "a change of what it shows repaints everything";
}

TEST_F (MetronomeTest, TypedTempoCommitsOnceAndArrowKeysStayInRange)
{
    rig.session().clickTrack.bpm = 120.0f;
    click (strip(), rig.centreOf (layout().bpmArea));
    auto& entry = strip().getBpmEntry();
    ASSERT_TRUE (entry.isVisible());
    auto* editor = entry.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "120");
    EXPECT_TRUE (layout().bpmArea.contains (entry.getBounds()));

    // This interface's keyPressed also takes the component the key came from, and the strip uses
    // that to tell the entry's keys from others.
    auto& keys = static_cast<juce::KeyListener&> (strip());
    struct Row { juce::String text; int key; juce::String expected; };
    // Arrow keys step the number in the editor, not the last committed tempo, and hold it within
    // 20 to 300: 20 less 1 stays 20, and 300 plus 1 stays 300. The text 9x is not replaced by the
    // current tempo, which would give 121; it counts as a low number and is raised to 20.
    const Row rows[] = {
        { "", juce::KeyPress::upKey, "121" },
        { "20", juce::KeyPress::downKey, "20" },
        { "300", juce::KeyPress::upKey, "300" },
        { "9x", juce::KeyPress::upKey, "20" },
    };

    for (const auto& row : rows)
    {
        editor->setText (row.text, false);
        EXPECT_TRUE (keys.keyPressed (juce::KeyPress (row.key), editor)) << row.text;
        EXPECT_EQ (editor->getText(), row.expected) << row.text;
    }

    EXPECT_FALSE (keys.keyPressed (juce::KeyPress (juce::KeyPress::upKey), &strip())) << "only the entry's keys";

    // Cleared after the arrow keys so that only the commit is counted.
    undo().clearUndoHistory();
    editor->setText ("96", false);
    // Passing false keeps the typed text instead of discarding it. The commit is then called
    // directly, and the two together must still leave a single undo step.
    entry.hideEditor (false);
    entry.onCommit();
    EXPECT_FLOAT_EQ (bpm(), 96.0f);
    EXPECT_FALSE (entry.isVisible());
    EXPECT_EQ ((int) undo().getUndoDescriptions().size(), 1);
    EXPECT_EQ (lastUndoName(), "Click BPM Change");

    // Text that is no positive number is dropped rather than raised to the minimum: 0 and -5 leave
    // the tempo at 96, not at 20. The entry closes all the same.
    for (const auto* text : { "abc", "0", "-5" })
    {
        click (strip(), rig.centreOf (layout().bpmArea));
        // Closing the entry destroys its editor, so the pointer taken earlier is no longer valid
        // and the new editor has to be fetched after each click.
        entry.getCurrentTextEditor()->setText (text, false);
        entry.hideEditor (false);
        entry.onCommit();
        EXPECT_FLOAT_EQ (bpm(), 96.0f) << text;
        EXPECT_FALSE (entry.isVisible()) << text;
    }
}

TEST_F (MetronomeTest, TwoToggledStepsAreTwoUndoSteps)
{
    // The custom pattern is the last entry, whatever the number of presets before it.
    rig.selectPreset ((int) rig.machine().entries.size() - 1);   // the empty custom pattern
    undo().clearUndoHistory();

    // Two quick clicks on the same row must not merge into one transaction, or a single undo would
    // take back both hits.
    click (strip(), strip().getGrid().cellCentre (2, 0));
    click (strip(), strip().getGrid().cellCentre (2, 4));

    EXPECT_EQ ((int) undo().getUndoDescriptions().size(), 2);
    EXPECT_TRUE (rig.machine().pattern[2][0]);
    EXPECT_TRUE (rig.machine().pattern[2][4]);
    EXPECT_EQ (strip().getPresetName(), "CUSTOM 1") << "the custom pattern became a named copy";

    // One undo removes only the later hit, at step 4. The one at step 0 stays, and with it the
    // copy that the first click made.
    rig.rig.commands.undo();
    strip().refresh();
    EXPECT_FALSE (rig.machine().pattern[2][4]);
    EXPECT_TRUE (rig.machine().pattern[2][0]);
}

// Entry 0 is the fixed count. Clicks on its grid and on the snare label are refused with a hint
// that says why, and since nothing changes, no undo step may appear.
TEST_F (MetronomeTest, TheMetronomePresetCannotBeEdited)
{
    rig.selectPreset (0);
    ASSERT_TRUE (rig.machine().isMetronome);
    EXPECT_EQ (strip().getGrid().numRows, 2);
    undo().clearUndoHistory();

    click (strip(), strip().getGrid().cellCentre (0, 0));
    click (strip(), rig.centreOf (layout().snareLabelArea));
    EXPECT_FALSE (undo().canUndo());
    EXPECT_TRUE (hint().startsWith ("Metronome preset: a fixed 4/4 count"));
}

TEST_F (MetronomeTest, ExpandWidensTheStripOnceAndClearsTheGridHover)
{
    strip().mouseMove (ViewEvents::mouse (strip(), strip().getGrid().cellCentre (1, 1), ViewEvents::noButtons));
    click (strip(), rig.centreOf (layout().lengthButton));

    // The strip only reports the new layout; its owner, here the rig, resizes it to the preferred
    // width and counts the calls. A second report for the same change would raise the count to 2.
    EXPECT_EQ (rig.layoutChanges, 1);
    EXPECT_EQ (strip().getShownStepCount(), 32);
    EXPECT_EQ (strip().getWidth(), MetronomeWidget::wideWidth);
    EXPECT_EQ (strip().getLayout().gridArea.getWidth(), 226);

    strip().refresh();
    EXPECT_EQ (rig.layoutChanges, 1) << "the poll finds nothing new";

    // The undo changes the session behind the strip's back, so it takes a poll to notice the 16
    // steps and report a layout again.
    rig.rig.commands.undo();
    strip().refresh();
    EXPECT_EQ (rig.layoutChanges, 2) << "an undo collapses it on the next poll";
    EXPECT_EQ (strip().getWidth(), MetronomeWidget::narrowWidth);
}

// The lock needs SYNC on, a host and a valid host transport. The strip then shows the host's tempo
// while the session's own bpm stays as it was, ready for when SYNC is turned off.
TEST_F (MetronomeTest, WithSyncOnInAHostTheHostsTempoRulesTheStrip)
{
    click (strip(), rig.centreOf (layout().syncButton));
    rig.status().hostTransportValid = true;
    rig.status().hostBpm = 97.4f;
    strip().refresh();
    ASSERT_TRUE (strip().isTempoLockedToHost());
    EXPECT_FLOAT_EQ (strip().getShownBpm(), 97.4f);

    undo().clearUndoHistory();
    const auto before = bpm();
    click (strip(), rig.centreOf (layout().bpmUpArrow));
    // TAP is clicked twice because a first tap keeps the tempo even without the lock.
    click (strip(), rig.centreOf (layout().tapButton));
    click (strip(), rig.centreOf (layout().tapButton));
    wheel (layout().gridArea, 1.0f);
    wheel (layout().bpmArea, 1.0f);
    EXPECT_FLOAT_EQ (bpm(), before);
    EXPECT_FALSE (undo().canUndo());
    // The hint rounds the host's 97.4 to 97, though getShownBpm() keeps the fraction.
    EXPECT_EQ (hint(), "Drum tempo: 97 BPM from your DAW while SYNC is on. Turn SYNC off to set the drum machine's own tempo.");
}

// A plain TEST with its own rig, since the fixture's rig is always in a host. The transport is
// marked valid so that only the standalone flag can be what prevents the lock. The click itself is
// refused: syncToDaw stays off and the hint explains why.
TEST (MetronomeStandalone, SyncNeverLocksTheTempo)
{
    MetronomeRig rig (true);
    const auto& layout = rig.strip->getLayout();
    rig.rig.status->hostTransportValid = true;
    click (*rig.strip, rig.centreOf (layout.syncButton));
    rig.strip->refresh();

    EXPECT_FALSE (rig.machine().syncToDaw);
    EXPECT_FALSE (rig.strip->isTempoLockedToHost());
    EXPECT_EQ (rig.rig.hint.get(), "Drum sync follows a DAW's play, tempo and bars, so it only works with the plugin inside a DAW.");
}

TEST_F (MetronomeTest, HoverTextsNameWhatAClickDoes)
{
    struct Row { std::function<juce::Point<float> (MetronomeTest&)> where; juce::String text; };
    // The label area is cut to its top 8 px, which puts the point at y 7, above the snare label
    // that starts at 16 and has a text of its own. The last point, (210, 58), lies in the gap
    // between the grid's right edge at 207 and the BPM box at 212, so it belongs to no control.
    const Row rows[] = {
        { [] (MetronomeTest& t) { return t.rig.centreOf (t.layout().rowLabelArea.withHeight (8)); },
          "Grid rows, top to bottom: CYMB (cymbal), SNR (snare), KICK, BASS (808)." },
        { [] (MetronomeTest& t) { return t.rig.centreOf (t.layout().snareLabelArea); },
          "Snare row plays a snare. Click to switch it to a clap (saved with the project, applies to every drum preset)." },
        { [] (MetronomeTest& t) { return t.strip().getGrid().cellCentre (0, 0); },
          "Drum grid: 16 steps x 4 parts (Cymbal / Snare / Kick / 808). Click a cell to toggle a hit; editing a genre saves an editable copy of it." },
        { [] (MetronomeTest& t) { return t.rig.centreOf (t.layout().bpmArea); },
          "Drum tempo: 120 BPM. Click to type a value; the arrows, Up/Down, or scroll (Shift for x5) change it." },
        { [] (MetronomeTest& t) { return t.rig.centreOf (t.layout().presetPrevArrow); }, "Previous preset: METRONOME." },
        { [] (MetronomeTest& t) { return t.rig.centreOf (t.layout().presetNextArrow); }, "Next preset: HIP HOP." },
        { [] (MetronomeTest& t) { return t.rig.centreOf (t.layout().presetArea); },
          "Preset: BOOTSNCATS (2 of 21). Editing a genre saves an editable copy; click the arrows or scroll to change preset." },
        { [] (MetronomeTest& t) { return t.rig.centreOf (t.layout().tapButton); },
          "Tap tempo: click in time to set the tempo (now 120 BPM). Two taps set it and each further tap refines the average; pause to start a fresh count." },
        { [] (MetronomeTest& t) { return t.rig.centreOf (t.layout().syncButton); },
          "Drum sync is off: the drum machine runs on its own tempo whether or not your DAW plays. Click to follow the DAW's play, tempo and bars." },
        { [] (MetronomeTest&) { return juce::Point<float> (210.0f, 58.0f); }, "" },
    };

    for (const auto& row : rows)
    {
        // Overwriting the hint first keeps a text left by the previous row from passing as this
        // row's.
        rig.rig.hint.set ("before");
        strip().mouseMove (ViewEvents::mouse (strip(), row.where (*this), ViewEvents::noButtons));
        EXPECT_EQ (hint(), row.text);
    }

    strip().mouseExit (ViewEvents::mouse (strip(), { -5.0f, -5.0f }, ViewEvents::noButtons));
    EXPECT_EQ (hint(), "");
}
}
