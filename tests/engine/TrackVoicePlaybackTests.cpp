/*
 * Runs a whole processor block by block on synthetic audio whose output can be predicted, and
 * checks the track voice by sound and by state. The fixture writes the recording straight into the
 * engine's track state, then runs one silent block so that the engine takes it up. Tests change
 * the model, post requests or queue audio-thread tasks between blocks, and the next block acts on
 * them. A few call the renderer or the live parameters directly, and first mark the test's thread
 * as the audio thread. Reversal threads come from a replaceable factory, so a test decides when
 * one finishes or whether it starts at all.
 */
#include "support/JuceTestEnvironment.h"
#include "support/ProcessorEngineTest.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <cmath>

// The track voice while it sounds: seeks, loop and retrigger crossfades, live edits of the saved
// chop it plays, reverse toggles, playback-mode changes, MIDI notes through the processor from
// note to output, and the stems a track lets go of when it stops being the active one.

namespace
{
// Two seconds of audio with a hit every quarter second: 96000 / 12000 = 8 hits, and as many chops.
constexpr int rate = 48000;
constexpr int length = 96000;
constexpr int hitSpacing = 12000;

// Starts at 0 and is loudest near i = 8, where 0.2 * 8 = 1.6 is close to half pi: 0.6 *
// exp(-0.024) * sin(1.6) is about 0.585. After 2000 samples it has decayed to 0.6 * exp(-6), about
// 0.0015.
float hitSample (int i) { return 0.6f * std::exp (-0.003f * (float) i) * std::sin (0.2f * (float) i); }

class TrackVoicePlaybackTest : public ProcessorEngineTest
{
protected:    TrackRealtimeState& track() { return parts().voice().tracks[0]; }

    // A decaying click every quarter second on an otherwise silent track; 512-sample blocks.
    void install (PluginProcessor& p, int blockSize = 512)
    {
        // Comes before the audio is written. The recording is then labelled with this same rate,
        // so there is nothing to convert.
        p.prepareToPlay ((double) rate, blockSize);
        auto& state = EngineParts (*p.engine).voice().tracks[0];
        state.recordedBuffer.setSize (2, length);
        state.recordedBuffer.clear();

        for (int hit = 0; hit < length; hit += hitSpacing)
            for (int i = 0; i < 2000; ++i)
                for (int c = 0; c < 2; ++c)
                    state.recordedBuffer.setSample (c, hit + i, hitSample (i));

        state.recordedPosition = length;
        state.audioSampleRate = (float) rate;
        // Raised after the samples, length and rate are in place. It marks the audio as new, and
        // the block at the end of this function lets the engine react to it.
        ++state.audioGeneration;
        // Keeps that first block from starting a play-through, so each test begins with a silent
        // voice and the playhead it sets.
        p.playbackStopped = true;
        storeChopPoints (p);
        play (p);
    }

    // Chop points at every hit, 0, 12.5 ... 87.5 percent, through the session model: chop c plays
    // [c * 12000, (c + 1) * 12000).
    static void storeChopPoints (PluginProcessor& p)
    {
        // Takes a copy, changes it and stores it whole, so the engine is not shown a half-written
        // set.
        auto points = p.tracks[0].chopPoints.get();
        points.analysisValid = true;

        for (int i = 0; i < Model::ChopPoints::capacity; ++i)
        {
            const auto used = i < length / hitSpacing;
            // Point 3 lies at 100 * 3 * 12000 / 96000 = 37.5 percent. Slots past the eighth are
            // parked at 100 percent, the end of the track.
            points.points[(size_t) i] = { used ? 100.0 * i * hitSpacing / length : 100.0, used ? i : 1000, 0.0, false, false };
        }

        p.tracks[0].chopCount.chopCount = 12;
        p.tracks[0].chopPoints.store (points);
    }

    // A track whose sample i is a ramp that never repeats within a loop, so every blend is visible.
    void installRamp()
    {
        processor->prepareToPlay ((double) rate, 512);
        auto& buffer = track().recordedBuffer;
        buffer.setSize (2, length);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, rampSample (i));

        track().recordedPosition = length;
        track().audioSampleRate = (float) rate;
        ++track().audioGeneration;
        processor->playbackStopped = true;
        play (*processor);
    }

    // The value repeats after 1009 samples, longer than the 1000-sample loops tested here. It runs
    // from 0.1 to about 0.604 and is not zero anywhere, so a dropped sample shows too.
    static float rampSample (int i) { return 0.1f + (float) (i % 1009) / 2000.0f; }

    // Renders one block of 512 samples and returns its output. The MIDI is taken by value because
    // `processBlock` needs a buffer it may change.
    static juce::AudioBuffer<float> play (PluginProcessor& p, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> out (2, 512);
        p.processBlock (out, midi);
        return out;
    }

    juce::AudioBuffer<float> play() { return play (*processor); }

    // A play-through from the middle of the track whose reverse switch was served in the last
    // block, its reversal threads made by `makeThread`.
    void reverseDuringPlayThrough (TrackReversal::WorkerFactory makeThread)
    {
        install (*processor);
        // In place before the toggle below, since the engine asks this factory for a thread once
        // the switch has been served.
        parts().jobs().makeReverseThread = std::move (makeThread);
        processor->playbackStopped = false;
        // The middle leaves room both ways: the few blocks played forwards and those read
        // backwards later stay well inside the track.
        track().playhead = length / 2;

        for (int b = 0; b < 4; ++b)
            play();

        processor->tracks[0].reverse.isReversed = true;
        // This block serves the switch, but the factory is not called until the message thread
        // queue is drained, which is left to the caller.
        play();
    }

    // Saved chop 0 of track 0 over [startPercent, endPercent).
    void storeSavedChop (double startPercent, double endPercent, bool reversed = false)
    {
        // Starts from the stored set, so fields that are not named here keep their values.
        auto saved = processor->tracks[0].savedChops.get();
        saved.count = 1;
        saved.chops[0].startPercent = startPercent;
        saved.chops[0].endPercent = endPercent;
        saved.chops[0].isReversed = reversed;
        processor->tracks[0].savedChops.store (saved);
    }

    // Index of the first sample in channel 0 whose level exceeds the threshold, or -1 if the whole
    // buffer stays below it.
    static int firstSoundAt (const juce::AudioBuffer<float>& out, float threshold = 1.0e-3f)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (0, i)) > threshold)
                return i;

        return -1;
    }

};

// Its `run` returns at once, so it reverses nothing. The engine gets a real thread object to own
// and stop, while the test decides when the reversal counts as done.
struct IdleThread : juce::Thread
{
    IdleThread() : juce::Thread ("reversal stand-in") {}
    void run() override {}
};
}

//==============================================================================
TEST_F (TrackVoicePlaybackTest, ASeekFadesTheBlockOutAndRestartsAtTheTargetInTheNextBlock)
{
    // The seek command ends in the voice's side; both ways in are covered.
    struct Row { const char* name; int target; bool soundsAtOnce; bool throughCommand; };
    const Row rows[] = {
        { "into a hit", 2 * hitSpacing, true, false },
        { "into silence", 8000, false, false },
        { "into a hit, through the seek command", 2 * hitSpacing, true, true },
    };

    for (const auto& row : rows)
    {
        processor = std::make_unique<PluginProcessor>();
        // With the limiter out of the way the fade is a plain gain, so dividing one output by the
        // other gives it back exactly enough to check.
        processor->disableLimiter = true;
        // Gets the same calls but no seek, and so supplies the sound the first processor would
        // have made without one.
        auto twin = std::make_unique<PluginProcessor>();
        twin->disableLimiter = true;

        for (auto* p : { processor.get(), twin.get() })
        {
            install (*p);
            p->playbackStopped = false;   // play-through from the track's beginning
            play (*p);
            ASSERT_TRUE (EngineParts (*p->engine).voice().trackVoice.voicePlaying.load()) << row.name;
        }

        if (row.throughCommand)
            engine().getRequests().post ({ EngineRequest::Kind::seek, 0, 0, false, 100.0 * row.target / length });
        else
            engine().queueTask ([target = row.target] (RealtimeManager& e) { EngineParts (e).voice().trackVoiceRenderer.seekTo (target); });

        const auto seeking = play();
        const auto running = play (*twin);

        // The block of the seek still plays the old place, faded out over min(512, 15 ms) samples.
        for (int k = 0; k < 512; k += 13)
        {
            // Quiet samples are skipped, since a ratio of two values near zero says nothing about
            // the fade.
            if (std::abs (running.getSample (0, k)) > 1.0e-3f)
            {
                // 15 ms are 720 samples at 48 kHz, so the block length of 512 is the limit. The
                // gain at sample 256 is 1 - 256 / 512 = 0.5.
                EXPECT_NEAR (seeking.getSample (0, k) / running.getSample (0, k), 1.0f - (float) k / 512.0f, 2.0e-3f) << row.name << " " << k;
            }
        }

        // The faded block ends with the voice stopped and the playhead already at the target. The
        // restart belongs to the next block.
        EXPECT_FALSE (parts().voice().trackVoice.voicePlaying.load()) << row.name;
        EXPECT_FALSE (parts().voice().trackVoice.seekPending.load()) << row.name;
        EXPECT_EQ (track().playhead.load(), row.target) << row.name;
        // The view's playhead is a fraction of the track: 24000 / 96000 = 0.25.
        EXPECT_FLOAT_EQ (parts().block().waveformPositions[0].playhead.load(), (float) row.target / (float) length) << row.name;

        // The next block starts afresh at the target.
        const auto restarted = play();
        EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load()) << row.name;

        if (row.soundsAtOnce)
        {
            EXPECT_GE (firstSoundAt (restarted), 0) << row.name;
            // A hit begins at zero and the voice fades in, so the threshold is crossed a little
            // after the first sample, not on it.
            EXPECT_LT (firstSoundAt (restarted), 32) << row.name;
        }
        else
        {
            // Hits last 2000 samples, so the 512 samples from 8000 on lie in the silence before
            // the hit at 12000.
            EXPECT_EQ (firstSoundAt (restarted), -1) << row.name;
        }
    }
}

TEST_F (TrackVoicePlaybackTest, ASeekWhileNothingPlaysMovesThePlayheadAtOnce)
{
    install (*processor);
    auto& markers = parts().block().waveformPositions[0];
    // A value that can be told from the cleared state, -1, so that the checks show whether a seek
    // touched the marker.
    markers.markerA = 10;

    // The target lies 500 samples past the end. With nothing sounding there is no fade to wait
    // for, so one block is enough to move the playhead.
    engine().queueTask ([] (RealtimeManager& e) { EngineParts (e).voice().trackVoiceRenderer.seekTo (length + 500); });
    play();

    EXPECT_EQ (track().playhead.load(), length) << "clamped to the track";
    EXPECT_FALSE (parts().voice().trackVoice.seekPending.load());
    EXPECT_FALSE (parts().voice().trackVoice.voicePlaying.load());
    EXPECT_FLOAT_EQ (markers.playhead.load(), 1.0f);
    EXPECT_EQ (markers.markerA.load(), 10) << "a silent voice leaves the markers alone";

    // A voice that sounds clears them.
    processor->playbackStopped = false;
    engine().queueTask ([] (RealtimeManager& e) { EngineParts (e).voice().trackVoiceRenderer.seekTo (0); });
    // Two blocks, so that the seek is handled and the voice has sounded by the time the marker is
    // checked.
    play();
    play();
    EXPECT_EQ (markers.markerA.load(), -1);

    EngineStatusFrame published;
    ASSERT_TRUE (engine().getStatusSnapshot().read (published));
    EXPECT_EQ (published.waveforms[0].markerA, -1) << "the views see them in the engine's status";
    EXPECT_FLOAT_EQ (published.waveforms[0].playhead, markers.playhead.load());
}

//==============================================================================
TEST_F (TrackVoicePlaybackTest, ALoopCrossfadesIntoWhatLeadsToItsStartOrIntoItsOwnFirstSamples)
{
    // 3 ms at 48 kHz: X = 144. With audio before the loop start the zone blends towards it and the
    // loop wraps to its start; without it, towards the loop's own first X samples, wrapping past them.
    struct Row { const char* name; int lo; int hi; int crossfade; int sourceStart; int wrapTo; };
    // In the first row the zone is 1856 to 1999 and blends towards 856 to 999, so the wrap to 1000
    // carries straight on. In the second it blends towards samples 0 to 143, which have then been
    // heard, so the loop goes on at 144.
    const Row rows[] = {
        { "with pre-roll", 1000, 2000, 144, 1000 - 144, 1000 },
        { "without pre-roll", 0, 1000, 144, 0, 144 },
        { "two samples: no crossfade", 500, 502, 0, 0, 500 },
    };

    installRamp();

    for (const auto& row : rows)
    {
        auto& slice = track().slice;
        // Clears what the row before left, the `wrapped` flag included, which is checked again at
        // the end of this row.
        slice = {};
        slice.active = true;
        slice.loop = true;
        slice.startFrame = row.lo;
        slice.endFrame = row.hi;
        track().inLoopCrossfade = false;
        // At most 200 samples before the loop end, so a read of 400 covers the zone, the wrap and
        // the start of the next pass. The first row reads 1800 to 1999, then 1000 to 1199.
        const auto from = juce::jmax (row.lo, row.hi - 200);
        track().playhead = from;

        // The renderer is called directly here and not from a block, so this thread counts as the
        // audio thread for as long as the mark lives.
        const auto mark = engine().markAudioThread();
        const auto n = 400;
        ASSERT_EQ (parts().voice().trackVoiceRenderer.readTrackVoiceSource (n, true, true), n) << row.name;
        const auto& source = parts().voice().trackVoiceRenderer.source;

        int position = from;

        for (int k = 0; k < n; ++k)
        {
            auto expected = rampSample (position);

            if (row.crossfade > 0 && position >= row.hi - row.crossfade)
            {
                // The first sample of the zone gets weight 1 / 144 and the last one 144 / 144. The
                // last is therefore purely the sample that leads into the wrap target.
                const auto f = (float) (position - (row.hi - row.crossfade) + 1) / (float) row.crossfade;
                expected = (1.0f - f) * expected + f * rampSample (row.sourceStart + position - (row.hi - row.crossfade));
            }

            ASSERT_NEAR (source.getSample (0, k), expected, 1.0e-5f) << row.name << " sample " << k;
            // Follows the same path as the renderer's playhead, which has to match it afterwards.
            // The first row ends at 1200, the second at 344.
            position = position + 1 >= row.hi ? row.wrapTo : position + 1;
        }

        EXPECT_EQ (track().playhead.load(), position) << row.name;
        EXPECT_TRUE (slice.wrapped) << row.name;
    }
}

TEST_F (TrackVoicePlaybackTest, ARetriggerCrossfadeIsLimitedByTheOldAudioLeftAndHalfTheRoomAhead)
{
    // The engine's retrigger crossfade is 5 ms (240 samples); the old playback continues forward.
    struct Row { const char* name; int oldPlayhead; int newPosition; int expectedLength; };
    // The shortest limit wins. An old playhead at 95999 has one sample left to give. A new
    // position of 95996 has four samples ahead, half of which is 2. The last row has room for the
    // full 240.
    const Row rows[] = {
        { "one sample of old audio left", length - 1, 1000, 1 },
        { "four samples of room ahead", 5000, length - 4, 2 },
        { "unlimited", 5000, 20000, 240 },
    };

    installRamp();

    for (const auto& row : rows)
    {
        track().slice = {};
        track().reversePlay = false;
        track().playhead = row.oldPlayhead;
        auto& xf = track().crossfade;
        xf.clear();
        xf.previousReverse = false;
        // The new position and the direction of the old playback are filled in before `pending` is
        // raised, as the renderer reads them once it sees the flag.
        xf.position = row.newPosition;
        xf.pending = true;

        const auto mark = engine().markAudioThread();
        // Stops at the end of the track: the second row reads only the four samples that are left.
        const auto n = juce::jmin (300, length - row.newPosition);
        parts().voice().trackVoiceRenderer.readTrackVoiceSource (n, false, false);
        const auto& source = parts().voice().trackVoiceRenderer.source;

        for (int k = 0; k < n; ++k)
        {
            auto expected = rampSample (row.newPosition + k);

            if (k < row.expectedLength)
            {
                // Sine and cosine weights keep the summed power constant, as their squares add up
                // to 1. The last sample of the fade has t = half pi and so only new audio. With a
                // length of 1 that is already the first sample.
                const auto t = (float) (k + 1) / (float) row.expectedLength * juce::MathConstants<float>::halfPi;
                expected = expected * std::sin (t) + rampSample (row.oldPlayhead + k) * std::cos (t);
            }

            ASSERT_NEAR (source.getSample (0, k), expected, 1.0e-5f) << row.name << " sample " << k;
        }

        // The read reached past the end of the fade in each row, so none of it may be left over.
        EXPECT_FALSE (xf.isRunning()) << row.name;
    }
}

//==============================================================================
TEST_F (TrackVoicePlaybackTest, DraggingOneEdgeMovesASoundingChopAndMovingTheWholeChopLeavesItBe)
{
    struct Row { const char* name; bool polyphonic; double start; double end; int expectedStart; int expectedEnd; };
    // The chop starts as 0 to 50 percent, samples 0 to 48000. One changed edge is followed, for
    // example 40 percent = 38400 or 10 percent = 9600. If both edges change, the sounding voice
    // keeps 0 to 48000.
    const Row rows[] = {
        { "mono: end dragged", false, 0.0, 40.0, 0, 38400 },
        { "mono: start dragged", false, 10.0, 50.0, 9600, 48000 },
        { "mono: whole chop moved", false, 10.0, 60.0, 0, 48000 },
        { "poly: end dragged", true, 0.0, 40.0, 0, 38400 },
        { "poly: whole chop moved", true, 10.0, 60.0, 0, 48000 },
    };

    for (const auto& row : rows)
    {
        processor = std::make_unique<PluginProcessor>();
        install (*processor);
        processor->tracks[0].polyphony.isPolyphonic = row.polyphonic;
        storeSavedChop (0.0, 50.0);
        // Lets the engine take the saved chop from the model before the trigger below refers to
        // it.
        play();

        // The two modes are triggered through different doors: a poly voice by an entry in the
        // note-on list, the track voice by one pending code.
        if (row.polyphonic)
            parts().trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, 0), 60, 1.0f, 0 });
        else
            parts().trigger().triggers.pending.code = TriggerCodes::savedChop (0, 0);

        // The chop has to be sounding before the edit. Otherwise it would simply start with the
        // new edges and the test would show nothing.
        play();
        play();
        storeSavedChop (row.start, row.end);
        play();

        if (row.polyphonic)
        {
            const auto& v = parts().voice().polyVoices[0];
            // Asserted first, because the edges of a voice that has ended would say nothing about
            // live edits.
            ASSERT_EQ (v.state, PolyVoice::playing) << row.name;
            EXPECT_EQ (v.chopStart, row.expectedStart) << row.name;
            EXPECT_EQ (v.chopEnd, row.expectedEnd) << row.name;
        }
        else
        {
            const auto& slice = track().slice;
            ASSERT_TRUE (slice.active && parts().voice().trackVoice.voicePlaying.load()) << row.name;
            EXPECT_EQ (slice.startFrame, row.expectedStart) << row.name;
            EXPECT_EQ (slice.endFrame, row.expectedEnd) << row.name;
        }
    }
}

TEST_F (TrackVoicePlaybackTest, FlippingASoundingSavedChopCrossfadesTheSliceAndRestartsPolyVoicesWhereTheyAre)
{
    for (const auto polyphonic : { false, true })
    {
        processor = std::make_unique<PluginProcessor>();
        install (*processor);
        processor->tracks[0].polyphony.isPolyphonic = polyphonic;
        storeSavedChop (0.0, 50.0);
        play();

        if (polyphonic)
            parts().trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, 0), 60, 1.0f, 0 });
        else
            parts().trigger().triggers.pending.code = TriggerCodes::savedChop (0, 0);

        // 40 blocks are 20480 samples, well inside the chop of 48000, so it still sounds and has
        // moved far enough from its start to be turned round.
        for (int b = 0; b < 40; ++b)
            play();

        // The edit as the model pickup delivers it, then the refresh the block entry runs.
        track().tables.savedChops[0].isReversed = true;
        const auto mark = engine().markAudioThread();
        auto& v = parts().voice().polyVoices[0];
        // Both positions are taken before the refresh, which changes them.
        const auto readBefore = polyphonic ? v.position : track().playhead.load();
        const auto audible = polyphonic ? LiveVoiceParameters::audiblePosition (v) : 0;
        // Cleared so that finding it set afterwards can only be the work of this refresh.
        parts().voice().polyRenderer.stealHasContent = false;
        parts().trigger().liveParameters.refreshSavedChopEdits (0);

        if (polyphonic)
        {
            EXPECT_TRUE (v.reverse);
            EXPECT_EQ (v.state, PolyVoice::playing);
            // Restarted where it is heard, not where it reads: primed from there, the reader has
            // only moved on backwards.
            EXPECT_LT (audible, readBefore);
            EXPECT_LT (v.position, audible);
            // Two stretcher blocks bound how far priming may have moved the reader. Further back
            // would mean that it restarted from somewhere else.
            EXPECT_GT (v.position, audible - 2 * v.stretcher->getBlockSamples());
            EXPECT_TRUE (parts().voice().polyRenderer.stealHasContent) << "the old direction fades out over 8 ms";
        }
        else
        {
            const auto& xf = track().crossfade;
            EXPECT_TRUE (track().slice.reverse);
            EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load()) << "the slice is not restarted";
            EXPECT_TRUE (xf.pending);
            EXPECT_FALSE (xf.previousReverse);
            // The slice turns round at the very place it was reading, while the old playback,
            // still forwards, is faded out beneath it.
            EXPECT_EQ (xf.position, readBefore);
        }
    }
}

//==============================================================================
TEST_F (TrackVoicePlaybackTest, ReverseTogglesEndWithModelAndAudioAgreeing)
{
    // A reversal takes `reversalBlocks` blocks; the stand-in thread does nothing and the test
    // completes the reversal as the engine's completion would.
    enum Playing { silent, chop, playThrough };
    struct Row { const char* name; Playing playing; int secondToggleBlock; int expectedReversals; };
    // A chop has to fade out before its reversal starts, so a toggle back one block later cancels
    // it and no thread is made. Once a reversal runs, it is completed and a second one undoes it,
    // which gives two.
    const Row rows[] = {
        { "chop: toggled back before the switch", chop, 1, 0 },
        { "play-through: toggled back while the first reversal runs", playThrough, 2, 2 },
        { "chop: toggled back after the first reversal", chop, 12, 2 },
        { "silent: toggled back while the first reversal runs", silent, 1, 2 },
    };
    constexpr int reversalBlocks = 4;

    for (const auto& row : rows)
    {
        processor = std::make_unique<PluginProcessor>();
        install (*processor);
        int reversalsStarted = 0, reversalsDone = 0, runningFor = 0;
        // Counts the threads asked for. The references stay valid because the processor that holds
        // this lambda is replaced only at the start of the next row.
        parts().jobs().makeReverseThread = [&] (int) -> std::unique_ptr<juce::Thread>
        {
            ++reversalsStarted;
            return std::make_unique<IdleThread>();
        };

        if (row.playing == chop)
            parts().trigger().triggers.pending.code = TriggerCodes::chop (0, 0);
        else if (row.playing == playThrough)
            processor->playbackStopped = false;

        play();
        ASSERT_EQ (parts().voice().trackVoice.voicePlaying.load(), row.playing != silent) << row.name;
        // Tells the two orientations apart: sample 5 lies inside the first hit, while its mirror,
        // 96000 - 1 - 5 = 95994, lies in silence.
        const auto original = track().recordedBuffer.getSample (0, 5);

        for (int block = 0; block < 40; ++block)
        {
            if (block == 0)
                processor->tracks[0].reverse.isReversed = true;

            if (block == row.secondToggleBlock)
                processor->tracks[0].reverse.isReversed = false;

            play();
            // Does the message thread's share of the work. The factory runs from here, so a
            // reversal requested in this block gets its thread before the next one.
            parts().voice().messageThreadQueue.drain();

            // `runningFor` is counted last in the condition, so it grows only in blocks where a
            // started reversal is not yet done. At 4 the reversal is completed.
            if (processor->jobs.reverseRunning.load() && reversalsStarted > reversalsDone && ++runningFor >= reversalBlocks)
            {
                if (parts().jobs().reverseThread != nullptr)
                    parts().jobs().reverseThread->stopThread (-1);

                // The samples and the flag that describes them change together, between two
                // blocks, so no block sees one without the other. The two job flags are lowered
                // afterwards and allow the next reversal.
                track().recordedBuffer.reverse (0, length);
                track().isReversed = ! track().isReversed;
                track().reversePlay = false;
                processor->jobs.reverseRunning = false;
                processor->trackVoiceStatus.reversalInProgress = false;
                ++reversalsDone;
                runningFor = 0;
            }
        }

        EXPECT_EQ (reversalsStarted, row.expectedReversals) << row.name;
        EXPECT_EQ (reversalsDone, reversalsStarted) << row.name;
        EXPECT_FALSE (processor->tracks[0].reverse.isReversed.load()) << row.name;
        EXPECT_FALSE (track().isReversed) << row.name;
        // An even number of reversals has to bring the samples back, whatever the flags claim.
        EXPECT_EQ (track().recordedBuffer.getSample (0, 5), original) << row.name;
        EXPECT_FALSE (parts().voice().trackVoice.reverseSwitchPending) << row.name;
        EXPECT_EQ (processor->trackVoiceStatus.refusedReversals.load(), 0) << row.name;
    }
}

TEST_F (TrackVoicePlaybackTest, APlayThroughPlaysOnBackwardsWhileItsReversalRuns)
{
    reverseDuringPlayThrough ([] (int) -> std::unique_ptr<juce::Thread> { return std::make_unique<IdleThread>(); });
    // Starts the idle thread. Nothing completes the reversal after that, so it goes on running
    // through all the blocks below.
    parts().voice().messageThreadQueue.drain();
    ASSERT_TRUE (processor->jobs.reverseRunning.load());
    auto previous = track().playhead.load();

    // Neither stopped nor restarted: no block is faded out.
    for (int b = 0; b < 6; ++b)
    {
        const auto out = play();
        EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load()) << b;
        // A restart would pass through another start state, so finding it idle after each block
        // shows that the voice was left running.
        EXPECT_EQ (parts().voice().trackVoice.startState.load(), TrackVoiceState::idle) << b;
        EXPECT_TRUE (track().reversePlay) << b;
        EXPECT_LT (track().playhead.load(), previous) << "reads backwards, block " << b;
        previous = track().playhead.load();
        juce::ignoreUnused (out);
    }

    // The thread has to be stopped before its object is destroyed, as JUCE requires, even though
    // its `run` does nothing.
    if (parts().jobs().reverseThread != nullptr)
        parts().jobs().reverseThread->stopThread (-1);
}

TEST_F (TrackVoicePlaybackTest, AReversalWithoutAThreadPutsTheModelBack)
{
    // The failed start reaches the audio thread without the task ring, which may be full.
    for (const auto ringFull : { false, true })
    {
        processor = std::make_unique<PluginProcessor>();
        install (*processor);
        // Thrown when the message thread asks for the thread, so the failure arises after the
        // audio thread has already marked the reversal as running.
        parts().jobs().makeReverseThread = [] (int) -> std::unique_ptr<juce::Thread> { throw std::runtime_error ("no thread"); };
        processor->tracks[0].reverse.isReversed = true;
        play();
        EXPECT_TRUE (processor->jobs.reverseRunning.load()) << "ring full " << ringFull;

        // Queues empty tasks until one is refused. If the failure were reported through this ring
        // it would now be lost, and the reversal would stay marked as running.
        if (ringFull)
            while (engine().queueTask ([] (RealtimeManager&) {}))
                ;

        parts().voice().messageThreadQueue.drain();   // the start fails: reported as a failed result
        play();
        EXPECT_FALSE (processor->jobs.reverseRunning.load()) << "ring full " << ringFull << ": ended at the next block";
        EXPECT_FALSE (processor->trackVoiceStatus.reversalInProgress.load()) << "ring full " << ringFull;
        // One more block after the job has ended, by which time the model flag has to be back in
        // line with audio that was not turned.
        play();

        EXPECT_FALSE (processor->tracks[0].reverse.isReversed.load()) << "ring full " << ringFull << ": never reversed";
        EXPECT_FALSE (track().isReversed) << "ring full " << ringFull;
        // Exactly one: the wish is taken back once and not tried again in the blocks that follow.
        EXPECT_EQ (processor->trackVoiceStatus.refusedReversals.load(), 1) << "ring full " << ringFull;
        EXPECT_TRUE (parts().jobs().reverseThread == nullptr) << "ring full " << ringFull;
    }
}

TEST_F (TrackVoicePlaybackTest, AReversalThatFailsDuringAPlayThroughTurnsItForwardsUnderACrossfade)
{
    reverseDuringPlayThrough ([] (int) -> std::unique_ptr<juce::Thread> { throw std::runtime_error ("no thread"); });
    // Holds although the factory throws, because the direction is turned in the block that serves
    // the switch and the factory has not been called yet.
    ASSERT_TRUE (track().reversePlay) << "plays backwards while the reversal runs";

    parts().voice().messageThreadQueue.drain();   // the start fails: reported as a failed result
    play();

    EXPECT_FALSE (track().reversePlay);
    EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load()) << "the play-through goes on";
    EXPECT_TRUE (track().crossfade.isRunning()) << "the backwards playback fades out under the forwards one";
    // The playback being faded out is the backwards one, so the crossfade has to go on reading it
    // in that direction.
    EXPECT_TRUE (track().crossfade.previousReverse);
}

//==============================================================================
TEST_F (TrackVoicePlaybackTest, APlaybackModeChangeRestartsTheSoundingVoice)
{
    for (const auto chop : { false, true })
    {
        processor = std::make_unique<PluginProcessor>();
        install (*processor);

        if (chop)
            parts().trigger().triggers.pending.code = TriggerCodes::chop (0, 0);
        else
            processor->playbackStopped = false;

        play();
        play();
        ASSERT_TRUE (parts().voice().trackVoice.voicePlaying.load());

        // Picks a mode other than the current one whatever the default is: 1 becomes 2, anything
        // else becomes 1. Storing the same mode would ask for no restart.
        processor->playbackMode = processor->playbackMode.load() == 1 ? 2 : 1;
        const auto fading = play();

        // The restart takes three blocks: requested while the old sound fades, started in the
        // next, and idle in the one after.
        EXPECT_EQ (parts().voice().trackVoice.startState.load(), TrackVoiceState::startRequested) << "chop " << chop;
        EXPECT_TRUE (parts().block().blockRequests.stretcherPushPending) << "chop " << chop;
        EXPECT_LT (std::abs (fading.getSample (0, 511)), 1.0e-2f) << "the block before the restart fades out";

        play();   // primes
        EXPECT_EQ (parts().voice().trackVoice.startState.load(), TrackVoiceState::started);
        EXPECT_FALSE (parts().block().blockRequests.stretcherPushPending) << "pushed once the voice left its wait";
        play();   // plays on with the rest of the start fade
        EXPECT_EQ (parts().voice().trackVoice.startState.load(), TrackVoiceState::idle);
        EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load()) << "chop " << chop;
        // The restart keeps what was playing: a chop is still a slice and a play-through has not
        // become one.
        EXPECT_EQ (track().slice.active, chop);
    }
}

//==============================================================================
TEST_F (TrackVoicePlaybackTest, MidiNotesPlayTheirChopsAtTheirOffsetsAndTwelveSemitonesUpPlaysTwiceAsFast)
{
    // Chop c holds two hits of amplitude 0.1 * (c + 1): at its start and half a chop later. The
    // voice's first output sample is the chop's first sample (the start fade-in softens the first
    // hit), so the second hit peaks where its place in the chop, run through the time ratio, puts
    // it after the note's offset. A hit's own peak is 8 input samples in. Away from ratio 1 the
    // stretcher blurs a transient within a fraction of its hop, hence the wider tolerance there.
    struct Row { const char* name; float speed; int chop; int offset; int secondHitAfter; int tolerance; };
    // The time ratio is 2^(-speed / 12): at +12 the second hit, 6000 input samples into the chop,
    // comes 3000 samples after the note, at -12 it comes 12000 after.
    const Row rows[] = {
        { "chop 2 at offset 300", 0.0f, 2, 300, hitSpacing / 2, 4 },
        { "chop 5 at offset 0", 0.0f, 5, 0, hitSpacing / 2, 4 },
        { "+12: chop 1 at offset 100, twice as fast", 12.0f, 1, 100, hitSpacing / 4, 240 },
        { "-12: chop 3 at offset 50, half as fast", -12.0f, 3, 50, hitSpacing, 240 },
    };

    // Gives each chop its own level, 0.3 for chop 2 and 0.6 for chop 5, so that the level of the
    // output tells which chop was played.
    const auto amplitude = [] (int chop) { return 0.1f * (float) (chop + 1); };
    const auto twoHits = [&] (juce::AudioBuffer<float>& buffer)
    {
        buffer.clear();

        for (int chop = 0; chop < length / hitSpacing; ++chop)
            for (const auto start : { chop * hitSpacing, chop * hitSpacing + hitSpacing / 2 })
                for (int i = 0; i < 2000; ++i)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, start + i, amplitude (chop) / 0.6f * hitSample (i));
    };

    for (const auto& row : rows)
    {
        processor = std::make_unique<PluginProcessor>();
        install (*processor);
        twoHits (track().recordedBuffer);
        processor->tracks[0].speed.speedSemitone = row.speed;
        // Lets the engine take up the new speed before the note arrives.
        play();

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + row.chop, (juce::uint8) 127), row.offset);
        // Enough blocks for the second hit and the search around it. In the first row (300 + 6000
        // + 3000) / 512 + 1 = 19 blocks, or 9728 samples, and the search ends at 8308.
        const auto blocks = (row.offset + row.secondHitAfter + 3000) / 512 + 1;
        juce::AudioBuffer<float> all (2, blocks * 512);

        for (int b = 0; b < blocks; ++b)
        {
            // The note is sent with the first block only; the other blocks get an empty buffer and
            // play on.
            const auto out = play (*processor, b == 0 ? midi : juce::MidiBuffer());
            all.copyFrom (0, b * 512, out, 0, 0, 512);

            if (b == 0)
            {
                // Note 60 + c selects chop c, so note 62 gives the slice from 24000 to 36000.
                EXPECT_EQ (track().slice.startFrame, row.chop * hitSpacing) << row.name;
                EXPECT_EQ (track().slice.endFrame, (row.chop + 1) * hitSpacing) << row.name;
            }
        }

        for (int i = 0; i < row.offset; ++i)
            ASSERT_EQ (all.getSample (0, i), 0.0f) << row.name << ": nothing before the note's offset, sample " << i;

        const auto first = firstSoundAt (all, 1.0e-4f);
        EXPECT_GE (first, row.offset) << row.name;
        EXPECT_LE (first, row.offset + 16) << row.name;

        const auto ratio = std::pow (2.0f, -row.speed / 12.0f);
        // The hit's peak, 8 input samples in, is stretched as well. At +12 with offset 100 that is
        // 100 + 3000 + 4 = 3104, at offset 300 without a speed change 300 + 6000 + 8 = 6308.
        const auto expectedPeak = row.offset + row.secondHitAfter + (int) std::lround (8.0f * ratio);
        int peakAt = 0;
        float peak = 0.0f;

        // The window begins after the first hit has run out, so its peak cannot be taken for the
        // second one.
        for (int i = expectedPeak - 2000; i < expectedPeak + 2000; ++i)
            if (std::abs (all.getSample (0, i)) > peak)
            {
                peak = std::abs (all.getSample (0, i));
                peakAt = i;
            }

        EXPECT_NEAR (peakAt, expectedPeak, row.tolerance) << row.name;

        // The right chop: at ratio 1 its hit comes out at its own level after the -1.5 dB stage.
        if (row.speed == 0.0f)
        {
            // 0.976 is the peak of a hit of amplitude 1, exp(-0.024) * sin(1.6), and 0.84139514 is
            // 10^(-1.5 / 20). Chop 2 is expected at 0.3 * 0.976 * 0.8414, about 0.246. The
            // tolerance is 5 percent of the amplitude, far less than the step to the next chop.
            EXPECT_NEAR (peak, amplitude (row.chop) * 0.976f * 0.84139514f, 0.05f * amplitude (row.chop)) << row.name;
        }
    }
}

//==============================================================================
TEST_F (TrackVoicePlaybackTest, LeavingATrackReleasesItsStemsAndComingBackWantingOneSeparatesAgain)
{
    // While a stem plays, stem buffer 0 holds the only copy of the full mix: it stays.
    struct Row { const char* name; int appliedMode; bool fullMixKept; };
    const Row rows[] = {
        { "full mix playing", 0, false },
        { "drums playing", 2, true },
    };

    for (const auto& row : rows)
    {
        processor = std::make_unique<PluginProcessor>();
        install (*processor);
        processor->stemEngineAvailable = true;
        auto& stems = track().stemBuffers;

        // Fills the stems as a finished separation would. Stem 0 is left empty while the full mix
        // plays, since the recorded buffer then holds that mix itself.
        for (int s = 0; s < TrackRealtimeState::numStemBuffers - 1; ++s)
            stems[(size_t) s].setSize (2, s == 0 && row.appliedMode == 0 ? 0 : length);

        track().stemPlaybackMode = row.appliedMode;
        processor->jobs.stemSeparationStatus[0] = JobFlags::stemsDone;
        const auto generation = track().stemGeneration.load();
        // The wanted mode differs from the one applied. That open wish is what starts a separation
        // when the track becomes active again.
        processor->tracks[0].stemMode.stemMode = 16 + 1;   // vocals, as a one-stem mask

        {
            // In a scope of its own, so the mark covers only the switch, which belongs to the
            // audio thread.
            const auto mark = engine().markAudioThread();
            parts().switchActiveTrack (1);
        }

        for (int s = 1; s < TrackRealtimeState::numStemBuffers; ++s)
            EXPECT_EQ (stems[(size_t) s].getNumSamples(), 0) << row.name << ": stem " << s;

        // In the drums row the recorded buffer holds the stem being played, so freeing buffer 0
        // would lose the mix for good.
        EXPECT_EQ (stems[0].getNumSamples(), row.fullMixKept ? length : 0) << row.name;
        EXPECT_EQ (track().stemGeneration.load(), generation) << row.name << ": a release is no reset";
        // A status of its own and not "done": the buffers are gone, and coming back has to
        // separate again instead of playing empty stems.
        EXPECT_EQ (processor->jobs.stemSeparationStatus[0].load(), (int) JobFlags::stemsReleased) << row.name;
        EXPECT_EQ (track().recordedBuffer.getNumSamples(), length) << row.name << ": the playable audio stays";

        {
            const auto mark = engine().markAudioThread();
            parts().switchActiveTrack (0);
        }

        EXPECT_EQ (processor->jobs.stemSeparationStatus[0].load(), (int) JobFlags::stemsRunning) << row.name;
    }
}

//==============================================================================
TEST_F (TrackVoicePlaybackTest, KillingAllChopsLetsTheSoundingChopGoAndASkipPlayAfterItStillPlaysThrough)
{
    // Chop 2 sounds from a MIDI note for a few blocks, then every chop is killed. Alone, the kill
    // lets the chop go and nothing sounds afterwards, not even the hits past the chop's end; the
    // skip-play button posts a seek to the start right after the kill and the track then plays
    // straight through.
    struct Row { const char* name; bool skipPlay; };
    const Row rows[] = {
        { "kill alone", false },
        { "kill, then skip-play from the start", true },
    };

    for (const auto& row : rows)
    {
        processor = std::make_unique<PluginProcessor>();
        install (*processor);

        juce::MidiBuffer note;
        // Note 62 plays chop 2, samples 24000 to 36000. The five blocks up to the kill cover 2560
        // samples, so the chop is still sounding by then.
        note.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127), 0);
        play (*processor, note);

        for (int b = 0; b < 4; ++b)
            play();

        ASSERT_TRUE (track().slice.active) << row.name;
        engine().getRequests().post ({ EngineRequest::Kind::killAllChops });

        if (row.skipPlay)
        {
            processor->trackVoiceStatus.skipPlay = true;
            // Posted after the kill and before any block runs, so both requests are waiting when
            // the next block begins.
            engine().getRequests().post ({ EngineRequest::Kind::seek, 0, 0, false, 0.0 });
            processor->playbackStopped = false;
        }

        // The release and what the stretcher and limiter hold run out within a few blocks; a
        // second holds the next four hits of the track.
        for (int b = 0; b < 4; ++b)
            play();

        float loudest = 0.0f;

        // 48000 / 512 gives 93 whole blocks, just under a second.
        for (int b = 0; b < rate / 512; ++b)
        {
            const auto out = play();
            loudest = juce::jmax (loudest, out.getMagnitude (0, 0, 512));
        }

        if (row.skipPlay)
        {
            // A hit reaches about 0.585 * 0.841 = 0.49 at the output, so 0.3 is clear proof of one
            // and far above any release tail.
            EXPECT_GT (loudest, 0.3f) << row.name << ": the track plays through";
            EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load()) << row.name;
        }
        else
        {
            EXPECT_LT (loudest, 1.0e-4f) << row.name << ": nothing sounds after the kill";
            EXPECT_FALSE (parts().voice().trackVoice.voicePlaying.load()) << row.name;
            // The slice has to be let go as well. If it stayed active, the track would still count
            // as playing a chop.
            EXPECT_FALSE (track().slice.active) << row.name;
        }
    }
}
