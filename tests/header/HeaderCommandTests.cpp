/*
 * Runs the editing commands on a rig built afresh for each test or table row, then compares the
 * track's values and the undo history with what one click should leave. Starting values are
 * written straight into the track's fields, which adds no undo step, so the counts read afterwards
 * belong to the command alone. Where a command changes something, a single undo is often run last
 * to show that it brings the starting values back.
 */
#include "support/ViewContextRig.h"

#include <gtest/gtest.h>

// The commands the header's controls call: the arrows' step rule, auto-round turned on as one
// step, and the switches' named undo steps.

namespace
{
struct Commands
{
    // The commands are given no track and work on the active page's, so this page and the index in
    // track() must change together: page 3 goes with index 2.
    Commands() { rig.session->activePage = 3; }   // track C

    TrackRecord& track() { return rig.session->getTrack (2); }
    EditingCommands& commands() { return rig.commands; }
    juce::String lastUndoName() { return rig.undo.getUndoDescription(); }
    int transactions() { return rig.undo.getUndoDescriptions().size(); }

    ViewContextRig rig;
};
}

TEST (HeaderCommands, ArrowsStepToWholeSemitonesWithinATolerance)
{
    struct Case { float value; float up, down; };
    // A value 0.0005 from a whole semitone counts as being on it, so 2.9995 steps up to 4, not 3.
    // At 2.998 the gap of 0.002 is too wide, and up gives 3.
    const Case cases[] = {
        { 3.0f, 4.0f, 2.0f }, { 2.5f, 3.0f, 2.0f }, { 2.9995f, 4.0f, 2.0f }, { 3.0005f, 4.0f, 2.0f },
        { 0.0005f, 1.0f, -1.0f }, { -0.0005f, 1.0f, -1.0f }, { -2.5f, -2.0f, -3.0f }, { 2.998f, 3.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (TrackTuning::semitoneStep (c.value, 1), c.up) << c.value;
        EXPECT_EQ (TrackTuning::semitoneStep (c.value, -1), c.down) << c.value;
    }
}

TEST (HeaderCommands, AutoRoundTurnsOnWithItsCorrectionInOneStep)
{
    Commands c;
    c.track().autoRoundTempo.enabled = false;
    c.track().originalTempo.originalTempo = 100.0f;
    // The tempo is 100 + 0.3 = 100.3, which rounds to 100, so the offset must come back as 0.
    c.track().tempo.bpmPlusMinus = 0.3f;

    c.commands().tuning.turnAutoRoundTempoOn();

    EXPECT_TRUE (c.track().autoRoundTempo.enabled.load());
    EXPECT_NEAR (c.track().tempo.bpmPlusMinus.load(), 0.0f, 1.0e-4f);
    EXPECT_EQ (c.lastUndoName(), "Auto-Round Tempo");
    EXPECT_EQ (c.transactions(), 1);
    // The flag and the tempo correction are two actions in one transaction, which is why the
    // single undo below restores both.
    EXPECT_EQ (c.rig.undo.getNumActionsInCurrentTransaction(), 2);

    c.commands().undo();
    EXPECT_FALSE (c.track().autoRoundTempo.enabled.load());
    EXPECT_FLOAT_EQ (c.track().tempo.bpmPlusMinus.load(), 0.3f);
}

TEST (HeaderCommands, AutoRoundOnAWholeTempoRecordsTheFlagAlone)
{
    Commands c;
    c.track().autoRoundTempo.enabled = false;
    c.track().originalTempo.originalTempo = 100.0f;
    // 102.004 is close enough to 102 to count as whole, so the offset keeps its 0.004 and no tempo
    // action is recorded.
    c.track().tempo.bpmPlusMinus = 2.004f;

    c.commands().tuning.turnAutoRoundTempoOn();

    EXPECT_FLOAT_EQ (c.track().tempo.bpmPlusMinus.load(), 2.004f);
    EXPECT_EQ (c.rig.undo.getNumActionsInCurrentTransaction(), 1);
}

TEST (HeaderCommands, SwitchesAreNamedUndoSteps)
{
    using Mode = Model::TrackTriggerMode;
    struct Case { const char* name; std::function<void (Commands&)> click; std::function<int (Commands&)> read; int before, after; };
    // Midi Hold leads to gate from both hybrid and shot, so undo has to restore the mode that was
    // set before, not simply toggle back.
    const Case cases[] = {
        { "Midi Hold", [] (Commands& c) { c.commands().trackModes.toggleMidiHold(); },
          [] (Commands& c) { return c.track().triggerMode.mode.load(); }, Mode::hybrid, Mode::gate },
        { "Midi Hold", [] (Commands& c) { c.commands().trackModes.toggleMidiHold(); },
          [] (Commands& c) { return c.track().triggerMode.mode.load(); }, Mode::gate, Mode::hybrid },
        { "Midi Hold", [] (Commands& c) { c.commands().trackModes.toggleMidiHold(); },
          [] (Commands& c) { return c.track().triggerMode.mode.load(); }, Mode::shot, Mode::gate },
        { "Track Polyphony", [] (Commands& c) { c.commands().trackModes.toggleOverlap(); },
          [] (Commands& c) { return (int) c.track().polyphony.isPolyphonic.load(); }, 0, 1 },
        { "Reverse Audio", [] (Commands& c) { c.commands().trackModes.toggleReverse(); },
          [] (Commands& c) { return (int) c.track().reverse.isReversed.load(); }, 0, 1 },
    };

    for (const auto& row : cases)
    {
        Commands c;
        c.track().triggerMode.mode = juce::String (row.name) == "Midi Hold" ? row.before : (int) Mode::hybrid;
        // In a Midi Hold row these flags are derived from a mode number, which does no harm
        // because that row reads only the mode.
        c.track().polyphony.isPolyphonic = row.before != 0;
        c.track().reverse.isReversed = row.before != 0;

        row.click (c);
        EXPECT_EQ (row.read (c), row.after) << row.name;
        EXPECT_EQ (c.lastUndoName(), row.name);
        EXPECT_EQ (c.transactions(), 1) << row.name;
        EXPECT_EQ (c.rig.session->hostNotices, 1) << row.name;

        c.commands().undo();
        EXPECT_EQ (row.read (c), row.before) << row.name << " undone";
    }
}

TEST (HeaderCommands, ReverseIsIgnoredWhileAReversalRuns)
{
    Commands c;
    c.rig.status->jobs.reverseRunning = true;
    c.commands().trackModes.toggleReverse();
    EXPECT_FALSE (c.track().reverse.isReversed.load());
    // An ignored click must not leave an empty undo step either.
    EXPECT_EQ (c.transactions(), 0);
}
