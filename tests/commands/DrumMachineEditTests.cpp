/*
 * Drives the drum machine commands and checks the presets, the selection, the undo history and the
 * host notices. The tests start from the default machine and put a preset in place by storing the
 * index directly, which records nothing, before running a command. Editing a step of a built-in
 * preset inserts a copy and selects it, so later indexes shift and some rows depend on those
 * before them. Selecting a preset and setting the swing stay out of the undo history, while step,
 * length, tempo and sync edits go into it.
 */
#include "CommandTestSession.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
class DrumMachineEditTest : public CommandTestSession
{
protected:
    // The default machine has 21 entries, with the metronome at 0 and CUSTOM last at 20, and
    // starts with 16 steps.
    DrumMachineEditTest() { session.drumMachine.store (makeDefaultDrumMachine()); }

    const Model::DrumMachine& machine() const { return session.drumMachine.get(); }

    void select (int index)
    {
        storeDrumMachine (session.drumMachine, true, [index] (Model::DrumMachine& m) { m.activeIndex = index; });
    }

    // The display names from index `from` on, joined with "|".
    juce::String names (int from, int count) const
    {
        // The range is cut off at the last entry, so a caller may ask for more names than exist
        // and see that a copy is gone.
        juce::StringArray result;

        for (int i = from; i < from + count && i < (int) machine().entries.size(); ++i)
            result.add (drumPresetDisplayName (machine().entries[(size_t) i]));

        return result.joinIntoString ("|");
    }

    // Looks up the active index on each call, so after an edit that made a copy this is the copy.
    const DrumPresetEntry& selected() const { return machine().entries[(size_t) machine().activeIndex]; }

    // Counts the steps that are on across all rows, from `from` up to but not including `to`; 16
    // to 32 is the second bar.
    static int onSteps (const DrumPresetEntry& entry, int from, int to)
    {
        int count = 0;
        for (const auto& row : entry.steps)
            for (int s = from; s < to; ++s)
                count += row[(size_t) s] ? 1 : 0;
        return count;
    }
};
}

TEST_F (DrumMachineEditTest, StepsThroughThePresetsWrappingAtBothEnds)
{
    struct Row { int from; int delta; int to; };
    // With 21 entries, 3 + 42 = 45 wraps to 3. The smallest int leaves a remainder of -2, which
    // wraps to 19; it has no positive counterpart, so negating it would overflow.
    const Row rows[] = { { 0, -1, 20 }, { 20, 1, 0 }, { 1, 1, 2 }, { 5, -1, 4 }, { 3, 42, 3 }, { 0, std::numeric_limits<int>::min(), 19 } };

    for (const auto& row : rows)
    {
        select (row.from);
        const auto selections = machine().selectionRevision;
        const auto revision = session.modelRevision.load();
        const auto notices = session.hostNotices;

        commands.drums.stepDrumPreset (row.delta);

        EXPECT_EQ (machine().activeIndex, row.to) << row.from << " + " << row.delta;
        // Counts a selection even when the step lands on the same preset, as 3 + 42 does. The host
        // is told, but the model revision and the undo history stay as they were.
        EXPECT_EQ (machine().selectionRevision, selections + 1);
        EXPECT_EQ (machine().isMetronome, row.to == 0);
        EXPECT_EQ (session.hostNotices, notices + 1);
        EXPECT_EQ (session.modelRevision.load(), revision);
        EXPECT_FALSE (undoManager.canUndo());
    }

    // With a default-constructed machine in place of the presets, the step must select nothing.
    session.drumMachine.store ({});
    commands.drums.stepDrumPreset (1);
    EXPECT_EQ (machine().selectionRevision, 0);
}

TEST_F (DrumMachineEditTest, EditingAPresetMakesNamedCopiesAfterItsEarlierCopies)
{
    struct Row
    {
        const char* name;
        std::function<void()> act;
        const char* namesFrom2;   // display names of entries 2..6
        const char* selectedName;
        int entries;
    };

    // The rows run in order on one machine. The two HIP HOP copies go in at 3 and 4 and push
    // CUSTOM from 20 to 22, where the last two rows select it. Editing a copy changes it in place,
    // so the second row adds no entry.
    const Row rows[] = {
        { "edit HIP HOP", [this] { select (2); commands.drums.toggleDrumStep (drumRowKick, 3); },
          "HIP HOP|HIP HOP*|BR FUNK|BR FUNK2|BR MIAMI", "HIP HOP*", 22 },
        { "edit the copy itself", [this] { commands.drums.toggleDrumStep (drumRowCymbal, 5); },
          "HIP HOP|HIP HOP*|BR FUNK|BR FUNK2|BR MIAMI", "HIP HOP*", 22 },
        { "edit HIP HOP again", [this] { commands.drums.stepDrumPreset (-1); commands.drums.toggleDrumStep (0, 0); },
          "HIP HOP|HIP HOP*|HIP HOP* 2|BR FUNK|BR FUNK2", "HIP HOP* 2", 23 },
        { "edit CUSTOM", [this] { select (22); commands.drums.toggleDrumStep (1, 1); },
          "HIP HOP|HIP HOP*|HIP HOP* 2|BR FUNK|BR FUNK2", "CUSTOM 1", 24 },
        { "edit CUSTOM again", [this] { select (22); commands.drums.toggleDrumStep (1, 2); },
          "HIP HOP|HIP HOP*|HIP HOP* 2|BR FUNK|BR FUNK2", "CUSTOM 2", 25 },
    };

    for (const auto& row : rows)
    {
        row.act();
        EXPECT_EQ (names (2, 5), row.namesFrom2) << row.name;
        EXPECT_EQ (drumPresetDisplayName (selected()), row.selectedName) << row.name;
        EXPECT_EQ ((int) machine().entries.size(), row.entries) << row.name;
        EXPECT_EQ (undoManager.getUndoDescription(), "Toggle Drum Step") << row.name;
    }

    EXPECT_EQ (names (22, 3), "CUSTOM|CUSTOM 1|CUSTOM 2");

    // The first copy: the genre's bar 1 with kick step 3 turned on and cymbal step 5 turned off
    // again, bar 2 empty in 16-step mode.
    const auto& copy = machine().entries[3];
    auto expected = getDrumPresetPattern (machine().entries[2]);
    expected[drumRowKick][3] = ! expected[drumRowKick][3];
    expected[drumRowCymbal][5] = ! expected[drumRowCymbal][5];
    for (auto& row : expected)
        std::fill (row.begin() + 16, row.end(), false);
    EXPECT_EQ (copy.steps, expected);
    // The pattern to be played must follow the selected entry, here CUSTOM 2.
    EXPECT_EQ (machine().pattern, selected().steps);

    // Undoing the custom edit takes its copy away again and selects CUSTOM.
    ASSERT_TRUE (UndoableStateCommand::undoEdit (session, undoManager));
    // Only the last edit is undone: CUSTOM 1 came from an earlier step and stays.
    EXPECT_EQ (names (22, 3), "CUSTOM|CUSTOM 1");
    EXPECT_EQ (machine().activeIndex, 22);
}

TEST_F (DrumMachineEditTest, StepsOutsideTheGridOrOnTheMetronomeDoNothing)
{
    struct Row { const char* name; int selected; int row; int step; };
    const Row rows[] = {
        { "row -1", 2, -1, 0 }, { "row 4", 2, 4, 0 }, { "step -1", 2, 0, -1 }, { "step 32", 2, 0, 32 },
        { "step 20 of a 16-step pattern", 2, 0, 20 }, { "the metronome", 0, 0, 0 },
    };

    for (const auto& row : rows)
    {
        select (row.selected);
        // Read after the selection, which is a store of its own, so that only the toggle could
        // change it.
        const auto before = machine().revision;
        commands.drums.toggleDrumStep (row.row, row.step);
        EXPECT_EQ (machine().revision, before) << row.name;
        // Zero is the state of a new session; neither selecting a preset nor a refused toggle may
        // move the revision or notify the host.
        expectNothingRecorded (0, 0, row.name);
    }
}

TEST_F (DrumMachineEditTest, InThirtyTwoStepsACopyKeepsItsSecondBarAndExpandingFillsAnEmptyOne)
{
    commands.drums.toggleDrumPatternLength();
    EXPECT_EQ (machine().stepCount, 32);
    EXPECT_EQ (undoManager.getUndoDescription(), "Expand Drum Pattern");

    select (2);
    commands.drums.toggleDrumStep (drumRowKick, 20);
    // The genre's second bar has as many steps on as its first, and the toggle at step 20 adds
    // one.
    EXPECT_EQ (onSteps (selected(), 16, 32), onSteps (selected(), 0, 16) + 1);

    struct Row { const char* name; int bar2Step; int expectedBar2; };
    // An expected count of -1 stands for as many steps as bar 1 has.
    const Row rows[] = { { "empty bar 2 repeats bar 1", -1, -1 }, { "bar 2 with one step stays", 18, 1 } };

    for (const auto& row : rows)
    {
        // Copies are inserted after their source, so index 6 is still the same genre in the second
        // pass.
        select (6);   // a built-in genre
        commands.drums.toggleDrumPatternLength();   // to 16
        ASSERT_EQ (machine().stepCount, 16);
        commands.drums.toggleDrumStep (drumRowSnare, 4);
        // A copy by value, changed and stored past the commands, because step edits in 16-step
        // mode cannot reach bar 2.
        auto machineCopy = machine();
        auto& entry = machineCopy.entries[(size_t) machineCopy.activeIndex];
        clearDrumPresetSecondBar (entry);
        if (row.bar2Step >= 0)
            entry.steps[0][(size_t) row.bar2Step] = true;
        session.drumMachine.store (machineCopy);

        commands.drums.toggleDrumPatternLength();
        const auto bar1 = onSteps (selected(), 0, 16);
        EXPECT_EQ (onSteps (selected(), 16, 32), row.expectedBar2 < 0 ? bar1 : row.expectedBar2) << row.name;
    }

    // Collapsing hides bar 2 without touching it; expanding shows it again.
    const auto steps = selected().steps;
    commands.drums.toggleDrumPatternLength();
    EXPECT_EQ (undoManager.getUndoDescription(), "Collapse Drum Pattern");
    commands.drums.toggleDrumPatternLength();
    EXPECT_EQ (selected().steps, steps);
}

TEST_F (DrumMachineEditTest, ClickTempoAndSwingAreClamped)
{
    struct Row { float bpm; float stored; };
    // Tempos are held to 20 to 300. NaN compares false with both bounds and must end up at the
    // lower one. The repeated 120 still records a step.
    const Row tempos[] = { { 10.0f, 20.0f }, { 300.5f, 300.0f }, { 120.0f, 120.0f }, { 120.0f, 120.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 20.0f } };

    for (const auto& row : tempos)
    {
        undoManager.clearUndoHistory();
        commands.drums.setClickTrackBpm (row.bpm);
        EXPECT_EQ (session.clickTrack.bpm.load(), row.stored) << row.bpm;
        EXPECT_EQ (undoManager.getUndoDescription(), "Click BPM Change");
    }

    undoManager.clearUndoHistory();
    const auto notices = session.hostNotices;
    // Reuses the tempo row, so `bpm` holds a swing here. Its range is 0 to 1, and NaN again
    // becomes the lower bound.
    const Row swings[] = { { 1.3f, 1.0f }, { -0.2f, 0.0f }, { 0.5f, 0.5f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f } };

    for (const auto& row : swings)
    {
        commands.drums.setDrumSwing (row.bpm);
        EXPECT_EQ (machine().swing, row.stored) << row.bpm;
    }

    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (session.hostNotices, notices);
}

TEST_F (DrumMachineEditTest, SyncFollowsTheHostOnlyInsideOne)
{
    host.standalone = true;
    commands.drums.toggleDrumSync();
    // The session is new, so zeros mean that the refused toggle left no trace.
    expectNothingRecorded (0, 0, "standalone");
    EXPECT_FALSE (machine().syncToDaw);

    host.standalone = false;
    commands.drums.toggleDrumSync();
    EXPECT_TRUE (machine().syncToDaw);
    EXPECT_EQ (undoManager.getUndoDescription(), "Drum Sync On");
    commands.drums.toggleDrumSync();
    EXPECT_FALSE (machine().syncToDaw);
    EXPECT_EQ (undoManager.getUndoDescription(), "Drum Sync Off");

    // One undo takes back only the switch to off, so on and off are separate steps.
    ASSERT_TRUE (UndoableStateCommand::undoEdit (session, undoManager));
    EXPECT_TRUE (machine().syncToDaw);
}
