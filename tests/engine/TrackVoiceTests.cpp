/*
 * Runs the engine offline, one audio block at a time, and checks what a triggered chop sounds like
 * and which state it leaves behind. The engine tests load a synthetic drum loop, put a trigger or
 * stop request in shared state, then run a block, because requests take effect only when a block
 * is processed. Results are read from the returned buffer and from the voice, track and status
 * fields. Two table-driven tests need no engine and check automation lane values and stem mode
 * codes directly.
 */
#include "engine/trigger/LiveVoiceParameters.h"
#include "engine/voice/StemPlaybackModes.h"
#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int trackLength = 96000;

// A generated drum loop: a decaying click every quarter second at 48 kHz on a silent track.
void installDrumLoop (EngineRig& rig, int blockSize)
{
    // The rig must be prepared before this helper runs any block. A test that calls the helper
    // need not prepare the rig itself, but must pass the same block size to its later runBlock
    // calls.
    rig.prepare (48000.0, blockSize);
    auto& state = rig.parts().voice().tracks[0];
    state.recordedBuffer.setSize (2, trackLength);
    // JUCE's setSize does not zero new memory by default, so the gaps between clicks are silent
    // only because of this clear.
    state.recordedBuffer.clear();

    // Hits land at 0, 12000, ... 84000, eight in all. The sine makes each click's very first
    // sample zero; the next is about 0.12, so a hit is audible one sample after its position.
    for (int hit = 0; hit < trackLength; hit += 12000)
        for (int i = 0; i < 2000 && hit + i < trackLength; ++i)
            for (int c = 0; c < 2; ++c)
                state.recordedBuffer.setSample (c, hit + i, 0.6f * std::exp (-0.003f * (float) i) * std::sin (0.2f * (float) i));

    state.recordedPosition = trackLength;
    state.audioSampleRate = 48000.0f;
    ++state.audioGeneration;
    rig.status.playbackStopped = true;

    // Chops at every hit: 0, 12.5, 25 ... percent (set on the tables once they are built).
    rig.runBlock (2, blockSize);
    auto& tables = state.tables;
    // Eight points at 12.5 percent steps of 96000 frames put chop i at frame 12000 * i, exactly on
    // its click; chop 2, for example, is 25 percent, or frame 24000.
    tables.activePointCount = 8;

    for (int i = 0; i < 8; ++i)
        tables.activePoints[(size_t) i] = 12.5 * i;
}

// Looks at the left channel only and returns -1 for a silent block, so a caller checking only an
// upper bound would accept silence.
int firstSoundAt (const juce::AudioBuffer<float>& out, float threshold = 1.0e-4f)
{
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > threshold)
            return i;

    return -1;
}

class TrackVoiceTest : public EngineRigTest
{
protected:
    // Only leaves the request pending on track 0 of the fixture's own rig. The chop starts in the
    // next runBlock, offset samples into that block.
    void trigger (int chop, int offset)
    {
        parts().trigger().triggers.pending.code = TriggerCodes::chop (0, chop);
        parts().trigger().triggers.pending.offset = offset;
    }
};
}

TEST (LiveVoiceParameters, LaneValuesFollowTheirSegmentsAndTension)
{
    struct Row { const char* name; int count; float tension; float x; float expected; };
    // Both points span 0 to 100 and rise from -6 to 12, so the linear middle is -6 + 18 * 0.5 = 3.
    // Outside the span the nearest point's value holds. With tension 0.5 the middle sags to about
    // -2.72, since (e^1.5 - 1) / (e^3 - 1) is only about 0.18.
    const Row rows[] = {
        { "no points", 0, 0.0f, 50.0f, 0.0f },
        { "one point everywhere", 1, 0.0f, 80.0f, -6.0f },
        { "linear middle", 2, 0.0f, 50.0f, 3.0f },
        { "tension below the threshold is linear", 2, 0.00005f, 25.0f, 0.0f + 12.0f * 0.25f - 6.0f },
        { "before the first point", 2, 0.0f, -10.0f, -6.0f },
        { "past the last point", 2, 0.0f, 150.0f, 12.0f },
        { "curved", 2, 0.5f, 50.0f, -6.0f + 18.0f * (std::exp (1.5f) - 1.0f) / (std::exp (3.0f) - 1.0f) },
    };

    for (const auto& row : rows)
    {
        AutomationLane lane;
        lane.count = row.count;
        lane.points[0] = { row.count == 1 ? 0.0f : 0.0f, -6.0f, row.tension };
        lane.points[1] = { 100.0f, 12.0f, 0.0f };
        const auto expected = row.count == 2 && row.tension == 0.00005f ? -6.0f + 18.0f * 0.25f : row.expected;
        EXPECT_NEAR (LiveVoiceParameters::laneValueAt (lane, row.x), expected, 1.0e-4f) << row.name;
    }

    // The plain formula 10^(dB / 20) would give 0.00001 here; the exact comparison demands true
    // silence at this level.
    EXPECT_EQ (LiveVoiceParameters::gainFromDb (-100.0f), 0.0f);
    EXPECT_NEAR (LiveVoiceParameters::gainFromDb (-6.0f), 0.501187f, 1.0e-5f);
}

TEST (StemPlaybackModes, CodesNormaliseToWhatCanPlay)
{
    struct Row { int code; int expected; };
    // From 16 to 31 the low four bits act as a set of stems. A single bit becomes its plain mode,
    // so 20 = 16 + 4 gives 3. An empty set (16) and a full one (31) both give 0, while partial
    // mixes such as 19 = 16 + 1 + 2 stay as they are. Other codes outside 0 to 4 fall back to 0.
    const Row rows[] = { { 0, 0 }, { 3, 3 }, { 4, 4 }, { 5, 0 }, { 15, 0 }, { 16, 0 }, { 17, 1 }, { 18, 2 },
                         { 20, 3 }, { 24, 4 }, { 19, 19 }, { 23, 23 }, { 31, 0 }, { 32, 0 }, { -1, 0 } };

    for (const auto& row : rows)
        EXPECT_EQ (StemPlaybackModes::normaliseStemMode (row.code), row.expected) << "code " << row.code;
}

TEST_F (TrackVoiceTest, AChopStartedAtOffset100SoundsFromSample100)
{
    installDrumLoop (rig, 512);
    rig.runBlock (2, 512);
    trigger (0, 100);
    const auto out = rig.runBlock (2, 512);

    // The samples before the offset must be exactly zero, not merely below the hearing threshold.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;

    // This lower bound also catches a silent block, whose -1 would satisfy the upper bound below.
    EXPECT_GE (firstSoundAt (out), 100);
    EXPECT_LE (firstSoundAt (out), 110);
    EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load());
}

TEST_F (TrackVoiceTest, AStopFadesTheBlockFromOneDownToOneOver256)
{
    session.disableLimiter = true;
    installDrumLoop (rig, 256);
    // The twin gets identical audio and triggers but no stop, so its output is the unfaded
    // reference. With the limiter disabled on both, dividing one by the other leaves just the fade
    // gain.
    EngineRig twin;
    twin.session.disableLimiter = true;
    installDrumLoop (twin, 256);

    for (auto* r : { &rig, &twin })
    {
        r->runBlock (2, 256);
        // The fixture's trigger helper reaches only its own rig, so the request is written through
        // each engine's parts.
        EngineParts (*r->engine).trigger().triggers.pending.code = TriggerCodes::chop (0, 0);
        r->runBlock (2, 256);
    }

    status.trackVoiceStatus.stopRequest = true;
    const auto stopped = rig.runBlock (2, 256);
    const auto running = twin.runBlock (2, 256);

    for (int k = 0; k < 256; k += 15)
    {
        // Near-zero reference samples are skipped because the quotient would be meaningless there.
        // Elsewhere, at k = 120 for instance, the gain must be 1 - 120 / 256 = 0.53125.
        if (std::abs (running.getSample (0, k)) > 1.0e-3f)
        {
            EXPECT_NEAR (stopped.getSample (0, k) / running.getSample (0, k), 1.0f - (float) k / 256.0f, 1.0e-3f) << k;
        }
    }

    EXPECT_FALSE (parts().voice().trackVoice.voicePlaying.load());
    // The fade fits inside the block that receives the stop, so the following block has to be
    // silent.
    EXPECT_EQ (firstSoundAt (rig.runBlock (2, 256)), -1);
}

TEST_F (TrackVoiceTest, AOneShotEndKeepsTheStretcherRunningForLatencyAndLookahead)
{
    installDrumLoop (rig, 512);
    rig.runBlock (2, 512);
    trigger (0, 0);

    int blocks = 0;

    // The block limit keeps a voice that never reaches its tail from hanging the test; the
    // assertion after the loop then reports it.
    while (! parts().voice().trackVoice.tailPending.load() && blocks++ < 100)
        rig.runBlock (2, 512);

    ASSERT_TRUE (parts().voice().trackVoice.tailPending.load());
    const auto& st = *parts().voice().tracks[0].timeStretcher;
    const auto block = st.getBlockSamples();
    // The tail is half a stretcher block scaled by the time ratio, plus the other half, plus one
    // interval when computation is split, plus the limiters' largest lookahead.
    const auto expected = (int) ((double) (block / 2) * st.timeRatio) + block - block / 2
                        + (st.splitComputation ? st.getIntervalSamples() : 0)
                        + parts().voice().processors.outputLimiters->getLargestLookaheadSamples();
    // The block that begins the tail may already have used up part of it, so the remainder can
    // fall short of the full length by less than one 512-sample block.
    EXPECT_LE (parts().voice().trackVoice.tailSamplesLeft, expected);
    EXPECT_GT (parts().voice().trackVoice.tailSamplesLeft, expected - 512);

    // The counter carries on from the first loop, making 200 a cap on both loops together.
    while (parts().voice().trackVoice.voicePlaying.load() && blocks++ < 200)
        rig.runBlock (2, 512);

    EXPECT_FALSE (parts().voice().trackVoice.voicePlaying.load());
    EXPECT_EQ (parts().voice().tracks[0].playhead.load(), 0) << "the playhead returns to the chop's beginning";
}

// The views rest a chop's playhead at its end once the track voice played it through: the voice is
// finished from its natural end until the next chop starts or a stop comes; the frame says so.
TEST_F (TrackVoiceTest, AOneShotPlayedToItsEndIsFinishedUntilTheNextChopOrAStop)
{
    installDrumLoop (rig, 512);
    rig.runBlock (2, 512);

    const auto finishedInFrame = [this]
    {
        EngineStatusFrame frame;
        engine().getStatusSnapshot().read (frame);
        return frame.trackVoiceFinished;
    };
    const auto playToTheEnd = [this]
    {
        // Waits for the voice to end and for playback to be marked stopped, as either alone would
        // not end the loop; 300 blocks is the ceiling.
        for (int blocks = 0; (parts().voice().trackVoice.voicePlaying.load() || ! status.playbackStopped.load()) && blocks < 300; ++blocks)
            rig.runBlock (2, 512);
    };

    struct Row { std::function<void()> act; bool finished; const char* name; };
    // The rows form one sequence: each action starts from the state the previous row left, so they
    // cannot be reordered. The last stop arrives when nothing is sounding any more and must still
    // clear the finished flag.
    const Row rows[] = {
        { [&] { trigger (0, 0); rig.runBlock (2, 512); }, false, "playing" },
        { playToTheEnd, true, "played to its end" },
        { [&] { trigger (1, 0); rig.runBlock (2, 512); }, false, "the next chop started" },
        { playToTheEnd, true, "that one played to its end too" },
        { [&] { status.trackVoiceStatus.stopRequest = true; rig.runBlock (2, 512); }, false, "a stop" },
    };

    for (const auto& row : rows)
    {
        row.act();
        EXPECT_EQ (status.trackVoiceStatus.finished.load(), row.finished) << row.name;
        EXPECT_EQ (finishedInFrame(), row.finished) << row.name << ": the frame";
    }
}

TEST_F (TrackVoiceTest, AStopRequestForgetsEveryHeldKey)
{
    installDrumLoop (rig, 512);
    // The key is marked held in both places, the shared status and the trigger side's own record,
    // without playing a note. One block with a stop request has to clear both.
    status.heldNotes[60] = true;
    parts().trigger().triggering.keyRecords[60].active = true;
    status.trackVoiceStatus.stopRequest = true;
    rig.runBlock (2, 512);

    EXPECT_FALSE (status.heldNotes[60].load());
    EXPECT_FALSE (parts().trigger().triggering.keyRecords[60].active);
    EXPECT_TRUE (status.playbackStopped.load());
}

TEST_F (TrackVoiceTest, AReverseTheEngineCannotStartPutsTheModelBack)
{
    installDrumLoop (rig, 512);
    rig.runBlock (2, 512);

    // The message thread has fallen behind: the reversal's start cannot be posted.
    {
        const auto mark = engine().markAudioThread();

        // Posts empty tasks until the queue refuses one. This ends only because nothing drains the
        // queue in the meantime.
        while (engine().postToMessageThread ([] (RealtimeManager&) {}))
            ;
    }

    session.tracks[0].reverse.isReversed = true;
    // With the queue full, this block cannot hand over the reversal, so it must set the flag back
    // to false and count one refusal.
    rig.runBlock (2, 512);

    EXPECT_FALSE (session.tracks[0].reverse.isReversed.load());
    EXPECT_FALSE (status.jobs.reverseRunning.load());
    EXPECT_EQ (status.trackVoiceStatus.refusedReversals.load(), 1);
    parts().voice().messageThreadQueue.drain();
}

TEST_F (TrackVoiceTest, TriggeredChopsSoundAtTheirOffsetsAndSpeedTwelveHalvesTheRatio)
{
    installDrumLoop (rig, 512);
    rig.runBlock (2, 512);
    rig.runBlock (2, 512);

    const auto offset = 300;
    parts().trigger().triggers.pending.code = TriggerCodes::chop (0, 2);
    parts().trigger().triggers.pending.offset = offset;
    const auto first = rig.runBlock (2, 512);
    // The click's first sample is zero, so sound is expected from about sample 301, inside the
    // tolerance of 4.
    EXPECT_NEAR (firstSoundAt (first), offset, 4);
    EXPECT_EQ (parts().voice().tracks[0].slice.startFrame, trackLength / 4);

    // At +12 the chop plays twice as fast: its 12000 samples end long before 40 blocks.
    EngineRig fast;
    installDrumLoop (fast, 512);
    fast.session.tracks[0].speed.speedSemitone = 12.0f;
    fast.runBlock (2, 512);
    EngineParts (*fast.engine).trigger().triggers.pending.code = TriggerCodes::chop (0, 0);
    EXPECT_NEAR (EngineParts (*fast.engine).voice().tracks[0].slice.startFrame, 0, 0);

    // Forty blocks hold 20480 samples, while the chop at half length needs about 6000 plus its
    // tail.
    juce::AudioBuffer<float> all (2, 512 * 40);
    for (int b = 0; b < 40; ++b)
    {
        const auto out = fast.runBlock (2, 512);
        all.copyFrom (0, b * 512, out, 0, 0, 512);
    }

    // Twelve semitones are one octave, so the duration ratio is 2^(-12 / 12) = 0.5.
    EXPECT_NEAR (EngineParts (*fast.engine).voice().tracks[0].effectiveTimeRatio.load(), 0.5f, 1.0e-6f);
    EXPECT_FALSE (EngineParts (*fast.engine).voice().trackVoice.voicePlaying.load()) << "a 12000-sample chop at double speed ends well within 40 blocks";
}
