/*
 * Drives the value dialogs from request to result through a real editor window. A test puts values
 * into the model, raises the request for a dialog and ticks the host, which opens the dialog from
 * that state. Typing and button presses then go through the message loop, and further ticks let
 * the host close the dialog before the model and the undo description are read back. The model has
 * to be filled before the tick that opens the dialog, because the shown text comes from it.
 */
#include "DialogHostRig.h"

#include "support/ReviewSheet.h"

#include "ui/dialogs/FixChopLengthWindow.h"
#include "ui/dialogs/TempoChangeWindow.h"
#include "ui/dialogs/TempoTargetDialog.h"
#include "ui/dialogs/TrackTempoAdjustWindow.h"

// The value and tempo dialogs in the editor's window: what they open with, what typing does to
// the value Save applies, and what Save and Cancel leave in the model and the undo history.
namespace
{
class ValueWindowTest : public DialogHostTest
{
protected:
    // The base fixture comes first because the editor and the rig come from it. Page 1 stands for
    // track 0, the default of track(), and auto-round starts off so that a test has to ask for it.
    void SetUp() override
    {
        DialogHostTest::SetUp();
        showInWindow (editor());
        rig.session->activePage = 1;
        track().autoRoundTempo.enabled = false;
    }

    TrackRecord& track (int t = 0) { return rig.session->getTrack (t); }

    // Needs the request to be raised beforehand, as the tick is what makes the host act on it. The
    // cast yields null both when no dialog opened and when it is of another type, so callers
    // assert on the result before using it.
    template <typename Window = ValueWindow>
    Window* open (Item item)
    {
        tick();
        return dynamic_cast<Window*> (host->getDialog (item));
    }

    // Types into the dialog's field as a user does: a click opens the editor, the text replaces
    // what was there; the change reaches the dialog from the message loop.
    void type (InputDialog& dialog, const juce::String& text)
    {
        auto* input = dialog.getInput();
        ASSERT_NE (input, nullptr);

        if (input->getCurrentTextEditor() == nullptr)
        {
            click (*input, input->getLocalBounds().getCentre());
            settleUntil ([&] { return input->getCurrentTextEditor() != nullptr; }, hangGuardMs);
        }

        auto* editorBox = input->getCurrentTextEditor();
        // A failed ASSERT leaves just this helper; the calling test goes on with its next line.
        ASSERT_NE (editorBox, nullptr);
        editorBox->selectAll();
        editorBox->insertTextAtCaret (text);
        settle (30);
    }

    // Presses Save; the host closes the dialog on the tick after the click, which a loaded
    // display delivers late.
    void save (ConfirmationDialog& dialog)
    {
        // Closing may delete the dialog, so a SafePointer, which turns null on deletion, is taken
        // before the press. Callers must not touch their dialog pointer after this returns; they
        // ask the host again.
        const juce::Component::SafePointer<juce::Component> shown (&dialog);
        press (dialog.getConfirmButton());
        settleUntil ([&] { tick(); return shown == nullptr || ! shown->isShowing(); }, hangGuardMs);
    }

    // Changes a copy of the pool and stores it back whole. The pitch offset stays as it was, and
    // with a count of 1 index 0 is the sole valid chop.
    void putSavedChop (int t, float speedOffset, float tempoOffset)
    {
        auto pool = track (t).savedChops.get();
        pool.count = 1;
        pool.chops[0].speedSemitoneOffset = speedOffset;
        pool.chops[0].bpmPlusMinusOffset = tempoOffset;
        track (t).savedChops.store (pool);
    }
};
}

TEST_F (ValueWindowTest, ChopWindowsShowRoundedValuesAndSaveOneNamedStep)
{
    putSavedChop (3, 1.26f, 12.346f);

    struct Row
    {
        const char* name;
        Item item;
        std::atomic<bool>& flag;
        const char* shown;
        const char* typed;      // nothing typed when null
        float stored;
        const char* undoName;
    };

    auto& r = requests();
    // Saving without typing stores the rounded text, not the model's number: 1.26 is shown as 1.3
    // and 1.3 is stored. Speed stops at 24, so 30 becomes 24, tempo stops at -120, and a comma
    // counts as the decimal point.
    const Row rows[] = {
        { "speed as shown",       Item::chopSpeed,       r.chopSpeed,       "1.3",   nullptr, 1.3f,    "Chop Speed Change" },
        { "speed above range",    Item::chopSpeed,       r.chopSpeed,       "1.3",   "30",    24.0f,   "Chop Speed Change" },
        { "tempo as shown",       Item::chopTempoAdjust, r.chopTempoAdjust, "12.35", nullptr, 12.35f,  "Chop Tempo Change" },
        { "tempo below range",    Item::chopTempoAdjust, r.chopTempoAdjust, "12.35", "-130",  -120.0f, "Chop Tempo Change" },
        { "pitch, decimal comma", Item::chopPitch,       r.chopPitch,       "0.0",   "-3,5",  -3.5f,   "Chop Pitch Change" },
    };

    for (const auto& row : rows)
    {
        putSavedChop (3, 1.26f, 12.346f);
        r.chopTrack = 3;
        r.chopIndex = 0;
        row.flag = true;
        auto* window = open (row.item);
        ASSERT_NE (window, nullptr) << row.name;
        EXPECT_EQ (window->getInput()->getText(), row.shown) << row.name;

        if (row.typed != nullptr)
        {
            type (*window, row.typed);
            // The limit applies to the value and not to the text: with 30 typed the box still
            // reads 30 while 24 gets stored.
            EXPECT_EQ (window->getInput()->getCurrentTextEditor()->getText(), row.typed) << row.name << ": the box keeps what was typed";
        }

        save (*window);
        EXPECT_EQ (host->getDialog (row.item), nullptr) << row.name;
        EXPECT_FALSE (row.flag.load()) << row.name;
        EXPECT_EQ (r.chopTrack.load(), 3) << row.name << ": the chop stays named";

        const auto& chop = track (3).savedChops.get().chops[0];
        const auto stored = row.item == Item::chopSpeed ? chop.speedSemitoneOffset
                          : row.item == Item::chopPitch ? chop.pitchSemitoneOffset : chop.bpmPlusMinusOffset;
        EXPECT_FLOAT_EQ (stored, row.stored) << row.name;
        EXPECT_EQ (rig.undo.getUndoDescription(), row.undoName) << row.name;
    }
}

TEST_F (ValueWindowTest, TypingKeepsTheLastNumberAndCancelChangesNothing)
{
    putSavedChop (0, 0.0f, 0.0f);
    requests().chopTrack = 0;
    requests().chopIndex = 0;
    requests().chopSpeed = true;
    auto* window = open (Item::chopSpeed);
    ASSERT_NE (window, nullptr);

    // Just the 4 counts as a number here. The field reads strictly: 5. without a digit after the
    // point does not become 5, and 1e2 does not become 100.
    for (const auto* text : { "4", "", "5.", "-", "1e2" })
        type (*window, text);

    EXPECT_FLOAT_EQ (window->pendingValue, 4.0f) << "what no number reads as leaves the last one";

    // Escape neither closes the window nor answers it.
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    tick();
    ASSERT_EQ (host->getDialog (Item::chopSpeed), window);

    press (window->getCancelButton());
    settleUntil ([&] { tick(); return host->getDialog (Item::chopSpeed) == nullptr; }, hangGuardMs);
    EXPECT_EQ (host->getDialog (Item::chopSpeed), nullptr);
    EXPECT_FLOAT_EQ (track().savedChops.get().chops[0].speedSemitoneOffset, 0.0f);
    EXPECT_FALSE (rig.undo.canUndo());

    // A chop that no longer exists opens at 0 and Save changes nothing but closes.
    requests().chopIndex = 7;
    // Index 7 lies beyond the pool's single chop, so there is no stored offset to show.
    requests().chopTempoAdjust = true;
    window = open (Item::chopTempoAdjust);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getInput()->getText(), "0.00");
    save (*window);
    EXPECT_EQ (host->getDialog (Item::chopTempoAdjust), nullptr);
    EXPECT_FALSE (rig.undo.canUndo());
}

TEST_F (ValueWindowTest, ReturnSavesButNotWithAModifier)
{
    track().speed.speedSemitone = 3.14159f;
    requests().trackSpeed = true;
    auto* window = open (Item::trackSpeed);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getInput()->getText(), "3.1");

    pressKey (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    pressKey (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0));
    settle (50);
    EXPECT_TRUE (requests().trackSpeed.load());

    // Leaves the field in edit, so the plain Return has to commit the text as well as save. -30
    // lies under the limit of -24, which is what gets stored.
    type (*window, "-30");
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));   // ends the edit, then presses Save
    settle (50);
    settleUntil ([&] { tick(); return host->getDialog (Item::trackSpeed) == nullptr; }, hangGuardMs);
    EXPECT_EQ (host->getDialog (Item::trackSpeed), nullptr);
    EXPECT_FLOAT_EQ (track().speed.speedSemitone.load(), -24.0f);
    EXPECT_EQ (rig.undo.getUndoDescription(), "Speed Change");
}

TEST_F (ValueWindowTest, TheTempoWindowPreviewsTheRoundedAdjustment)
{
    track().autoRoundTempo.enabled = true;
    track().tempo.bpmPlusMinus = 4.8653f;
    requests().trackTempoAdjust = true;
    auto* window = open<TrackTempoAdjustWindow> (Item::trackTempoAdjust);
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getPreview(), nullptr);
    // The field shows 4.8653 to two decimals as 4.87, while the preview line shows what auto-round
    // makes of it, 5.0.
    EXPECT_EQ (window->getInput()->getText(), "4.87");
    EXPECT_EQ (window->getPreview()->getText(), "Tempo auto-adjustment is active, final value rounds to 5.0");
    EXPECT_EQ (window->getPreview()->getY(), window->getInput()->getBottom() + TrackTempoAdjustWindow::previewGap);

    type (*window, "5.3");
    EXPECT_EQ (window->getPreview()->getText(), "Tempo auto-adjustment is active, final value rounds to 5.0");
    // The preview follows the limited value, not the typed text: 130 is cut to 120 and reads
    // 120.0.
    type (*window, "130");
    EXPECT_FLOAT_EQ (window->pendingValue, 120.0f);
    EXPECT_EQ (window->getPreview()->getText(), "Tempo auto-adjustment is active, final value rounds to 120.0");

    save (*window);
    EXPECT_FLOAT_EQ (track().tempo.bpmPlusMinus.load(), 120.0f);
    EXPECT_EQ (rig.undo.getUndoDescription(), "Tempo Change");

    // Without auto-round there is no preview; pitch never touches the tempo.
    track().autoRoundTempo.enabled = false;
    requests().trackTempoAdjust = true;
    window = open<TrackTempoAdjustWindow> (Item::trackTempoAdjust);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->getPreview()->getText().isEmpty());
    requests().trackTempoAdjust = false;
    tick();
}

TEST_F (ValueWindowTest, SourceTempoAndKeySaveTogetherAndTheTapPadMeasures)
{
    track().originalTempo.originalTempo = 97.1234f;
    // Keys count semitones up from C at 0, so -1 is one below C and wraps round to B.
    track().key.originalKey = -1;
    track().key.isMinor = true;
    requests().sourceTempoAndKey = true;
    auto* window = open<TempoChangeWindow> (Item::sourceTempoAndKey);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getInput()->getText(), "97.12");
    ASSERT_NE (window->getList(), nullptr);
    EXPECT_EQ (window->getList()->getText(), "B") << "a stored -1 shows as B";

    // Unusable text keeps the last acceptable tempo; above 9000 is 9000.
    for (const auto* text : { "0.5", "abc", "" })
        type (*window, text);
    // The two ends differ: too low is refused, as 0.5 is here, while too high is cut to 9000. The
    // value kept is the 97.12 shown at opening, not the stored 97.1234.
    EXPECT_FLOAT_EQ (window->pendingValue, 97.12f);
    type (*window, "12000");
    EXPECT_FLOAT_EQ (window->pendingValue, 9000.0f);
    type (*window, "1");
    EXPECT_FLOAT_EQ (window->pendingValue, 1.0f);
    type (*window, "92.5");

    // List ids are one above the stored key, since JUCE keeps id 0 for no selection: id 8 gives
    // key 7.
    window->getList()->setSelectedId (8);   // G

    auto& pad = window->getTapTempoButton();
    EXPECT_EQ (pad.getLabel(), "TAP TEMPO");
    click (pad, pad.getLocalBounds().getCentre());
    settleUntil ([&] { return pad.getLabel() == "First Beat"; }, hangGuardMs);
    EXPECT_EQ (pad.getLabel(), "First Beat");
    EXPECT_FLOAT_EQ (window->pendingValue, 92.5f) << "the pad only shows its tempo";

    save (*window);
    EXPECT_EQ (host->getDialog (Item::sourceTempoAndKey), nullptr);
    EXPECT_FLOAT_EQ (track().originalTempo.originalTempo.load(), 92.5f);
    EXPECT_EQ (track().key.originalKey.load(), 7);
    EXPECT_TRUE (track().key.isMinor.load());
    EXPECT_EQ (rig.undo.getUndoDescription(), "Source BPM and Key Change");
}

TEST_F (ValueWindowTest, TheTapPadTimesClicksOnItsClock)
{
    juce::int64 now = 0;
    // The pad reads time from this lambda, so the test moves the clock by hand. now is captured by
    // reference and declared before the pad, so it outlives it.
    TapTempoButton pad (juce::Font (14.0f), [&now] { return now; });
    pad.setSize (100, 30);
    showInWindow (pad);

    struct Row { juce::int64 atMs; const char* label; };
    // The tempo is averaged over the taps since the first beat: three intervals in 4000 ms give 3
    // * 60000 / 4000 = 45. A gap of 3000 ms, from 1000 to 4000, still counts, while the 3001 ms up
    // to 7001 start a new measurement.
    const Row rows[] = { { 0, "First Beat" }, { 500, "120.00" }, { 1000, "120.00" }, { 4000, "45.00" }, { 7001, "First Beat" } };

    for (const auto& row : rows)
    {
        now = row.atMs;
        click (pad, pad.getLocalBounds().getCentre());
        settleUntil ([&] { return pad.getLabel() == row.label; }, hangGuardMs);
        EXPECT_EQ (pad.getLabel(), row.label) << row.atMs;
    }
}

TEST_F (ValueWindowTest, TheTargetTempoFallsBackToTheShownStart)
{
    track().originalTempo.originalTempo = 90.0f;
    track().speed.speedSemitone = 2.0f;
    track().tempo.bpmPlusMinus = 5.0f;
    requests().tempoTarget = true;
    auto* window = open<TempoTargetDialog> (Item::tempoTarget);
    ASSERT_NE (window, nullptr);
    // Speed scales the source tempo and the offset is added after it: 90 * 2^(2/12) + 5 = 101.0216
    // + 5 = 106.0216, shown as 106.02.
    EXPECT_EQ (window->getInput()->getText(), "106.02");
    EXPECT_NEAR (window->initialValue, 106.0216f, 1.0e-3f);
    EXPECT_FLOAT_EQ (window->pendingValue, 106.02f) << "Save without typing uses the shown value";

    type (*window, "abc");
    EXPECT_FLOAT_EQ (window->pendingValue, window->initialValue) << "unusable text is the unrounded start";
    type (*window, "120");
    // Adjusting the tempo leaves the speed alone and puts the difference into the offset: 120 -
    // 101.0216 = 18.9784.
    window->getList()->setSelectedId (TempoTargetDialog::adjustTempoId);
    save (*window);
    EXPECT_EQ (host->getDialog (Item::tempoTarget), nullptr);
    EXPECT_NEAR (track().tempo.bpmPlusMinus.load(), 18.9784f, 1.0e-3f);
    EXPECT_FLOAT_EQ (track().speed.speedSemitone.load(), 2.0f);
    EXPECT_EQ (rig.undo.getUndoDescription(), "Tempo Change");
}

TEST_F (ValueWindowTest, PlaceFrameFramesTheShownTrackAndAlwaysCloses)
{
    rig.status->sampleRate = 48000.0f;
    // 480000 samples at 48000 Hz make track 1 ten seconds long. One bar of four beats at 120 BPM
    // lasts 2 seconds, hence the 20 percent span and the 2s 0ms in the hint below.
    rig.peaks.set (1, {}, 480000);
    rig.session->activePage = 2;   // the frame goes to the track shown at Place Frame
    requests().fixChopLength.raise (1);
    auto* window = open<FixChopLengthWindow> (Item::fixChopLength);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getInput()->getText(), "120.00");
    EXPECT_EQ (window->getList()->getText(), "1 Bar");
    EXPECT_EQ (window->getConfirmButton()->text, "Place Frame");

    type (*window, "abc");
    // Unusable text gives 20 here instead of keeping the last number as the chop and source
    // windows do. 500 is cut to 300, so 120 is typed again to save one bar of 2 seconds.
    EXPECT_FLOAT_EQ (window->pendingValue, 20.0f);
    type (*window, "500");
    EXPECT_FLOAT_EQ (window->pendingValue, 300.0f);
    type (*window, "120");

    save (*window);
    EXPECT_EQ (host->getDialog (Item::fixChopLength), nullptr);
    EXPECT_FALSE (requests().fixChopLength.raised.load());
    EXPECT_EQ (requests().fixChopLength.track.load(), -1);
    EXPECT_EQ (track (1).chopFrames.get().count, 1);
    EXPECT_NEAR (track (1).chopFrames.get().frames[0].spanPercent, 20.0, 1.0e-4);
    EXPECT_TRUE (rig.hint.get().startsWith ("Framed 2s 0ms.")) << rig.hint.get();
    EXPECT_EQ (rig.undo.getUndoDescription(), "Place Fixed Frame");

    // A refusal closes it too, and only says why.
    requests().fixChopLength.raise (1);
    // The frame placed above is still where the new one would go, so the same length is refused
    // and the count stays at 1.
    window = open<FixChopLengthWindow> (Item::fixChopLength);
    ASSERT_NE (window, nullptr);
    save (*window);
    EXPECT_EQ (host->getDialog (Item::fixChopLength), nullptr);
    EXPECT_EQ (rig.hint.get(), "A frame of that length already sits here. Slide it first, then frame another");
    EXPECT_EQ (track (1).chopFrames.get().count, 1);
}

TEST_F (ValueWindowTest, ReviewSheetOfTheValueDialogs)
{
    // The dialogs go onto the sheet one at a time: each is added while it is open, then its
    // request is withdrawn and a tick follows before the next one is asked for.
    ReviewSheet sheet ("value-dialogs", juce::Colour (0xff3a3a3a));
    track().autoRoundTempo.enabled = true;
    track().originalTempo.originalTempo = 93.5f;

    requests().trackTempoAdjust = true;
    auto* tempo = open<TrackTempoAdjustWindow> (Item::trackTempoAdjust);
    ASSERT_NE (tempo, nullptr);
    sheet.add ("Edit Track Tempo Adjustment, auto-round on", *tempo);
    requests().trackTempoAdjust = false;
    tick();

    requests().sourceTempoAndKey = true;
    auto* source = open<TempoChangeWindow> (Item::sourceTempoAndKey);
    ASSERT_NE (source, nullptr);
    auto& pad = source->getTapTempoButton();
    click (pad, pad.getLocalBounds().getCentre());
    sheet.add ("Set Source BPM and Key, after one tap", *source);
    requests().sourceTempoAndKey = false;
    tick();

    track().speed.speedSemitone = 1.0f;
    track().tempo.bpmPlusMinus = -2.5f;
    requests().fixChopLength.raise (0);
    auto* frame = open<FixChopLengthWindow> (Item::fixChopLength);
    ASSERT_NE (frame, nullptr);
    sheet.add ("Fixed Length Frame, with the tempo formula", *frame);
    requests().fixChopLength.clear();
    tick();

    requests().tempoTarget = true;
    auto* target = open<TempoTargetDialog> (Item::tempoTarget);
    ASSERT_NE (target, nullptr);
    sheet.add ("Target Tempo", *target);
    requests().tempoTarget = false;
    tick();

    // The test fails when no file was written; how the dialogs look on it is for a person to
    // judge.
    EXPECT_TRUE (sheet.write().existsAsFile());
}
