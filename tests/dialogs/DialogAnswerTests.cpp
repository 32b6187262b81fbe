#include "DialogHostRig.h"

#include "ui/dialogs/SavePresetDialog.h"

#include "core/ApplicationPaths.h"
#include "support/ScopedTestEnvironment.h"

#include <functional>
#include <vector>

namespace
{
enum class Answer { cancel, confirm };

// What each confirmation does when answered with the mouse, from its request to the model.
class DialogAnswerTest : public DialogHostTest
{
protected:
    // The window comes last because the base class first sizes the editor and creates the host.
    // press() clicks through that window, so without it no button could be reached.
    void SetUp() override
    {
        DialogHostTest::SetUp();
        showInWindow (editor());
    }

    // The dialog must be open already, so a tick has to come between the request and this call.
    // The lookup casts to ConfirmationDialog, so an alert of another type fails here like a
    // missing dialog. A failed ASSERT leaves this helper but not the calling test, which carries
    // on with the failure recorded.
    void answer (Item item, Answer which)
    {
        auto* dialog = confirmation (item);
        ASSERT_NE (dialog, nullptr);
        press (which == Answer::cancel ? dialog->getCancelButton() : dialog->getConfirmButton());
        // The wait ticks as it goes because the host removes an answered dialog in its tick;
        // pumping messages alone would leave it open until the guard runs out.
        settleUntil ([&] { tick(); return host->getDialog (item) == nullptr; }, hangGuardMs);   // the click may come late
        EXPECT_EQ (host->getDialog (item), nullptr) << "the host closed it on the next tick";
    }

    TrackRecord& track (int t) { return rig.session->getTrack (t); }

    // As a member it is in place before SetUp() and goes after TearDown(), by which time the host
    // has been reset.
    ScopedTemporaryHome home;
};
}

// Raises one confirmation after another, cancels it with the mouse and checks that its request is
// idle again. Idle covers the arguments as well as the flag: track and session numbers return to
// -1, the byte count and action kind to 0, so a cancelled request leaves nothing for a later one
// to pick up.
TEST_F (DialogAnswerTest, CancelChangesNothingButTheRequest)
{
    struct Row { const char* name; Item item; std::function<void()> raise; std::function<bool()> idle; };
    auto& r = requests();
    const Row rows[] = {
        { "delete", Item::deleteTrack, [&] { r.deleteTrack.raise (2); }, [&] { return ! r.deleteTrack.raised && r.deleteTrack.track == -1; } },
        { "duplicate", Item::duplicateTrack, [&] { r.duplicateTrackSource = 0; r.duplicateTrackTarget = 4; r.duplicateTrack = true; },
          [&] { return ! r.duplicateTrack && r.duplicateTrackSource == -1 && r.duplicateTrackTarget == -1; } },
        { "clear chops", Item::clearChops, [&] { r.clearChops.raise (1); }, [&] { return ! r.clearChops.raised && r.clearChops.track == -1; } },
        { "stem cache", Item::clearStemCache, [&] { r.clearStemCacheBytes = 99; r.clearStemCache = true; }, [&] { return ! r.clearStemCache && r.clearStemCacheBytes == 0; } },
        { "auto round", Item::autoRoundTempoOff, [&] { r.autoRoundTempoOff.raise (0); }, [&] { return ! r.autoRoundTempoOff.raised && r.autoRoundTempoOff.track == -1; } },
        { "project", Item::projectAction, [&] { r.projectActionKind = 2; r.projectActionSession = 10007; r.projectAction = true; },
          [&] { return ! r.projectAction && r.projectActionKind == 0 && r.projectActionSession == -1; } },
    };

    // Values a wrongly obeyed answer would wipe out: deleting resets the speed to 0 and clearing
    // chops resets the count to 12, so 5 and 30 must both survive the loop.
    track (2).speed.speedSemitone = 5.0f;
    track (1).chopCount.chopCount = 30;
    // A known text makes any message written by a dialog's action show up as a change.
    rig.hint.set ("before");

    for (const auto& row : rows)
    {
        row.raise();
        tick();
        answer (row.item, Answer::cancel);
        EXPECT_TRUE (row.idle()) << row.name;
    }

    EXPECT_FLOAT_EQ (track (2).speed.speedSemitone.load(), 5.0f);
    EXPECT_EQ (track (1).chopCount.chopCount.load(), 30);
    // Nothing in this test sets the switch, so this relies on it being on for a new track; the
    // auto round row asked to turn it off for this very track.
    EXPECT_TRUE (track (0).autoRoundTempo.enabled.load());
    EXPECT_EQ (rig.hint.get(), "before");
    EXPECT_FALSE (rig.undo.canUndo());
}

// Tries the keys on a confirmation, which must ignore both, and then on the notice, where a plain
// Return counts as its button but Escape and Shift-Return do not.
TEST_F (DialogAnswerTest, EscapeAndReturnAnswerNoConfirmationButTheNoticeTakesReturn)
{
    requests().deleteTrack.raise (2);
    tick();

    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        pressKey (juce::KeyPress (key));
        tick();
        // Checked after a tick, since an answered dialog would not disappear before one. The flag
        // is checked too, because that is what a key taken as an answer would lower.
        EXPECT_NE (host->getDialog (Item::deleteTrack), nullptr);
        EXPECT_TRUE (requests().deleteTrack.raised.load());
    }

    // Lowering one request and raising the other before a single tick closes the confirmation and
    // opens the notice together, so the keys below meet the notice alone.
    requests().deleteTrack.clear();
    requests().autoImportFileNotFound = true;
    tick();
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    pressKey (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (requests().autoImportFileNotFound.load()) << "Escape and Shift-Return do nothing";
    tick();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), host->getDialog (Item::autoImportFileNotFound)) << "the dialog in front takes the keys";
    EXPECT_TRUE (pressKey (juce::KeyPress (juce::KeyPress::returnKey)));

    // The click Return makes arrives as a posted message, which a busy machine dispatches late:
    // wait for it (10 s guard against a hang), then settle the usual time.
    settleUntil ([&] { return ! requests().autoImportFileNotFound.load(); }, 10000);
    settle (50);
    EXPECT_FALSE (requests().autoImportFileNotFound.load()) << "Return clicks OK";
}

// Gives a track unusual values, deletes it and compares the result with the values of a fresh
// track. Velocity to volume and auto round are switched off first and must still be off
// afterwards, as deleting leaves those two alone.
TEST_F (DialogAnswerTest, DeletingATrackResetsItsSettingsButNotItsOwnSwitches)
{
    auto& t = track (2);
    t.speed.speedSemitone = 5.0f;
    t.pitch.pitchSemitone = -3.0f;
    t.tempo.bpmPlusMinus = 10.0f;
    t.originalTempo.originalTempo = 93.0f;
    t.chopCount.chopCount = 30;
    t.chopMode.chopMode = Model::ChopMode::spacey;
    t.displayName.set ("Vox");
    t.lastImportPath.set ("/music/vox.wav");
    t.velocityToVolume.enabled = false;
    t.autoRoundTempo.enabled = false;
    // get() is held here as a copy, so the new count reaches the track when store() puts the whole
    // value back.
    auto saved = t.savedChops.get();
    saved.count = 20;
    t.savedChops.store (saved);
    const auto revision = t.chopFrames.get().revision;

    requests().deleteTrack.raise (2);
    tick();
    answer (Item::deleteTrack, Answer::confirm);

    // One table holds floats, integers, switches and a mode by turning them all into doubles. A
    // switch becomes 0 or 1, so the 0.0 in the two kept rows means still off.
    struct Row { const char* name; double actual, expected; };
    const Row rows[] = {
        { "speed", t.speed.speedSemitone.load(), 0.0 },
        { "pitch", t.pitch.pitchSemitone.load(), 0.0 },
        { "tempo adjustment", t.tempo.bpmPlusMinus.load(), 0.0 },
        { "source tempo", t.originalTempo.originalTempo.load(), 120.0 },
        { "chop count", (double) t.chopCount.chopCount.load(), 12.0 },
        { "chop mode", (double) t.chopMode.chopMode.load(), (double) Model::ChopMode::transient },
        { "saved chops", (double) t.savedChops.get().count, 0.0 },
        { "trigger mode", (double) t.triggerMode.mode.load(), 2.0 },
        { "polyphony", (double) t.polyphony.isPolyphonic.load(), 0.0 },
        { "velocity to volume (kept)", (double) t.velocityToVolume.enabled.load(), 0.0 },
        { "auto round (kept)", (double) t.autoRoundTempo.enabled.load(), 0.0 },
        { "frames revision (no frames: kept)", (double) t.chopFrames.get().revision, (double) revision },
    };

    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ (row.actual, row.expected) << row.name;

    EXPECT_TRUE (t.displayName.get().isEmpty());
    EXPECT_TRUE (t.lastImportPath.get().isEmpty());
    // Letters count from index 0, so track 2 is C.
    EXPECT_TRUE (rig.hint.get().startsWith ("Deleted Audio Track C")) << rig.hint.get();
    EXPECT_FALSE (rig.undo.canUndo()) << "no undo step";
}

// Runs several confirmations on one rig, so the hint and undo history of one part are still there
// when the next begins.
TEST_F (DialogAnswerTest, ConfirmationsDoTheirWork)
{
    // Duplicate A onto E.
    requests().duplicateTrackSource = 0;
    requests().duplicateTrackTarget = 4;
    requests().duplicateTrack = true;
    tick();
    // The target comes first in the question because it is the track that gets overwritten: index
    // 4 is E, and the source, index 0, is A.
    EXPECT_TRUE (messageOf (*host->getDialog (Item::duplicateTrack)).startsWith ("Replace Audio Track E with a copy of Audio Track A?"));
    answer (Item::duplicateTrack, Answer::confirm);
    EXPECT_TRUE (rig.hint.get().startsWith ("Duplicated Audio Track A to Audio Track E")) << rig.hint.get();

    // Clear chops acts on the track shown when confirmed.
    rig.session->activePage = 2;
    // Page 2 stands for index 1, so this is the track that must change although the request below
    // is raised with -1.
    track (1).chopCount.chopCount = 30;
    auto saved = track (1).savedChops.get();
    saved.count = 20;
    track (1).savedChops.store (saved);
    // Both revisions are read after the store() above, so the +1 checks count the clearing and not
    // this preparation.
    const auto pointsRevision = track (1).chopPoints.get().revision;
    const auto savedRevision = track (1).savedChops.get().revision;
    requests().clearChops.raise (-1);
    tick();
    EXPECT_TRUE (messageOf (*host->getDialog (Item::clearChops)).startsWith ("Clear all saved chops and markers on Track A?"));
    // Emptied so that canUndo() below speaks for the clearing alone, whatever the duplicate may
    // have added.
    rig.undo.clearUndoHistory();
    answer (Item::clearChops, Answer::confirm);
    EXPECT_EQ (track (1).chopCount.chopCount.load(), 12);
    EXPECT_EQ (track (1).savedChops.get().count, 0);
    EXPECT_EQ (track (1).chopPoints.get().revision, pointsRevision + 1);
    EXPECT_EQ (track (1).savedChops.get().revision, savedRevision + 1);
    EXPECT_EQ (rig.hint.get(), "Cleared saved chops and markers");
    EXPECT_FALSE (rig.undo.canUndo());

    // Auto round off is one undo step, of the track the request named.
    requests().autoRoundTempoOff.raise (3);
    tick();
    answer (Item::autoRoundTempoOff, Answer::confirm);
    EXPECT_FALSE (track (3).autoRoundTempo.enabled.load());
    // The history was empty a moment ago, so this entry can come from nothing but the
    // confirmation, and a single undo() must bring the switch back.
    EXPECT_EQ (rig.undo.getUndoDescription(), "Auto-Round Tempo");
    rig.undo.undo();
    EXPECT_TRUE (track (3).autoRoundTempo.enabled.load());

    // The licence viewer and the notice only lower their request.
    requests().licenceAgreement = true;
    requests().autoImportFileNotFound = true;
    tick();
    answer (Item::autoImportFileNotFound, Answer::confirm);
    answer (Item::licenceAgreement, Answer::confirm);
    EXPECT_FALSE (requests().licenceAgreement.load());
    EXPECT_FALSE (requests().autoImportFileNotFound.load());
}

// Opens the import offer three times and then the notice. The rounds depend on each other: the No
// in the second forgets the shown track's path, which is why the third has no file to name.
TEST_F (DialogAnswerTest, TheOfferAndTheNoticeNameTheirFiles)
{
    // The file merely has to exist. The test looks at what the command host is asked to import, so
    // the content is not decoded.
    const auto kick = home.getHome().getChildFile ("kick.wav");
    ASSERT_TRUE (kick.replaceWithText ("not audio, but a file"));
    // The three paths are an existing file, a missing one and a folder; a confirmed offer must
    // pass on the first and skip the others.
    track (0).lastImportPath.set (kick.getFullPathName());
    track (1).lastImportPath.set ("/nowhere/snare.wav");
    track (2).lastImportPath.set (home.getHome().getFullPathName());

    requests().offerLastImport = true;
    tick();
    auto* offer = confirmation (Item::offerLastImport);
    ASSERT_NE (offer, nullptr);
    ASSERT_NE (offer->getLabelRow(), nullptr);
    EXPECT_EQ (offer->getLabelRow()->getText(), "kick.wav");
    answer (Item::offerLastImport, Answer::confirm);
    ASSERT_EQ (rig.commandHost.imports.size(), 1u) << "only an existing file that is not a folder";
    // The pair is the file name and the index of the track it goes to.
    EXPECT_EQ (rig.commandHost.imports[0], std::make_pair (juce::String ("kick.wav"), 0));

    requests().offerLastImport = true;
    tick();
    answer (Item::offerLastImport, Answer::cancel);
    EXPECT_TRUE (track (0).lastImportPath.get().isEmpty()) << "No forgets the shown track's file";
    EXPECT_EQ (track (1).lastImportPath.get(), "/nowhere/snare.wav");

    requests().offerLastImport = true;
    tick();
    EXPECT_EQ (confirmation (Item::offerLastImport)->getLabelRow(), nullptr) << "no file, no label";
    answer (Item::offerLastImport, Answer::cancel);

    requests().missingFiles.set ("/a/kick.wav, /b/snare.wav");
    requests().autoImportFileNotFound = true;
    tick();
    ASSERT_NE (confirmation (Item::autoImportFileNotFound)->getLabelRow(), nullptr);
    // Of the two paths in the list, the label shows the name at the end, snare.wav rather than
    // kick.wav.
    EXPECT_EQ (confirmation (Item::autoImportFileNotFound)->getLabelRow()->getText(), "snare.wav");
}

// Saves twice, first with the button and then with Return in the text field, and expects the same
// call from both.
TEST_F (DialogAnswerTest, SavePresetHandsOverWhatWasTyped)
{
    for (const auto viaReturn : { false, true })
    {
        requests().savePreset = true;
        tick();
        auto* dialog = dynamic_cast<SavePresetDialog*> (host->getDialog (Item::savePreset));
        ASSERT_NE (dialog, nullptr);

        auto* input = dialog->getNameInput();
        click (*input, input->getLocalBounds().getCentre());
        // There is no text editor until the click has put the field into editing, so the text
        // below has nowhere to go before this wait ends.
        settleUntil ([&] { return input->getCurrentTextEditor() != nullptr; }, hangGuardMs);
        ASSERT_NE (input->getCurrentTextEditor(), nullptr);
        input->getCurrentTextEditor()->insertTextAtCaret ("  Bass/Lead?  ");

        if (viaReturn)
            pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        else
            press (dialog->getConfirmButton());

        settle (50);
        settleUntil ([&] { tick(); return ! requests().savePreset.load() && host->getDialog (Item::savePreset) == nullptr; }, hangGuardMs);
        EXPECT_FALSE (requests().savePreset.load());
        EXPECT_EQ (host->getDialog (Item::savePreset), nullptr);
        ASSERT_FALSE (rig.editorServices.calls.empty());
        // The call is logged as "save preset", one space and the typed text. With the two typed
        // spaces in front that makes three before Bass, and the slash and question mark must
        // arrive untouched.
        EXPECT_EQ (rig.editorServices.calls.back(), "save preset   Bass/Lead?  ") << "the store cleans the name, not the dialog";
        // Emptied so that the second round cannot pass on the entry the first one left.
        rig.editorServices.calls.clear();
    }
}

// Fills the stem folders of two sessions, makes one session current and confirms the clearing,
// which must remove the other folder alone.
TEST_F (DialogAnswerTest, TheStemCacheIsClearedOffTheMessageThreadAndReported)
{
    const auto other = ApplicationPaths::getSessionFolder (10001).getChildFile (ApplicationPaths::getStemsFolderName());
    const auto current = ApplicationPaths::getSessionFolder (10002).getChildFile (ApplicationPaths::getStemsFolderName());

    for (const auto& folder : { other, current })
    {
        ASSERT_TRUE (folder.createDirectory());
        // The block is zero-filled and is not audio; what counts is its length, as 1536 bytes
        // divided by 1024 give the 1.5 KB expected below.
        ASSERT_TRUE (folder.getChildFile ("vocals.wav").replaceWithData (juce::HeapBlock<char> (1536, true).get(), 1536));
    }

    rig.session->sessionNumber = 10002;
    requests().clearStemCacheBytes = 1536;
    requests().clearStemCache = true;
    tick();
    EXPECT_TRUE (messageOf (*host->getDialog (Item::clearStemCache)).contains ("This frees 1.5 KB."));
    answer (Item::clearStemCache, Answer::confirm);

    // The work runs on another thread and its result comes back as a message, so messages must be
    // pumped here. The hint starts out empty, which makes any text in it the sign that the work
    // has ended.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return rig.hint.get().isNotEmpty(); }, 5000));
    // One folder's worth: had the current session's file been counted as well, this would be 3 KB.
    EXPECT_EQ (rig.hint.get(), "Cleared 1.5 KB of stem cache");
    EXPECT_FALSE (other.exists());
    EXPECT_TRUE (current.exists()) << "the current session's stems stay";
}
