/*
 * Runs the duplicate and delete commands for whole tracks against a real engine and checks the
 * model, the audio, the job flags, the hint and the undo history together. A command changes the
 * model at once and queues a task for the audio, so the tests look at the state twice: right after
 * the call, and again after an audio block has run the task. The fixture gives tracks audio and
 * seeded settings, and turns a track into one text for comparing. Refused and overtaken commands
 * must leave that text as it was before the call.
 */
#include "commands/EditingCommands.h"
#include "processor/EngineCommandHost.h"
#include "core/UndoableStateCommand.h"
#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace
{
// The whole-track commands against a running engine: the commands' model part and the engine's
// audio part must agree whatever happens between them.
class TrackReplacementTest : public EngineRigTest
{
protected:
    TrackReplacementTest() { rig.prepare (48000.0, 256); }

    JobFlags& jobs() { return status.jobs; }
    // Begins one audio block on the audio thread, which lets the engine run its queued tasks.
    // Until this is called, a command's audio part has not happened yet.
    void block() { onAudioThread ([this] { engine().beginAudioBlock(); }); }

    // Audio installed as an import leaves it.
    void giveAudio (int track, int samples)
    {
        // The tests tell tracks apart by buffer length through samplesOf(), so callers give
        // different lengths, such as 1000 for a source and 300 for a target.
        juce::AudioBuffer<float> audio (2, samples);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                audio.setSample (ch, i, (float) track * 0.1f + (float) i * 1.0e-5f);

        juce::AudioBuffer<float> noOriginal;
        parts().voice().sharedAudio.sweep();
        onAudioThread ([&] { parts().jobs().audioSwaps.installTrackAudio (track, audio, noOriginal); });
        parts().voice().tracks[(size_t) track].recordedPosition = samples;
        block();
    }

    int samplesOf (int track) { return parts().voice().tracks[(size_t) track].recordedBuffer.getNumSamples(); }

    // A track with a value in every field the commands write, told apart by `seed`.
    void describe (int track, int seed)
    {
        // Seed 4, for example, gives speed 4, pitch 4.5, tempo 4.25, original tempo 94, 24 chops,
        // a pool of 1 + 4 % 5 = 5, a cutoff of 400 and 4 % 3 = 1 frame. Seed 7 gives a pool of 3
        // but also 1 frame, so the frame count alone does not separate these two.
        auto& record = session.getTrack (track);
        record.speed.speedSemitone = (float) seed;
        record.pitch.pitchSemitone = (float) seed + 0.5f;
        record.tempo.bpmPlusMinus = (float) seed + 0.25f;
        record.originalTempo.originalTempo = 90.0f + (float) seed;
        record.key.originalKey = seed % 12;
        record.key.isMinor = true;
        record.reverb.UseReverb = true;
        record.reverb.ReverbType = 3;
        record.polyphony.isPolyphonic = true;
        record.triggerMode.mode = 1;
        record.lastImportPath.set ("/loops/" + juce::String (seed) + ".wav");
        record.displayName.set ("Track " + juce::String (seed));
        record.chopCount.chopCount = 20 + seed;
        record.chopMode.chopMode = 1;
        // Even seeds switch both settings on and odd seeds switch both off. Pairing an even source
        // with an odd target shows whose settings survive a duplicate.
        record.velocityToVolume.enabled = seed % 2 == 0;
        record.autoRoundTempo.enabled = seed % 2 == 0;

        // These values are replaced whole: auto takes a copy, and the track does not change until
        // store() is called.
        auto points = record.chopPoints.get();
        points.points[0].positionPercent = seed;
        record.chopPoints.store (points);
        auto pool = record.savedChops.get();
        pool.count = 1 + seed % 5;
        record.savedChops.store (pool);
        auto rack = record.effectsRack.get();
        rack.FilterCutoffHz = 100.0f * (float) seed;
        record.effectsRack.store (rack);
        auto frames = record.chopFrames.get();
        frames.count = seed % 3;
        record.chopFrames.store (frames);
    }

    // What the commands write of a track, as one text.
    juce::String content (int track) const
    {
        // The order of the fields matters, because the delete test compares with a literal text.
        // Larger values are represented by one part each: the first point's position, the pool's
        // and the frames' counts, the rack's cutoff. The two settings in ownSettings() are left
        // out on purpose of the comparison, since a duplicate does not copy them.
        const auto& r = session.getTrack (track);
        return juce::StringArray { juce::String (r.speed.speedSemitone.load()), juce::String (r.pitch.pitchSemitone.load()),
                                   juce::String (r.tempo.bpmPlusMinus.load()), juce::String (r.originalTempo.originalTempo.load()),
                                   juce::String (r.key.originalKey.load()), juce::String ((int) r.key.isMinor.load()),
                                   juce::String ((int) r.reverb.UseReverb.load()), juce::String (r.reverb.ReverbType.load()),
                                   juce::String ((int) r.polyphony.isPolyphonic.load()), juce::String (r.triggerMode.mode.load()),
                                   r.lastImportPath.get(), r.displayName.get(), juce::String (r.chopCount.chopCount.load()),
                                   juce::String (r.chopMode.chopMode.load()), juce::String (r.chopPoints.get().points[0].positionPercent),
                                   juce::String (r.savedChops.get().count), juce::String (r.effectsRack.get().FilterCutoffHz),
                                   juce::String (r.chopFrames.get().count) }
            .joinIntoString (" ");
    }

    // Two digits, velocity to volume first and auto round second. Both commands must leave them as
    // the track had them.
    juce::String ownSettings (int track) const
    {
        const auto& r = session.getTrack (track);
        return juce::String ((int) r.velocityToVolume.enabled.load()) + juce::String ((int) r.autoRoundTempo.enabled.load());
    }

    // Queues empty tasks until the engine refuses one. The ring stays full until a block takes
    // tasks out, so no block may run between this and the command under test.
    void fillTaskRing()
    {
        while (engine().queueTask ([] (RealtimeManager&) {})) {}
    }

    // JUCE counts the first number in action units and the second in transactions: the latest 30
    // steps stay even if they exceed 30000 units.
    juce::UndoManager undoManager { 30000, 30 };
    HintText hint;
    EngineCommandHost host { rig.engine, [] { return false; } };
    // Must stay below the undo manager, the hint and the host: members are constructed in order of
    // declaration, and this one is built from them.
    EditingCommands commands { session, status, undoManager, hint, host, rig.engine->getRequests() };
};
}

// The model copy must be complete before a block runs, while the audio follows in the block. The
// running flag covers the time between the two.
TEST_F (TrackReplacementTest, ADuplicateCopiesTheTrackAndKeepsTheUndoHistory)
{
    giveAudio (0, 1000);
    giveAudio (2, 300);
    describe (0, 4);
    describe (2, 7);
    // Puts one step on the history, which the duplicate has to leave in place although it
    // overwrites this very name.
    commands.settings.renameTrack (2, "Before");
    // Taken after describe(), whose own stores would otherwise be counted with the duplicate's.
    const auto revisions = std::make_tuple (session.getTrack (2).chopPoints.get().revision, session.getTrack (2).savedChops.get().revision,
                                            session.getTrack (2).effectsRack.get().revision, session.getTrack (2).chopFrames.get().revision);
    const auto modelRevision = session.modelRevision.load();

    commands.tracks.duplicateTrack (0, 2);

    EXPECT_EQ (content (2), content (0));
    // Seed 7 left the target at 00 and seed 4 gave the source 11, so 00 means the target kept its
    // own settings.
    EXPECT_EQ (ownSettings (2), "00");
    // One is taken off the new revisions, so equality means the four values were each published
    // exactly once.
    EXPECT_EQ (revisions, std::make_tuple (session.getTrack (2).chopPoints.get().revision - 1, session.getTrack (2).savedChops.get().revision - 1,
                                           session.getTrack (2).effectsRack.get().revision - 1, session.getTrack (2).chopFrames.get().revision - 1));
    // However many fields are copied, the duplicate counts as one model change.
    EXPECT_EQ (session.modelRevision.load(), modelRevision + 1);
    // The hint names tracks by their letter, not by display name: track 0 is shown here as A
    // although describe() called it Track 4.
    EXPECT_EQ (hint.get(), "Duplicated Audio Track A to Audio Track C");
    EXPECT_EQ (undoManager.getUndoDescription(), "Rename Track") << "the history stays";
    EXPECT_TRUE (jobs().trackDuplicateRunning.load());

    block();
    EXPECT_EQ (samplesOf (2), 1000);
    EXPECT_FALSE (jobs().trackDuplicateRunning.load());

    // Without history to lose, the hint says only what happened.
    commands.tracks.duplicateTrack (2, 5);
    // Track 2 can serve as a source now because the block above gave it audio.
    EXPECT_EQ (hint.get(), "Duplicated Audio Track C to Audio Track F");
    block();
}

// Delete resets the model to defaults at once and empties the audio in the next block. The two
// rows differ in whether the track has chop frames, which decides if a playing frame span must be
// released.
TEST_F (TrackReplacementTest, ADeleteEmptiesTheTrackAndKeepsItsOwnSettings)
{
    struct Row { const char* name; int frames; bool releasesFrameSpan; };
    const Row rows[] = { { "with chop frames", 2, true }, { "without chop frames", 0, false } };

    for (const auto& row : rows)
    {
        giveAudio (1, 500);
        describe (1, 4);
        // Seed 4 sets one frame, so the row's own count has to be stored after describe().
        auto frames = session.getTrack (1).chopFrames.get();
        frames.count = row.frames;
        session.getTrack (1).chopFrames.store (frames);
        const auto framesRevision = session.getTrack (1).chopFrames.get().revision;
        // Runs what is already queued and then clears the recorded releases, so a release seen
        // later can come just from the delete.
        onAudioThread ([this] { parts().runPendingTasks(); });
        parts().trigger().triggers.releases = {};

        commands.tracks.deleteTrack (1);

        // Reads in the order of content(): original tempo 120, reverb type 1, trigger mode 2, 12
        // chops and cutoff 3000 are the defaults that are not zero. The three spaces in a row come
        // from the empty import path and the empty display name between 2 and 12.
        EXPECT_EQ (content (1), "0 0 0 120 0 0 0 1 0 2   12 0 0 0 3000 0") << row.name;
        // With the display name emptied, the shown name falls back to the track's letter.
        EXPECT_EQ (session.getTrack (1).getShownName (1), "Audio Track B") << row.name;
        EXPECT_EQ (ownSettings (1), "11") << row.name;
        // A table that is already empty is not published again, so its revision stays.
        EXPECT_EQ (session.getTrack (1).chopFrames.get().revision, framesRevision + (row.releasesFrameSpan ? 1 : 0)) << row.name;
        EXPECT_EQ (hint.get(), "Deleted Audio Track B") << row.name;

        // The tasks run here without a whole block, so the release is checked before block() goes
        // on to the audio.
        onAudioThread ([this] { parts().runPendingTasks(); });
        EXPECT_EQ (parts().trigger().triggers.releases.frameSpan, row.releasesFrameSpan) << row.name;
        block();
        EXPECT_EQ (samplesOf (1), 0) << row.name;
        EXPECT_FALSE (jobs().trackClearRunning.load()) << row.name;
    }
}

// Two kinds of refusal: a request that makes no sense, such as a track onto itself or an index out
// of range, passes in silence, while one that comes at a bad time explains itself in the hint. In
// both cases the model, the flags and the history must stay as they were.
TEST_F (TrackReplacementTest, RefusalsChangeNothingAndLeaveNoFlagSet)
{
    const juce::String duplicateRefused = "Cannot duplicate right now: wait for the current import or processing to finish";
    const juce::String deleteRefused = "Cannot delete right now: wait for the current import or processing to finish";

    struct Row
    {
        const char* name;
        // Puts the obstacle in place; empty for rows that need none, hence the test before the
        // call.
        std::function<void()> before;
        int source;
        int target;
        juce::String duplicateHint;
        // Rows that are about the duplicate alone pass -1 here, which makes the delete a silent
        // refusal too.
        int deleted;
        juce::String deleteHint;
    };

    const auto importRuns = [this] { jobs().importRunning = true; };
    const auto reverseRuns = [this] { jobs().reverseRunning = true; };
    const auto ringIsFull = [this] { fillTaskRing(); };

    // Track 4 is silent because no row gives it audio; track 3 gets its audio at the start of each
    // row.
    const Row rows[] = {
        { "onto itself",           {},          3, 3,  "",               -1, "" },
        { "onto track 9",          {},          3, 9,  "",               9,  "" },
        { "from track -1",         {},          -1, 2, "",               -1, "" },
        { "from a silent track",   {},          4, 2,  duplicateRefused, -1, "" },
        { "while an import runs",  importRuns,  3, 2,  duplicateRefused, 2,  deleteRefused },
        { "while a reverse runs",  reverseRuns, 3, 2,  duplicateRefused, 2,  deleteRefused },
        { "with a full task ring", ringIsFull,  3, 2,  duplicateRefused, 2,  deleteRefused },
    };

    for (const auto& row : rows)
    {
        giveAudio (3, 400);
        describe (2, 5);
        describe (3, 6);
        const auto target = content (2);
        hint.setStatus ({});

        // Has to come after giveAudio(), whose block would run the filler tasks and make room in
        // the ring again.
        if (row.before)
            row.before();

        commands.tracks.duplicateTrack (row.source, row.target);
        EXPECT_EQ (hint.get(), row.duplicateHint) << row.name;
        EXPECT_EQ (content (2), target) << row.name;
        // A refused command has queued no task that could clear the flag later, so a flag left set
        // would stay set.
        EXPECT_FALSE (jobs().trackDuplicateRunning.load()) << row.name;

        hint.setStatus ({});
        commands.tracks.deleteTrack (row.deleted);
        EXPECT_EQ (hint.get(), row.deleteHint) << row.name;
        EXPECT_EQ (content (2), target) << row.name;
        EXPECT_FALSE (jobs().trackClearRunning.load()) << row.name;
        EXPECT_FALSE (undoManager.canUndo()) << row.name;

        // The flags and the filler tasks would otherwise carry over and refuse the next row's
        // commands as well.
        jobs().importRunning = false;
        jobs().reverseRunning = false;
        block();
        block();
    }
}

// The duplicate is accepted, then its task finds that an import got there first. The audio side
// gives up in the block, and the model is restored later through the message thread, which is why
// the test pumps messages.
TEST_F (TrackReplacementTest, ADuplicateOvertakenByAnImportGivesTheTargetItsModelBack)
{
    struct Row { const char* name; int importedTrack; };
    const Row rows[] = { { "import of the source", 0 }, { "import of the target", 2 } };

    for (const auto& row : rows)
    {
        giveAudio (0, 1000);
        giveAudio (2, 300);
        describe (0, 4);
        describe (2, 7);
        const auto target = content (2);
        // Read anew for each row; the expected rise of 2 is one change for the copy and one for
        // giving the old model back.
        const auto modelRevision = session.modelRevision.load();

        // The import's task is queued first but has not started, so the duplicate is accepted and
        // copies the model; the import starts in the same block, before the duplicate's task runs.
        ASSERT_TRUE (engine().queueHandleFileDialogImport ("/nonexistent/take.wav", row.importedTrack, false)) << row.name;
        commands.tracks.duplicateTrack (0, 2);
        EXPECT_EQ (content (2), content (0)) << row.name;

        block();
        EXPECT_EQ (jobs().importTrack.load(), row.importedTrack) << row.name;
        // The target still has its own 300 samples, not the source's 1000, so the audio copy did
        // not take place.
        EXPECT_EQ (samplesOf (2), 300) << row.name;

        // The model comes back before the flag clears, so no other job slips in between.
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ! jobs().trackDuplicateRunning.load(); }, 2000)) << row.name;
        EXPECT_EQ (content (2), target) << row.name;
        EXPECT_EQ (session.modelRevision.load(), modelRevision + 2) << row.name;
        EXPECT_EQ (hint.get(), "Did not duplicate Audio Track A to Audio Track C: an import changed the audio first") << row.name;

        // The import of a file that is not there fails and ends by itself.
        EXPECT_TRUE (pumpMessagesUntil ([this] { block(); return ! jobs().importRunning.load(); }, 5000)) << row.name;
        // The failed import must not disturb the restored model either.
        EXPECT_EQ (content (2), target) << row.name;
    }
}

// A delete or a duplicate keeps the history: a step of another track (a duplicate's source too)
// still undoes and redoes on its track; a step of the replaced track is passed over, changing
// nothing, and the hint names it.
TEST_F (TrackReplacementTest, OlderStepsOfAReplacedTrackAreRefusedByNameTheOthersStillAct)
{
    // Seed 4 names track 0 "Track 4", which is the name the undo of its rename has to bring back.
    giveAudio (0, 1000);
    giveAudio (2, 300);
    describe (0, 4);
    commands.settings.renameTrack (0, "Kept");        // track A: the duplicate's source
    commands.settings.renameTrack (1, "Old");         // track B: deleted below
    commands.settings.renameTrack (2, "Overwritten"); // track C: the duplicate's target

    commands.tracks.deleteTrack (1);
    block();
    EXPECT_EQ (hint.get(), "Deleted Audio Track B");
    commands.tracks.duplicateTrack (0, 2);
    block();
    EXPECT_EQ (hint.get(), "Duplicated Audio Track A to Audio Track C");

    const auto name = [this] (int t) { return session.getTrack (t).displayName.get(); };
    struct Row { bool undo; const char* hint; const char* a; const char* b; const char* c; const char* name; };
    // The rows run in order on one history without a reset. Undo meets the renames newest first: C
    // is passed over, B is passed over, then A goes from Kept back to Track 4. Redo starts again
    // with A and then meets B. C reads Kept throughout because the duplicate copied A's name, and
    // B is empty because it was deleted.
    const Row rows[] = {
        { true, "Could not undo \"Rename Track\": Audio Track C was deleted or replaced since", "Kept", "", "Kept", "the target's rename" },
        { true, "Could not undo \"Rename Track\": Audio Track B was deleted or replaced since", "Kept", "", "Kept", "the deleted track's rename" },
        { true, "", "Track 4", "", "Kept", "the source's rename still undoes on A" },
        { false, "", "Kept", "", "Kept", "and redoes" },
        { false, "Could not redo \"Rename Track\": Audio Track B was deleted or replaced since", "Kept", "", "Kept", "redo passes B's over" },
    };

    for (const auto& row : rows)
    {
        hint.setStatus ({});

        if (row.undo)
            commands.undo();
        else
            commands.redo();

        EXPECT_EQ (hint.get(), row.hint) << row.name;
        EXPECT_EQ (name (0), row.a) << row.name;
        EXPECT_EQ (name (1), row.b) << row.name;
        EXPECT_EQ (name (2), row.c) << row.name;
    }
}
