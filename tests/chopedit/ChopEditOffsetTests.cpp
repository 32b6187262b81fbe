/*
 * Drives the chop editor panel through a rig and checks what reaches the stored chop, the undo
 * history, the hint line and the shared explore and preview state. An action goes in as a click, a
 * typed commit, a mouse event or a directly called callback; a poll of the panel then brings the
 * controls in line with the model. Tests mostly count undo steps before and after, since one user
 * action should give one step or none. Many tables run in order on one chop, so a row often starts
 * from what the row above left behind.
 */
#include "ChopEditPanelRig.h"

#include "support/ViewEvents.h"

#include "ui/chopedit/ChopEditTexts.h"

#include <gtest/gtest.h>

namespace
{
// click is called without a rig object, so one plain function pointer serves the tests and the
// lambdas in their tables.
constexpr auto clickRig = &ChopEditPanelRig::click;

class ChopEditOffsetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Mode 1 is ADVANCE, 0 SIMPLE and 2 AUTOMATION, as the mode buttons show at the end. It is
        // set before the chop is shown, so each test starts with an ADVANCE chop open.
        r.setMode (1);
        panel.showSavedChop (0, 0);
    }

    int steps() { return r.undoSteps().size(); }

    // setText is told not to notify, so the commit callback is called by hand, as if the user had
    // finished typing. The poll then refreshes the box from the stored value, which is how clamped
    // or refused text gets replaced.
    void type (int p, const juce::String& text)
    {
        c.offsetInputs[(size_t) p]->setText (text, juce::dontSendNotification);
        c.offsetInputs[(size_t) p]->onCommit();
        panel.poll();
    }

    // Must stay the first member: the references below are bound to parts of the rig while the
    // fixture is constructed, in the order of declaration.
    ChopEditPanelRig r;
    ChopEditPanel& panel = r.panel;
    ChopEditControls& c = r.controls();
    ExploreState& explore = r.rig.status->explore;
    DragPreviewState& preview = r.rig.status->dragPreview;
};

TEST_F (ChopEditOffsetTest, EveryCommitIsAStepAlsoOneThatChangesNothing)
{
    // speed and volume are the full stored values expected after the action, so a row also shows
    // that the other offset was left alone.
    struct Case { const char* name; std::function<void()> action; float speed, volume; int newSteps; const char* speedText; };
    // The rows build on each other: speed goes 30 clamped to 24, stays at 24 on a step up, drops
    // to 23 and then to -2.5, where it stays through the volume rows. Volume is clamped from 15 to
    // 12. Only text without a number records no step, and the box then goes back to +23.0.
    const std::vector<Case> cases {
        { "typed 30 is clamped", [&] { type (0, "30"); }, 24.0f, 0.0f, 1, "+24.0" },
        { "the same value typed again", [&] { type (0, "24"); }, 24.0f, 0.0f, 1, "+24.0" },
        { "a stepper past the limit", [&] { clickRig (*c.incrementButtons[0]); panel.poll(); }, 24.0f, 0.0f, 1, "+24.0" },
        { "a stepper within it", [&] { clickRig (*c.decrementButtons[0]); panel.poll(); }, 23.0f, 0.0f, 1, "+23.0" },
        { "text that is not a number", [&] { type (0, "fast"); }, 23.0f, 0.0f, 0, "+23.0" },
        { "a unit after the number", [&] { type (0, "-2.5 st"); }, -2.5f, 0.0f, 1, "-2.5" },
        { "RESET of a volume at 0", [&] { clickRig (*c.resetButtons[3]); panel.poll(); }, -2.5f, 0.0f, 1, "-2.5" },
        { "typed 15 into volume", [&] { type (3, "15"); }, -2.5f, 12.0f, 1, "-2.5" },
        { "RESET of volume", [&] { clickRig (*c.resetButtons[3]); panel.poll(); }, -2.5f, 0.0f, 1, "-2.5" },
    };

    for (const auto& k : cases)
    {
        const auto before = steps();
        k.action();
        EXPECT_EQ (r.stored().speedSemitoneOffset, k.speed) << k.name;
        EXPECT_EQ (r.stored().volumeDbOffset, k.volume) << k.name;
        EXPECT_EQ (steps() - before, k.newSteps) << k.name;
        EXPECT_EQ (c.offsetInputs[0]->getText(), k.speedText) << k.name;
    }

    EXPECT_EQ (c.offsetInputs[3]->getText(), "+0.0");
    // The last rows touched volume only, so a hint about speed shows that the later commits did
    // not wipe the earlier message.
    EXPECT_TRUE (r.hint().contains ("speed offset stays at")) << r.hint();
    // Index 0 is the newest step.
    EXPECT_EQ (r.undoSteps()[0], "Chop Volume Change");
}

TEST_F (ChopEditOffsetTest, AKnobDragPreviewsLiveAndCommitsOnceAtItsEnd)
{
    auto& slider = *c.offsetKnobs[0]->slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto before = steps();

    slider.mouseDown (ViewEvents::mouse (slider, centre));

    for (int i = 1; i <= 6; ++i)
    {
        // Each event lies 10 pixels further up than the last, measured from the same press point,
        // so the sixth is 60 pixels above it.
        slider.mouseDrag (ViewEvents::mouse (slider, centre.translated (0.0f, -10.0f * (float) i), centre));
        EXPECT_TRUE (preview.active.load()) << i;
        EXPECT_EQ (preview.track.load(), 0);
        EXPECT_EQ (preview.chop.load(), 0);
        // The parameter is the row's number: 0 speed, 1 pitch, 2 tempo, the same index as for the
        // knobs and boxes.
        EXPECT_EQ (preview.parameter.load(), 0);
        EXPECT_FLOAT_EQ (preview.value.load(), (float) slider.getValue()) << i;
        // During the drag the value travels only through the preview state. Storing it on each
        // move would fill the undo history with a step per event.
        EXPECT_EQ (r.stored().speedSemitoneOffset, 0.0f) << "the model waits for the drag's end";
        EXPECT_EQ (steps(), before);
    }

    const auto dragged = (float) slider.getValue();
    ASSERT_GT (dragged, 0.5f);
    EXPECT_EQ (c.offsetInputs[0]->getText(), ChopEditTexts::offsetText (dragged)) << "the box follows the drag";

    // The release commits the value, records the single step and clears the preview, whose
    // parameter goes back to -1.
    slider.mouseUp (ViewEvents::mouse (slider, centre.translated (0.0f, -60.0f), centre));
    EXPECT_EQ (steps(), before + 1);
    EXPECT_EQ (r.undoSteps()[0], "Chop Speed Change");
    EXPECT_FLOAT_EQ (r.stored().speedSemitoneOffset, dragged);
    EXPECT_FALSE (preview.active.load());
    EXPECT_EQ (preview.parameter.load(), -1);

    r.rig.undo.undo();
    EXPECT_EQ (r.stored().speedSemitoneOffset, 0.0f);
    // The undo changes only the model; the knob shows it once the panel has polled.
    panel.poll();
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0) << "the knob follows the undo";
}

TEST_F (ChopEditOffsetTest, OutsideAdvanceAKnobSnapsToWholeStepsHalvesToEven)
{
    // Leaves ADVANCE for SIMPLE, the mode in which the knob moves in whole steps.
    r.setMode (0);
    auto& knob = *c.offsetKnobs[1];
    const auto before = steps();

    // A double-click runs as a drag too; a value set from outside snaps the same way.
    knob.onDragStart();
    // The synchronous notification runs the snapping before the next line reads the value. 2.5
    // lies exactly between two steps and goes to the even 2, where rounding halves up would give
    // 3.
    knob.slider->setValue (2.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (knob.slider->getValue(), 2.0);
    EXPECT_EQ (c.offsetInputs[1]->getText(), "+2.0");
    knob.onDragEnd();
    EXPECT_EQ (r.stored().pitchSemitoneOffset, 2.0f);
    EXPECT_EQ (steps(), before + 1);

    // The mode is still SIMPLE, so the whole steps belong to the knob alone and the box keeps 2.5.
    type (1, "2.5");
    EXPECT_EQ (r.stored().pitchSemitoneOffset, 2.5f) << "a typed value is not rounded";
}

TEST_F (ChopEditOffsetTest, ExploreStartsFromTheStoredValueAndSaveCommitsOnce)
{
    // A stored value other than zero shows that exploring starts from the chop's own offset and
    // not from a default.
    r.edit ([] (SavedChop& chop) { chop.speedSemitoneOffset = 3.0f; });
    panel.poll();
    clickRig (*c.exploreButtons[0]);
    ASSERT_TRUE (explore.active.load());
    EXPECT_EQ (explore.parameter.load(), 0);
    EXPECT_EQ (explore.value.load(), 3.0f);
    EXPECT_FALSE (c.exploreButtons[0]->isVisible());
    EXPECT_TRUE (c.exploreSaveButton->isVisible());

    // A note sets the value, as the MIDI input does.
    explore.value = 7.0f;
    ++explore.changeCounter;
    panel.poll();
    EXPECT_EQ (c.offsetInputs[0]->getText(), "+7.0");
    EXPECT_DOUBLE_EQ (c.offsetKnobs[0]->slider->getValue(), 7.0);

    // The explored row's own controls move the explored value only.
    const auto before = steps();
    // The stepper moves 7 to 8. Typing 40 is clamped to 24 as in a normal commit, and a further
    // step up stays at 24.
    clickRig (*c.incrementButtons[0]);
    EXPECT_EQ (explore.value.load(), 8.0f);
    type (0, "40");
    EXPECT_EQ (explore.value.load(), 24.0f);
    clickRig (*c.incrementButtons[0]);
    EXPECT_EQ (explore.value.load(), 24.0f);
    // The same callbacks that preview and commit outside an explore write only the explored value
    // here, so the drag's end adds no undo step.
    c.offsetKnobs[0]->onDragStart();
    c.offsetKnobs[0]->slider->setValue (6.0, juce::sendNotificationSync);
    c.offsetKnobs[0]->onDragEnd();
    EXPECT_EQ (explore.value.load(), 6.0f);
    EXPECT_FALSE (preview.active.load()) << "an explored row has no drag preview";
    EXPECT_EQ (steps(), before);
    EXPECT_EQ (r.stored().speedSemitoneOffset, 3.0f);

    // Save stores the last explored value, 6, as one step, however many changes came before it.
    clickRig (*c.exploreSaveButton);
    EXPECT_FALSE (explore.active.load());
    EXPECT_EQ (steps(), before + 1);
    EXPECT_EQ (r.undoSteps()[0], "Chop Speed Change");
    EXPECT_EQ (r.stored().speedSemitoneOffset, 6.0f);
    panel.poll();
    EXPECT_EQ (c.offsetInputs[0]->getText(), "+6.0");
    EXPECT_TRUE (c.exploreButtons[0]->isVisible());
}

TEST_F (ChopEditOffsetTest, EveryWayAnExploreEndsDropsTheValue)
{
    // ends says that the speed row is no longer being explored, which is not the same as no
    // explore at all: choosing another row ends this one and starts its own.
    struct Case { const char* name; std::function<void()> action; bool ends; };
    // Only two rows keep the explore alive, choosing the mode that is already set and reopening
    // the chop that is already shown. Even an edit of another chop on the track ends it.
    const std::vector<Case> cases {
        { "CANCEL", [&] { clickRig (*c.exploreCancelButton); }, true },
        { "exploring another row", [&] { clickRig (*c.exploreButtons[1]); }, true },
        { "ADVANCE again", [&] { clickRig (*c.advanceModeButton); }, false },
        { "SIMPLE", [&] { clickRig (*c.simpleModeButton); }, true },
        { "AUTOMATION", [&] { clickRig (*c.automationModeButton); }, true },
        { "the envelope page", [&] { clickRig (*c.envelopeToggle); }, true },
        { "the toggles page", [&] { clickRig (*c.settingsToggle); }, true },
        { "reopening this chop", [&] { panel.showSavedChop (0, 0); }, false },
        { "opening another chop", [&] { panel.showSavedChop (0, 1); }, true },
        { "an edit of another chop of the track", [&] { r.edit ([] (SavedChop& chop) { chop.isReversed = true; }, 1); panel.poll(); }, true },
        { "a pitch drag commit", [&] { c.offsetKnobs[1]->onDragStart(); c.offsetKnobs[1]->onDragEnd(); c.offsetKnobs[1]->slider->setValue (4.0); c.offsetKnobs[1]->onDragStart(); c.offsetKnobs[1]->onDragEnd(); panel.poll(); }, true },
    };

    for (const auto& k : cases)
    {
        // An earlier row may have left another mode, chop or page behind, so the starting point is
        // restored each time round.
        r.setMode (1);
        panel.showSavedChop (0, 0);

        // These buttons toggle, so they are clicked only when their page is open; a click on a
        // closed page would open it.
        if (panel.isEnvelopePageShown()) clickRig (*c.envelopeToggle);
        if (panel.isTogglesPageShown()) clickRig (*c.settingsToggle);

        clickRig (*c.exploreButtons[0]);
        // Differs from the stored speed, so a value that slipped through into the chop would show
        // up below.
        explore.value = 9.0f;
        const auto speed = r.stored().speedSemitoneOffset;
        k.action();
        // An explore of another row counts as ended for speed, so the row's number is checked
        // along with the active flag.
        const auto speedExplored = explore.active.load() && explore.parameter.load() == 0;
        EXPECT_EQ (! speedExplored, k.ends) << k.name;
        EXPECT_EQ (r.stored().speedSemitoneOffset, speed) << k.name << ": the explored value is not saved";

        // The track goes back to -1 only when no explore is left; the row that moves on to pitch
        // still has one running.
        if (k.ends && ! explore.active.load())
        {
            EXPECT_EQ (explore.track.load(), -1) << k.name;
        }

        // Clears what the rows that keep or restart an explore leave running, so the next row can
        // start its own.
        r.rig.commands.explore.end();
    }

    // The editor closing ends it too, and the knob preview with it.
    ASSERT_TRUE (r.rig.commands.explore.start (0, 1, 2));
    r.rig.commands.explore.publishDragPreview (0, 1, 1, 2.0f);
    {
        // The explore and the preview were started through the commands and not by this panel, yet
        // building and destroying it on the same context must leave both inactive.
        ChopEditPanel other (r.rig.context);
    }
    EXPECT_FALSE (explore.active.load());
    EXPECT_FALSE (preview.active.load());
}

TEST_F (ChopEditOffsetTest, RenameTrimsCutsAtAWholeCharacterAndRefusesBlanks)
{
    // Builds names from characters of a known UTF-8 size; the first argument is the raw bytes of a
    // single character.
    const auto repeat = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };
    struct Case { const char* name; juce::String typed; juce::String stored; int newSteps; const char* hint; };
    // A stored name holds at most 63 bytes, and a character is never split: 31 x 2 = 62, 21 x 3 =
    // 63 and 15 x 4 = 60, since a sixteenth four-byte character would need 64. Blanks are refused
    // with a hint, the same name records no step, and a name that another chop has is accepted.
    const std::vector<Case> cases {
        { "trimmed", "  Big Kick \t", "Big Kick", 1, "" },
        { "the same name again", "Big Kick", "Big Kick", 0, "" },
        { "only blanks", "   ", "Big Kick", 0, "Chop names cannot be empty" },
        { "48 two-byte characters keep 31", repeat ("\xc3\xa9", 48), repeat ("\xc3\xa9", 31), 1, "" },
        { "three-byte characters keep 21", repeat ("\xe2\x82\xac", 30), repeat ("\xe2\x82\xac", 21), 1, "" },
        { "four-byte characters keep 15", repeat ("\xf0\x9f\xa5\x81", 20), repeat ("\xf0\x9f\xa5\x81", 15), 1, "" },
        { "the name of the other chop", "Snare", "Snare", 1, "" },
    };

    for (const auto& k : cases)
    {
        // The hint is emptied first, so that a message left by an earlier row cannot stand in for
        // this one's.
        r.rig.hint.setStatus ({});
        const auto before = steps();
        clickRig (*c.renameButton);
        ASSERT_TRUE (panel.isRenamingChop()) << k.name;
        c.nameInput->setText (k.typed, juce::dontSendNotification);
        clickRig (*c.renameConfirmButton);
        panel.poll();

        EXPECT_FALSE (panel.isRenamingChop()) << k.name;
        EXPECT_EQ (savedChopName (r.stored()), k.stored) << k.name;
        EXPECT_LE ((int) strlen (r.stored().name), 63) << k.name;
        EXPECT_EQ (steps() - before, k.newSteps) << k.name;
        EXPECT_EQ (r.hint(), k.hint) << k.name;
        EXPECT_EQ (panel.getChopName(), k.stored) << k.name;
    }

    EXPECT_EQ (r.undoSteps()[0], "Rename Saved Chop");

    // Cancel keeps the name and records nothing; an undo shows the old name on the next tick.
    clickRig (*c.renameButton);
    c.nameInput->setText ("Something else", juce::dontSendNotification);
    clickRig (*c.renameCancelButton);
    EXPECT_EQ (panel.getChopName(), "Snare");
    // Cancel recorded nothing, so the newest step is still the rename to Snare and the undo goes
    // back to the four-byte name before it.
    r.rig.undo.undo();
    panel.poll();
    EXPECT_EQ (panel.getChopName(), repeat ("\xf0\x9f\xa5\x81", 15));
}

TEST_F (ChopEditOffsetTest, TheFlagTilesFollowThePlayModeTheOverlapPillAndTheFlags)
{
    // Play mode 0 SHOT, 1 GATE, 2 HYBRID; flags as R L O H (reverse, loop, overlap, hold).
    struct Case { int mode; bool poly; const char* flags; const char* on; const char* unavailable; };
    // In GATE mode the hold tile shows as on although the chop does not store it, and it cannot be
    // chosen. Looping is unavailable in SHOT, holding in SHOT and GATE, and overlap wherever the
    // overlap pill is off. The last row keeps loop, overlap and hold all lit, so a stored overlap
    // is still shown when the others win.
    const std::vector<Case> cases {
        { 0, false, "----", "----", "-LOH" },
        { 0, true,  "R---", "R---", "-L-H" },
        { 1, false, "----", "---H", "--OH" },
        { 1, true,  "-L--", "-L-H", "--OH" },
        { 2, false, "---H", "---H", "--O-" },
        { 2, true,  "--O-", "--O-", "----" },
        { 2, true,  "-LOH", "-LOH", "----" },
    };

    const auto flags = [] (bool rev, bool loop, bool over, bool hold)
    {
        return juce::String (rev ? "R" : "-") + (loop ? "L" : "-") + (over ? "O" : "-") + (hold ? "H" : "-");
    };

    for (const auto& k : cases)
    {
        const juce::String f (k.flags);
        // The flags are written straight into the chop, which allows combinations that clicking
        // would not leave behind, such as loop together with overlap.
        r.edit ([&] (SavedChop& chop) { chop.isReversed = f[0] == 'R'; chop.shouldLoop = f[1] == 'L';
                                        chop.allowOverlap = f[2] == 'O'; chop.holdToSustain = f[3] == 'H'; });
        r.setTrackPills (k.mode, k.poly);
        const auto name = juce::String (k.mode) + (k.poly ? " poly " : " mono ") + k.flags;

        EXPECT_EQ (flags (c.reverseTile->isOn, c.loopTile->isOn, c.overlapTile->isOn, c.holdTile->isOn), k.on) << name;
        // The first place is fixed to false, as the reverse tile is not checked for being
        // unavailable.
        EXPECT_EQ (flags (false, c.loopTile->isUnavailable, c.overlapTile->isUnavailable, c.holdTile->isUnavailable), k.unavailable) << name;
        // The comparison holds both ways: the normal cursor belongs to an unavailable tile, and an
        // available one must have another.
        EXPECT_EQ (c.loopTile->getMouseCursor() == juce::MouseCursor::NormalCursor, c.loopTile->isUnavailable) << name;

        // A click on an unavailable tile changes nothing; an available one is one step.
        for (auto* tile : { c.loopTile.get(), c.overlapTile.get(), c.holdTile.get() })
        {
            const auto before = steps();
            clickRig (*tile);
            EXPECT_EQ (steps() - before, tile->isUnavailable ? 0 : 1) << name << " " << tile->getComponentID();

            // Undoes only what this click did, so the next tile starts from the row's own flags.
            // Without the check, a click that recorded nothing would take back some earlier step.
            if (steps() != before)
                r.rig.undo.undo();

            panel.poll();
        }
    }

    // Precedence: LOOP on turns SELF OVERLAP off in the same step; one undo brings both back.
    r.edit ([] (SavedChop& chop) { chop.shouldLoop = false; chop.allowOverlap = true; chop.holdToSustain = false; });
    r.setTrackPills (2, true);
    // Both flags change inside one step. If clearing the overlap were a step of its own, the
    // single undo below would bring back only one of the two.
    clickRig (*c.loopTile);
    EXPECT_TRUE (r.stored().shouldLoop);
    EXPECT_FALSE (r.stored().allowOverlap);
    EXPECT_EQ (r.undoSteps()[0], "Loop Chop");
    r.rig.undo.undo();
    EXPECT_TRUE (r.stored().allowOverlap);
    EXPECT_FALSE (r.stored().shouldLoop);
}

TEST_F (ChopEditOffsetTest, TileHintsSayWhyATileCannotBeChosen)
{
    // Enters and leaves the tile through its callback. The text is taken before leaving, because
    // leaving has to empty the hint line, and that is checked on each call.
    const auto hover = [this] (ChopEditSettingTile& tile)
    {
        tile.onHoverChange (true);
        const auto text = r.hint();
        tile.onHoverChange (false);
        EXPECT_EQ (r.hint(), "");
        return text;
    };

    // The pills go through SHOT, GATE and HYBRID with the same arguments as in the tile table, and
    // the last change turns the overlap pill on.
    r.setTrackPills (0, true);
    EXPECT_TRUE (hover (*c.loopTile).startsWith ("Looping needs this track in GATE or HYBRID mode"));
    EXPECT_TRUE (hover (*c.holdTile).startsWith ("Holding is a per-chop choice in HYBRID mode only"));
    r.setTrackPills (1, true);
    EXPECT_TRUE (hover (*c.holdTile).startsWith ("This track's MIDI HOLD is on"));
    // In GATE the overlap tile names the pill as the reason even though the pill is on here, in
    // line with the table above, where overlap is unavailable in both GATE rows.
    EXPECT_TRUE (hover (*c.overlapTile).startsWith ("Self Overlap needs this track's OVERLAP pill on"));
    r.setTrackPills (2, true);
    EXPECT_TRUE (hover (*c.overlapTile).startsWith ("Let this chop layer over"));
    // The track stays the same, so it is the chop's own hold flag that changes the overlap hint
    // from the offer to the note on precedence.
    r.edit ([] (SavedChop& chop) { chop.allowOverlap = true; chop.holdToSustain = true; });
    EXPECT_TRUE (hover (*c.overlapTile).startsWith ("Overlap is saved on this chop, but LOOP and HOLD take precedence"));
    EXPECT_TRUE (hover (*c.reverseTile).startsWith ("Flip this chop's playback direction"));
}
}

namespace
{
TEST_F (ChopEditOffsetTest, ADoubleClickReturnsAKnobToZeroAsOneCommit)
{
    // Gives the tempo row a value away from zero, so the return to zero is a real change, and the
    // poll moves the knob there first.
    r.edit ([] (SavedChop& chop) { chop.bpmPlusMinusOffset = 30.0f; });
    panel.poll();
    auto& slider = *c.offsetKnobs[2]->slider;
    const auto before = steps();

    // The event carries a click count of 2. One commit is expected, with the preview inactive
    // afterwards, although a double-click runs through the drag's start and end as well.
    slider.mouseDoubleClick (ViewEvents::mouse (slider, slider.getLocalBounds().getCentre().toFloat(), ViewEvents::leftButton, 2));
    EXPECT_EQ (r.stored().bpmPlusMinusOffset, 0.0f);
    EXPECT_EQ (steps(), before + 1);
    EXPECT_EQ (r.undoSteps()[0], "Chop Tempo Change");
    EXPECT_FALSE (preview.active.load());

    // A stepper under the pointer lights its knob.
    c.incrementButtons[2]->onHoverChange (true);
    EXPECT_TRUE (c.offsetKnobs[2]->knobLookAndFeel.hovered);
    c.incrementButtons[2]->onHoverChange (false);
    EXPECT_FALSE (c.offsetKnobs[2]->knobLookAndFeel.hovered);
}

TEST_F (ChopEditOffsetTest, AModeChangeIsOneStepAndTheSameModeNone)
{
    // The rows run in order from the ADVANCE set by the fixture, and each holds the button, the
    // mode it leads to and the steps it adds. Choosing the mode that is already active adds none,
    // so the second click on SIMPLE leaves the history alone.
    const std::vector<std::tuple<const char*, TavikControlButton*, int, int>> rows {
        { "ADVANCE again", c.advanceModeButton.get(), 1, 0 },
        { "AUTOMATION", c.automationModeButton.get(), 2, 1 },
        { "SIMPLE", c.simpleModeButton.get(), 0, 1 },
        { "SIMPLE again", c.simpleModeButton.get(), 0, 0 },
    };

    for (const auto& [name, button, mode, newSteps] : rows)
    {
        const auto before = steps();
        clickRig (*button);
        EXPECT_EQ (r.stored().playbackMode, mode) << name;
        // The chop and the panel must agree right after the click, with no poll in between.
        EXPECT_EQ (panel.getPlaybackMode(), mode) << name;
        EXPECT_EQ (steps() - before, newSteps) << name;
        EXPECT_TRUE (button->filled) << name;
    }

    EXPECT_EQ (r.undoSteps()[0], "Chop Playback Mode");
}
}
