/*
 * Checks that reversing a track keeps its samples, saved chops, playhead, sounding voices and
 * model flag in step. Some tests call `handleReverse` and the reversal's `serve` directly on the
 * audio thread, so that one reversal can be followed without rendering a block. Others toggle the
 * model flag and run whole blocks, where the engine itself has to notice the difference between
 * the model and the audio. A worker makes the reversed copy, and the result then waits until the
 * audio thread installs it. Saved chops follow later through the message thread, so tests that
 * check them pump messages first.
 */
#include "engine/jobs/ReverseManagerThread.h"
#include "TrackAudioJobTest.h"
#include "support/JuceTestEnvironment.h"
#include "support/NothingLeftBehind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace track_audio_job;

// The reference for bit-for-bit comparisons: sample i of the result is sample length - 1 - i of
// the input, in each channel. The input is left as it is.
juce::AudioBuffer<float> reversedCopy (const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> copy (audio);
    copy.reverse (0, copy.getNumSamples());
    return copy;
}

// The census is the first base, so it checks once the engine has gone: no reversal thread is left.
class TrackReverseTest : private NothingLeftBehind, public TrackAudioJobTest
{
protected:
    // The same rate as the audio the tests install, so that no conversion mixes with the
    // reversals.
    TrackReverseTest() : TrackAudioJobTest (48000.0) {}

    // Asks for the reversal without touching the model flag and returns whether the engine
    // accepted it. The worker may still be running when this returns.
    bool startReversal()
    {
        bool started = false;
        onAudioThread ([&] { started = parts().handleReverse(); });
        return started;
    }

    // Lets the worker run and installs its result as the block entry would.
    bool finishReversal()
    {
        return pumpMessagesUntil ([&]
        {
            // Serves only the reversal instead of rendering a block, so no playback moves the
            // playhead or voices that a test has set up.
            onAudioThread ([&] { parts().jobs().reversal.serve(); });
            return ! status.jobs.reverseRunning.load();
        }, 5000);
    }

    // Replaces the whole set of saved chops of track `t` with a single one, given in percent of
    // the track's length.
    void storeSavedChop (int t, double start, double end)
    {
        Model::SavedChops saved;
        saved.count = 1;
        saved.chops[0].startPercent = start;
        saved.chops[0].endPercent = end;
        session.tracks[(size_t) t].savedChops.store (saved);
    }

    const SavedChop& savedChop (int t) { return session.tracks[(size_t) t].savedChops.get().chops[0]; }

    void block() { rig.runBlock (blockAudio); }

    // Blocks and messages until no reversal runs, waits for a fade-out or waits to be installed.
    bool settle()
    {
        return pumpMessagesUntil ([&]
        {
            block();
            // The running flag alone is not enough: a reversal may still be waiting for a fade-out
            // before it starts, or its result may be waiting for a block to install it.
            return ! status.jobs.reverseRunning.load() && ! parts().voice().trackVoice.reverseSwitchPending
                && ! parts().jobs().reversal.isResultReady();
        }, 10000);
    }

    // Model flag, audio orientation (bit for bit) and the saved chop of track 0 tell one story.
    void expectAgreement (const juce::AudioBuffer<float>& original, const std::string& name)
    {
        // The chop model's follow-ups reach the message thread through the engine's queue, which a
        // busy machine drains late: wait until the story agrees (10 s guard against a hang), then
        // pump their usual time once more, so that a late follow-up that spoils it is still seen.
        pumpMessagesUntil ([&]
        {
            const auto flipped = track (0).isReversed;
            // Reversal mirrors a chop [start, end) to [100 - end, 100 - start). The tests store 10
            // to 30 percent, so the reversed chop is 70 to 90.
            return session.tracks[0].reverse.isReversed.load() == flipped
                && juce::approximatelyEqual (savedChop (0).startPercent, flipped ? 70.0 : 10.0);
        }, 10000);
        pumpMessagesFor (50);

        // Read again after the extra pumping, so that the checks below compare against the state
        // the track ended in.
        const auto reversed = track (0).isReversed;
        EXPECT_EQ (session.tracks[0].reverse.isReversed.load(), reversed) << name;
        // Compares with the one original whichever way round the track is, so small errors cannot
        // build up unseen over many reversals.
        EXPECT_TRUE (identical (track (0).recordedBuffer, reversed ? reversedCopy (original) : original)) << name;
        EXPECT_EQ (savedChop (0).startPercent, reversed ? 70.0 : 10.0) << name;
        EXPECT_EQ (savedChop (0).endPercent, reversed ? 90.0 : 30.0) << name;
    }

    juce::AudioBuffer<float> blockAudio { 2, 256 };

};
}

TEST (ReverseManagerThread, ReversesEveryChannelAndKeepsSilenceMarkedClear)
{
    // The odd length leaves a middle sample that has to stay put: with 1001 samples, index 500
    // maps to 1000 - 500 = 500.
    const auto audio = noise (3, 1001, 7);
    juce::AudioBuffer<float> silent (2, 64);
    silent.clear();
    juce::AudioBuffer<float> out;
    const auto never = [] { return false; };

    ASSERT_TRUE (ReverseManagerThread::reverseInto (audio, out, never));
    EXPECT_TRUE (identical (out, reversedCopy (audio)));

    ASSERT_TRUE (ReverseManagerThread::reverseInto (silent, out, never));
    // `out` still holds three channels of noise from the call before, so the flag proves that it
    // was cleared for the silent input and not merely resized.
    EXPECT_TRUE (out.hasBeenCleared());
    EXPECT_EQ (out.getNumSamples(), 64);

    // A callback that says stop at once makes the call report failure, which keeps a half-filled
    // copy from being taken for a result.
    EXPECT_FALSE (ReverseManagerThread::reverseInto (audio, out, [] { return true; })) << "asked to stop";
}

TEST_F (TrackReverseTest, ReversingTwiceRestoresTheAudioBitForBitAndTheChopsWithIt)
{
    const auto original = noise (2, 10000, 1);
    installAudio (0, original, 48000.0f);
    // 10 to 30 percent mirrors to 70 to 90, and mirroring that gives 10 to 30 again.
    storeSavedChop (0, 10.0, 30.0);

    struct Step { const char* name; bool reversed; double start; double end; };
    const Step steps[] = {
        { "reversed", true, 70.0, 90.0 },
        { "reversed back", false, 10.0, 30.0 },
    };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (startReversal()) << step.name;
        ASSERT_TRUE (finishReversal()) << step.name;
        // The chop is edited on the message thread after the audio has been installed, so it may
        // still hold its old edges at this point.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return savedChop (0).startPercent == step.start; }, 2000)) << step.name;

        EXPECT_EQ (track (0).isReversed, step.reversed) << step.name;
        EXPECT_TRUE (identical (track (0).recordedBuffer, step.reversed ? reversedCopy (original) : original)) << step.name;
        EXPECT_EQ (savedChop (0).endPercent, step.end) << step.name;
        // The generation in the shared snapshot has to move with the track's own, or readers would
        // go on with the buffer from before the reversal.
        EXPECT_EQ (parts().voice().sharedAudio.snapshot (0).audioGeneration, track (0).audioGeneration.load()) << step.name << ": readers see it";
    }
}

TEST_F (TrackReverseTest, AVoiceOverAChopContinuesOverItsMirrorFromTheSameSample)
{
    const auto original = noise (1, 10000, 2);
    installAudio (0, original, 48000.0f);

    auto& v = parts().voice().polyVoices[0];
    v.state = PolyVoice::playing;
    v.track = 0;
    // In a track of 10000 samples the chop [1000, 5000) mirrors to [10000 - 5000, 10000 - 1000) =
    // [5000, 9000).
    v.chopStart = 1000;
    v.chopEnd = 5000;
    v.position = 3000;   // the next sample it reads forwards is 3000
    v.reverse = false;
    // Ties the voice to the audio installed now. The reversal is expected to carry this number
    // forward together with the mirrored positions.
    v.audioGeneration = track (0).audioGeneration.load();

    ASSERT_TRUE (startReversal());
    ASSERT_TRUE (finishReversal());

    EXPECT_EQ (v.chopStart, 5000);
    EXPECT_EQ (v.chopEnd, 9000);
    // 10000 - 3000 = 7000. A backwards reader takes the sample below its position, here 6999, and
    // that one holds original sample 9999 - 6999 = 3000.
    EXPECT_EQ (v.position, 7000);
    EXPECT_TRUE (v.reverse);
    EXPECT_EQ (v.audioGeneration, track (0).audioGeneration.load()) << "it keeps playing the new audio";
    EXPECT_EQ (track (0).recordedBuffer.getSample (0, v.position - 1), original.getSample (0, 3000))
        << "reading backwards, it reads next the sample it would have read";
    EXPECT_EQ (v.state, PolyVoice::releasing);
    // 0.010 s * 48000 = 480 samples. The voice is turned round first and released afterwards, so
    // its tail still comes from the right place.
    EXPECT_EQ (v.releaseLength, 480) << "10 ms";
}

TEST_F (TrackReverseTest, ThePlayheadKeepsToTheSameSound)
{
    // A stopped track's playhead names the sample that plays first: index i becomes length - 1 - i.
    // A play-through that has been reading backwards since the toggle stands at a boundary b,
    // which becomes length - b, and carries on forwards.
    struct Row { const char* name; bool playing; int playhead; int expected; };
    // With 100 samples, a stopped playhead at 30 becomes 99 - 30 = 69. One at the end, 100, would
    // become -1 and is expected at 0 instead. The playing row gives 100 - 30 = 70.
    const Row rows[] = {
        { "stopped at the first sample", false, 0, 99 },
        { "stopped at the last sample", false, 99, 0 },
        { "stopped inside", false, 30, 69 },
        { "stopped at the end", false, 100, 0 },
        { "playing through, between samples 29 and 30", true, 30, 70 },
    };

    for (const auto& row : rows)
    {
        const auto original = noise (2, 100, 3);
        // Installed anew for each row, because the row before left its audio reversed.
        installAudio (0, original, 48000.0f);
        track (0).playhead = row.playhead;
        track (0).reversePlay = row.playing;
        // Set by hand: no block runs in this test, so this flag is what tells the reversal that
        // the playhead is a boundary and not a sample index.
        parts().voice().trackVoice.voicePlaying = row.playing;

        ASSERT_TRUE (startReversal()) << row.name;
        ASSERT_TRUE (finishReversal()) << row.name;

        EXPECT_EQ (track (0).playhead.load(), row.expected) << row.name;
        EXPECT_FALSE (track (0).reversePlay) << row.name << ": forwards through the reversed audio";

        if (row.playing)
        {
            // Reading backwards from boundary 30 takes original sample 29, which stands at 99 - 29
            // = 70 in the reversed audio.
            EXPECT_EQ (track (0).recordedBuffer.getSample (0, row.expected), original.getSample (0, row.playhead - 1))
                << row.name << ": the next sample is the one reading backwards would have given";
        }
        else if (row.playhead < 100)
        {
            // The row that starts at 100 is left out, as the buffer ends at index 99 and has no
            // sample there to compare.
            EXPECT_EQ (track (0).recordedBuffer.getSample (0, row.expected), original.getSample (0, row.playhead)) << row.name;
        }

        parts().voice().trackVoice.voicePlaying = false;
    }
}

TEST_F (TrackReverseTest, ATrackWithoutAudioIsNotReversed)
{
    EXPECT_FALSE (startReversal());
    EXPECT_FALSE (status.jobs.reverseRunning.load());
    // A refused start must leave both flags down, since no worker would ever come to clear them.
    EXPECT_FALSE (status.trackVoiceStatus.reversalInProgress.load());
}

TEST_F (TrackReverseTest, AReversalOfAudioReplacedMeanwhileIsDroppedAndTheNewAudioIsTurnedInstead)
{
    const auto first = noise (2, 5000, 4);
    // Another length and another seed than `first`, so the two cannot be mistaken for each other
    // in the comparisons below.
    const auto second = noise (2, 6000, 5);
    installAudio (0, first, 48000.0f);
    session.tracks[0].reverse.isReversed = true;   // the toggle that asked for the reversal

    ASSERT_TRUE (startReversal());
    // Waits only until the worker has handed over its copy. No block runs, so the result stays
    // uninstalled while the audio is replaced.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return parts().jobs().reversal.isResultReady(); }, 5000));

    installAudio (0, second, 48000.0f);   // a resample installed, unreversed, before the reversal's turn came
    onAudioThread ([&] { parts().jobs().reversal.serve(); });

    // Dropping the stale result also has to end the job, or the reversal of the new audio could
    // not start.
    EXPECT_FALSE (status.jobs.reverseRunning.load());
    EXPECT_TRUE (identical (track (0).recordedBuffer, second)) << "the stale copy is not installed";
    EXPECT_TRUE (session.tracks[0].reverse.isReversed.load()) << "the user's wish stays";
    EXPECT_EQ (status.trackVoiceStatus.refusedReversals.load(), 0);

    // The next blocks turn the new audio round.
    ASSERT_TRUE (settle());
    EXPECT_TRUE (track (0).isReversed);
    EXPECT_TRUE (session.tracks[0].reverse.isReversed.load());
    EXPECT_TRUE (identical (track (0).recordedBuffer, reversedCopy (second)));
}

TEST_F (TrackReverseTest, SwitchingToAReversedTrackLeavesItsAudioAlone)
{
    const auto original = noise (2, 4000, 8);
    installAudio (0, original, 48000.0f);
    installAudio (1, original, 48000.0f);
    // The flag states how the samples already lie. Model and flag agree, so switching here gives
    // no reason to start a reversal.
    track (1).isReversed = true;   // as an import into a reversed track leaves it
    session.tracks[1].reverse.isReversed = true;
    // Any reversal installed later would raise this number, even a pair of them that restored the
    // samples.
    const auto generation = track (1).audioGeneration.load();

    for (int b = 0; b < 4; ++b)
        block();

    session.activePage = 2;   // track 1's page

    for (int b = 0; b < 4; ++b)
        block();

    ASSERT_TRUE (settle());
    EXPECT_EQ (parts().voice().activeTrack, 1);
    EXPECT_EQ (track (1).audioGeneration.load(), generation) << "nothing was reversed";
    EXPECT_TRUE (track (1).isReversed);
    EXPECT_TRUE (session.tracks[1].reverse.isReversed.load());
}

TEST_F (TrackReverseTest, EveryInterleavingOfTogglesBlocksAndResultsEndsInAgreement)
{
    // Steps: t toggles the model, b runs a block, r lets the running worker finish and hand its
    // result over (messages only: the result waits for the next block to be installed).
    struct Row { const char* name; const char* steps; bool playing; };
    const Row rows[] = {
        { "toggled back while the worker runs", "tb tb r b", false },
        { "toggled back and forth while the worker runs", "tb tb tb r b", false },
        { "a toggle in the block after a result was installed", "tb tb r b tb", false },
        { "a toggle with the result waiting", "tb r tb b", false },
        { "two toggles with the result waiting", "tb r tt b", false },
        { "a toggle in the block that installs", "tb r t b", false },
        { "playing: toggled back while the worker runs", "tb tb r b", true },
        { "playing: toggled back and forth while the worker runs", "tb tb tb r b", true },
        { "playing: a toggle in the block after a result was installed", "tb tb r b tb", true },
        { "playing: a toggle with the result waiting", "tb r tb b", true },
        { "playing: a toggle in the block that installs", "tb r t b", true },
    };

    const auto original = noise (2, 20000, 9);

    for (const auto& row : rows)
    {
        // A fresh engine for each row, so that no orientation, pending switch or refusal count
        // carries over into the next one.
        rig.boot();
        SetUp();
        installAudio (0, original, 48000.0f);
        storeSavedChop (0, 10.0, 30.0);
        auto& model = session.tracks[0].reverse.isReversed;
        // Cleared for the playing rows, which makes the track play through. The blocks below give
        // the voice time to start.
        status.playbackStopped = ! row.playing;

        for (int b = 0; b < 8; ++b)
            block();

        ASSERT_EQ (parts().voice().trackVoice.voicePlaying.load(), row.playing) << row.name;
        // Flipped with each `t` and by nothing else. For "tb r tt b" three toggles turn false into
        // true, whatever the engine does meanwhile.
        auto wanted = model.load();

        // Spaces match no branch and are skipped; they only make the steps easier to read.
        for (auto* step = row.steps; *step != 0; ++step)
        {
            if (*step == 't')
            {
                // Only the model changes here. The engine learns of it in the next block, so two
                // toggles without a block between them cancel out.
                model = ! model.load();
                wanted = ! wanted;
            }
            else if (*step == 'b')
            {
                block();
            }
            else if (*step == 'r')
            {
                // Fails early if the steps before did not start a worker, instead of waiting five
                // seconds for a result that cannot come.
                ASSERT_TRUE (status.jobs.reverseRunning.load()) << row.name;
                ASSERT_TRUE (pumpMessagesUntil ([&] { return parts().jobs().reversal.isResultReady(); }, 5000)) << row.name;
            }
        }

        ASSERT_TRUE (settle()) << row.name;
        // A refused reversal puts the model flag back, which would lose a toggle and leave the
        // flag different from the count.
        EXPECT_EQ (model.load(), wanted) << row.name << ": no toggle was refused";
        EXPECT_EQ (status.trackVoiceStatus.refusedReversals.load(), 0) << row.name;
        expectAgreement (original, row.name);
    }
}

TEST_F (TrackReverseTest, TogglingFastKeepsModelAudioAndChopsInAgreement)
{
    // Installed once for all rows. A row with an odd number of toggles leaves the track the other
    // way round for the next row, and that is why the check accepts either orientation as long as
    // all parts agree.
    const auto original = noise (2, 20000, 6);
    installAudio (0, original, 48000.0f);
    storeSavedChop (0, 10.0, 30.0);

    auto& model = session.tracks[0].reverse.isReversed;

    // Blocks between toggles, whether the message thread runs in between, and whether the track
    // plays through meanwhile.
    struct Row { const char* name; std::vector<int> gaps; bool pumpBetween; bool playing; };
    // Each gap is the number of blocks after one toggle. A gap of 0 puts the next toggle into the
    // same block, so { 0, 1 } shows the engine no change at all.
    const Row rows[] = {
        { "a toggle every block", { 1, 1, 1, 1, 1 }, false, false },
        { "two toggles in one block", { 0, 1 }, false, false },
        { "toggles while the worker runs", { 1, 2, 1, 3, 1, 1 }, true, false },
        { "an odd number, slowly and quickly", { 5, 1, 1 }, true, false },
        { "playing through, toggles while the worker runs", { 1, 2, 1, 3, 1 }, true, true },
        { "playing through, a toggle every block", { 1, 1, 1, 1, 1, 1 }, false, true },
    };

    const auto generationBefore = track (0).audioGeneration.load();

    for (const auto& row : rows)
    {
        status.playbackStopped = ! row.playing;

        for (int b = 0; b < 8; ++b)
            block();

        for (const auto gap : row.gaps)
        {
            model = ! model.load();

            for (int b = 0; b < gap; ++b)
            {
                block();

                // A short pump, so that worker results and chop edits can arrive between toggles.
                // Without it they gather until `settle()` runs.
                if (row.pumpBetween)
                    pumpMessagesFor (3);
            }
        }

        ASSERT_TRUE (settle()) << row.name;
        expectAgreement (original, row.name);
    }

    // If every toggle were refused or cancelled out, the agreement checks alone would still pass.
    // The generation rises when new audio is installed, so it shows that reversals took place.
    EXPECT_GE (track (0).audioGeneration.load() - generationBefore, 4) << "reversals were made, not only refused";
}
