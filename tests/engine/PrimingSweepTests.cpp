#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"

#include "audio/VoiceTimeStretcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr int sweepBlockSize = 512;
constexpr int sweepTrackLength = 48000;
constexpr int settleLimit = 400;   // blocks; a pass of a few candidates settles in far fewer

template <typename T>
bool sameBytes (const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (T)) == 0);
}

bool sameHop (const PrimedStretchState& a, const PrimedStretchState& b)
{
    const auto sameFloat = [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) == 0; };
    const auto& h = a.hop;
    const auto& k = b.hop;
    return a.hopPending == b.hopPending && h.analyseNew == k.analyseNew && h.analysePrev == k.analysePrev
        && sameFloat (h.timeFactor, k.timeFactor) && sameFloat (h.transposeFactor, k.transposeFactor)
        && sameFloat (h.tonalityLimit, k.tonalityLimit) && h.mapSteps == k.mapSteps && h.repredictParts == k.repredictParts
        && a.hopSteps == b.hopSteps && a.hopDeadline == b.hopDeadline
        && sameBytes (a.newWindows, b.newWindows) && sameBytes (a.prevWindows, b.prevWindows);
}

bool sameSnapshot (const PrimedStretchState& a, const PrimedStretchState& b)
{
    return a.channels == b.channels && a.bands == b.bands && a.blockSamples == b.blockSamples
        && a.intervalSamples == b.intervalSamples && a.outputRingLength == b.outputRingLength
        && a.inputHistoryLength == b.inputHistoryLength && a.outputRingOffset == b.outputRingOffset
        && a.inputHistoryOffset == b.inputHistoryOffset && a.nextHopOutput == b.nextHopOutput
        && a.lastInputOffset == b.lastInputOffset && a.silentSamples == b.silentSamples && a.silenceArmed == b.silenceArmed
        && a.seekPending == b.seekPending && std::memcmp (&a.seekTimeFactor, &b.seekTimeFactor, sizeof (float)) == 0
        && a.outputAhead == b.outputAhead && sameBytes (a.outputRing, b.outputRing) && sameBytes (a.inputHistory, b.inputHistory)
        && sameBytes (a.bandStates, b.bandStates) && sameBytes (a.predictions, b.predictions) && sameBytes (a.bandMap, b.bandMap)
        && std::memcmp (&a.inputFraction, &b.inputFraction, sizeof (double)) == 0 && a.splitComputation == b.splitComputation
        && sameHop (a, b);
}

bool sameProgress (const PrimedVoiceProgress& a, const PrimedVoiceProgress& b)
{
    return a.readPosition == b.readPosition && a.playheadIsReadPosition == b.playheadIsReadPosition
        && a.tailPending == b.tailPending && a.tailSamplesLeft == b.tailSamplesLeft && a.envelopePosition == b.envelopePosition
        && a.sliceWrapped == b.sliceWrapped && a.inLoopCrossfade == b.inLoopCrossfade && a.currentGain == b.currentGain;
}

// Polyphonic tracks of a second of two sines with chops at 0, 25, 50 and 75 %, prepared at
// 48 kHz on the performance page (where tracks without saved chops give the sweep nothing to do).
class PrimingSweepTest : public EngineRigTest
{
protected:
    PrimingSweepTest()
    {
        rig.prepare (48000.0, sweepBlockSize);
        session.activePage = 0;
        status.playbackStopped = true;
        giveAudio (0);
        rig.runBlock (2, sweepBlockSize);
        parts().voice().messageThreadQueue.drain();   // the cache's storage
    }

    // Installed as an import's result is (the message thread sees it through the shared audio).
    void giveAudio (int t, float level = 1.0f)
    {
        juce::AudioBuffer<float> audio (2, sweepTrackLength);

        for (int i = 0; i < sweepTrackLength; ++i)
        {
            audio.setSample (0, i, level * 0.5f * std::sin (0.05f * (float) i));
            audio.setSample (1, i, level * 0.25f * std::sin (0.031f * (float) i));
        }

        parts().voice().sharedAudio.sweep();
        {
            const auto mark = engine().markAudioThread();
            parts().jobs().audioSwaps.swapTrackAudio (t, audio);
            parts().voice().freeBins.park (audio);
        }

        auto& track = parts().voice().tracks[(size_t) t];
        track.recordedPosition = sweepTrackLength;
        session.tracks[(size_t) t].polyphony.isPolyphonic = true;

        auto& tables = track.tables;
        tables.activePointCount = 4;

        for (int i = 0; i < 4; ++i)
            tables.activePoints[(size_t) i] = 25.0 * i;
    }

    void addSavedChop (int t, double from, double to, float pitch = 0.0f)
    {
        auto& tables = parts().voice().tracks[(size_t) t].tables;
        auto& chop = tables.savedChops[(size_t) tables.savedChopCount++];
        chop = {};
        chop.startPercent = from;
        chop.endPercent = to;
        chop.pitchSemitones = pitch;
    }

    // Runs blocks, the message thread's jobs after each, until the sweep reports settled.
    bool settle()
    {
        for (int b = 0; b < settleLimit; ++b)
        {
            rig.runBlock (2, sweepBlockSize);
            parts().voice().messageThreadQueue.drain();

            if (counters().settled.load())
                return true;
        }

        return false;
    }

    // Starts chop `chop` of track 0 and renders `blocks` blocks of it, channel 0.
    std::vector<float> play (int chop, int blocks)
    {
        parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, chop), 60, 1.0f, 100 });
        std::vector<float> out;

        for (int b = 0; b < blocks; ++b)
        {
            const auto block = rig.runBlock (2, sweepBlockSize);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + sweepBlockSize);
        }

        for (auto& v : parts().voice().polyVoices)
            v.state = PolyVoice::free;

        return out;
    }

    // Lets a chop play out, so that the next start begins from an idle voice.
    void playOut()
    {
        for (int b = 0; b < 60; ++b)
            rig.runBlock (2, sweepBlockSize);
    }

    // Chop 2 started cold on the performance page, then from the state the sweep of its own track
    // page built, sounds the same sample for sample.
    void expectSweptStartSoundsLikeColdStart()
    {
        session.activePage = 0;
        const auto cold = play (2, 6);
        ASSERT_EQ (counters().misses.load(), 1);
        playOut();
        forgetStates();

        session.activePage = 1;
        ASSERT_TRUE (settle());
        const auto swept = play (2, 6);
        EXPECT_EQ (counters().hits.load(), 1);
        EXPECT_EQ (counters().misses.load(), 1);

        for (size_t i = 0; i < cold.size(); ++i)
            ASSERT_EQ (swept[i], cold[i]) << "sample " << i;
    }

    // Gives up every ready state, as if the cache had never held them.
    void forgetStates()
    {
        for (auto& slot : parts().voice().primedStates.slots)
            if (slot.state.load() == PrimedStateSlot::ready)
                slot.state = PrimedStateSlot::prepared;
    }

    int ownedBy (int t)
    {
        int n = 0;

        for (const auto& slot : parts().voice().primedStates.slots)
            n += slot.state.load() == PrimedStateSlot::ready && slot.ownerTrack == t ? 1 : 0;

        return n;
    }

    PrimedStateSlot* readySlotFor (int chopStart)
    {
        for (auto& slot : parts().voice().primedStates.slots)
            if (slot.state.load() == PrimedStateSlot::ready && slot.key.chopStart == chopStart)
                return &slot;

        return nullptr;
    }

    PrimedStateCounters& counters() { return parts().voice().primedStates.counters; }

    // A start of chop 1 (at a quarter of the track), or of a saved chop.
    struct Start
    {
        TriggerCode trigger = TriggerCodes::chop (0, 1);
        int chopStart = trackLength / 4;
    };

    // `start` made cold from an idle voice in blocks of `block` samples with the budget measured
    // or not: channel 0 of twelve blocks, and whether it was still warming up after its first.
    std::pair<std::vector<float>, bool> playCold (int block, bool measured, const Start& start)
    {
        auto& budget = parts().voice().blockState.warmUpBudget;
        session.activePage = 0;

        // The earlier start plays out, and then what it left in the output limiter's lookahead.
        for (int b = 0; b < 4000 && anyVoicePlays(); ++b)
            rig.runBlock (2, block);

        for (int b = 0, lookahead = (int) std::ceil (0.05 * 48000.0 / block); b < lookahead; ++b)
            rig.runBlock (2, block);

        forgetStates();
        budget.measured = false;

        if (measured)
            budget.measureWith ([]() noexcept
                                {
                                    static double t = 0.0;
                                    return t += 1.0e-5;
                                });

        parts().trigger().triggers.noteOns.append ({ start.trigger, 60, 1.0f, noteOffset });
        std::vector<float> out;
        bool warmingAfterItsBlock = false;

        for (int b = 0; b < 12; ++b)
        {
            const auto output = rig.runBlock (2, block);
            out.insert (out.end(), output.getReadPointer (0), output.getReadPointer (0) + block);
            warmingAfterItsBlock = warmingAfterItsBlock || (b == 0 && anyVoiceWarmsUp());
        }

        EXPECT_FALSE (anyVoiceWarmsUp());
        budget.measured = false;
        return { out, warmingAfterItsBlock };
    }

    // `kind`: 0 the track voice's chop slice, 1 a polyphonic voice.
    void expectColdStartWithinTheBudget (int block, bool fitsItsBlock, const Start& start, int kind)
    {
        rig.prepare (48000.0, block);
        session.activePage = 1;

        for (int b = 0; b < 8000 && ! counters().settled.load(); ++b)
        {
            rig.runBlock (2, block);
            parts().voice().messageThreadQueue.drain();
        }

        ASSERT_TRUE (counters().settled.load());
        const auto* slot = readySlotFor (start.chopStart);
        ASSERT_NE (slot, nullptr);
        const Built built { slot->key, slot->progress, slot->snapshot };

        const auto unbudgeted = playCold (block, false, start);
        EXPECT_FALSE (unbudgeted.second);
        const auto saves = counters().saves.load();
        const auto [out, warming] = playCold (block, true, start);
        ASSERT_EQ (counters().saves.load(), saves + 1);
        const auto audible = std::find_if (out.begin(), out.end(), [] (float x) { return x != 0.0f; }) - out.begin();

        if (fitsItsBlock)
        {
            EXPECT_FALSE (warming);
            EXPECT_EQ (out, unbudgeted.first) << "at its note's sample";
        }
        else
        {
            EXPECT_TRUE (warming) << "its warm-up goes on after its start block";
            EXPECT_GE (audible, 2 * block) << "nothing sounds before its warm-up is done";
            EXPECT_LE (audible, 6 * block) << "a few milliseconds late";
        }

        const auto* captured = readySlotFor (start.chopStart);
        ASSERT_NE (captured, nullptr);
        EXPECT_EQ (captured->key.kind, kind);
        EXPECT_TRUE (sameState (*captured, built)) << "the captured state is the one the sweep built";
    }

    // Chop 1 started from an idle voice and played for 2,560 samples in blocks of `block` (channel 0
    // of the last block in `before`), then `chop` pressed at `offset` (none when -1) with the budget
    // measured or not, and a stop asked for before block `stopAt` after it (none when -1): channel
    // 0 of the 2,560 samples from the press, and the block in which the pressed chop first sounded.
    struct Retrigger
    {
        std::vector<float> before, out;
        int soundsInBlock = -1;
    };

    Retrigger retrigger (int block, int chop, int offset, bool measured, int stopAt = -1)
    {
        auto& budget = parts().voice().blockState.warmUpBudget;
        session.activePage = 0;
        budget.measured = false;

        for (int b = 0; b < 4000 && anyVoicePlays(); ++b)
            rig.runBlock (2, block);

        for (int b = 0, lookahead = (int) std::ceil (0.05 * 48000.0 / block); b < lookahead; ++b)
            rig.runBlock (2, block);

        forgetStates();
        parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, 1), 60, 1.0f, 0 });
        Retrigger r;
        const auto blocks = 2560 / block;

        for (int b = 0; b < blocks; ++b)
        {
            const auto output = rig.runBlock (2, block);
            r.before.assign (output.getReadPointer (0), output.getReadPointer (0) + block);
        }

        EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load());
        forgetStates();

        if (measured)
            budget.measureWith ([]() noexcept
                                {
                                    static double t = 0.0;
                                    return t += 1.0e-5;
                                });

        if (chop >= 0)
            parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, chop), 61, 1.0f, offset });

        for (int b = 0; b < blocks; ++b)
        {
            if (b == stopAt)
                status.trackVoiceStatus.stopRequest = true;

            const auto output = rig.runBlock (2, block);
            r.out.insert (r.out.end(), output.getReadPointer (0), output.getReadPointer (0) + block);

            if (r.soundsInBlock < 0 && chop >= 0 && parts().voice().trackVoice.voicePlaying.load())
                r.soundsInBlock = b;
        }

        budget.measured = false;
        return r;
    }

    static int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        const auto n = std::min (a.size(), b.size());
        return (int) (std::mismatch (a.begin(), a.begin() + (std::ptrdiff_t) n, b.begin()).first - a.begin());
    }

    // The largest step between neighbouring samples of `before` followed by `out`.
    static float largestStep (const std::vector<float>& before, const std::vector<float>& out)
    {
        auto all = before;
        all.insert (all.end(), out.begin(), out.end());
        float largest = 0.0f;

        for (size_t i = 1; i < all.size(); ++i)
            largest = std::max (largest, std::abs (all[i] - all[i - 1]));

        return largest;
    }

    struct Built
    {
        PrimedStateKey key;
        PrimedVoiceProgress progress;
        PrimedStretchState snapshot;
    };

    bool anyVoicePlays()
    {
        const auto& voices = parts().voice().polyVoices;
        return parts().voice().trackVoice.voicePlaying.load()
            || std::any_of (voices.begin(), voices.end(), [] (const PolyVoice& v) { return v.isOccupied(); });
    }

    bool anyVoiceWarmsUp()
    {
        const auto& voices = parts().voice().polyVoices;
        return parts().voice().trackVoiceRenderer.isWarmingUp()
            || std::any_of (voices.begin(), voices.end(), [] (const PolyVoice& v) { return v.isWarmingUp(); });
    }

    static bool sameState (const PrimedStateSlot& a, const Built& b)
    {
        return PrimedKeys::keysEqual (a.key, b.key) && a.key.contentHash == b.key.contentHash && sameProgress (a.progress, b.progress)
            && sameSnapshot (a.snapshot, b.snapshot);
    }

    static constexpr int noteOffset = 40;
};

// The same track played by the track voice's chop slice, on its own page.
class SliceSweepTest : public PrimingSweepTest
{
protected:
    SliceSweepTest()
    {
        session.tracks[0].polyphony.isPolyphonic = false;
        session.activePage = 1;
    }

};
}

TEST_F (SliceSweepTest, ATrackPagePrimesItsChopsForTheSliceAndSettles)
{
    ASSERT_TRUE (settle());
    EXPECT_EQ (counters().built.load(), 4);
    EXPECT_EQ (ownedBy (0), 4);

    for (const auto& slot : parts().voice().primedStates.slots)
    {
        if (slot.state.load() == PrimedStateSlot::ready)
        {
            EXPECT_EQ (slot.key.kind, 0);
        }
    }

    for (int b = 0; b < 20; ++b)
        rig.runBlock (2, sweepBlockSize);

    EXPECT_EQ (counters().built.load(), 4) << "a settled sweep builds nothing more";
}

TEST_F (SliceSweepTest, AStateBuiltOnTheMessageThreadEqualsTheTrackVoicesCaptureByteForByte)
{
    addSavedChop (0, 40.0, 70.0, 3.0f);   // a pitched one too
    addSavedChop (0, 99.9, 100.0);         // one whose source ends, and its tail starts, in the warm-up
    ASSERT_TRUE (settle());

    struct Case
    {
        int chopStart;
        TriggerCode trigger;
        PrimedStateKey builtKey {};
        PrimedVoiceProgress builtProgress {};
        PrimedStretchState builtSnapshot {};
    };

    std::vector<Case> cases { { sweepTrackLength / 4, TriggerCodes::chop (0, 1) },
                              { 19200, TriggerCodes::savedChop (0, 0) },
                              { sweepTrackLength - 48, TriggerCodes::savedChop (0, 1) } };

    for (auto& c : cases)
    {
        const auto* built = readySlotFor (c.chopStart);
        ASSERT_NE (built, nullptr) << c.chopStart;
        c.builtKey = built->key;
        c.builtProgress = built->progress;
        c.builtSnapshot = built->snapshot;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chopStart);

        // On the performance page with no message-thread jobs run, nothing is built in between.
        session.activePage = 0;
        rig.runBlock (2, sweepBlockSize);
        forgetStates();
        const auto saves = counters().saves.load();
        parts().trigger().triggers.noteOns.append ({ c.trigger, 60, 1.0f, 100 });
        rig.runBlock (2, sweepBlockSize);
        ASSERT_EQ (counters().saves.load(), saves + 1);

        const auto* captured = readySlotFor (c.chopStart);
        ASSERT_NE (captured, nullptr);
        EXPECT_EQ (captured->key.kind, 0);
        EXPECT_EQ (captured->progress.tailPending, c.chopStart == sweepTrackLength - 48 ? 1 : 0);
        EXPECT_TRUE (PrimedKeys::keysEqual (captured->key, c.builtKey));
        EXPECT_EQ (captured->key.contentHash, c.builtKey.contentHash);
        EXPECT_TRUE (sameProgress (captured->progress, c.builtProgress));
        EXPECT_TRUE (captured->snapshot.hopPending) << "the first hop's steps are left to the blocks after the start";
        EXPECT_TRUE (sameSnapshot (captured->snapshot, c.builtSnapshot));
        playOut();
    }
}

// The track voice's cold start warms up in pieces within the block's budget, on a clock where every
// read takes 10 us: in 64-sample blocks it warms up over a few blocks, silent until it is done; in
// 512-sample blocks it fits its start block and sounds at its note's sample, as with the budget
// off. Either way it leaves the state the sweep builds for the same start, byte for byte.
TEST_F (SliceSweepTest, AColdStartInSmallBlocksWarmsUpOverAFewBlocksAndCapturesTheSweptState)
{
    expectColdStartWithinTheBudget (64, false, Start {}, 0);
}

TEST_F (SliceSweepTest, AColdStartThatFitsItsBlockSoundsAtItsNotesSampleAndCapturesTheSweptState)
{
    expectColdStartWithinTheBudget (512, true, Start {}, 0);
}

// A chop pressed cold while chop 1 plays, in 64-sample blocks with the budget measured on a clock
// where every read takes 10 us: its warm-up is cut to the blocks' budget, and until it is done the
// old chop plays on, sample for sample as if nothing had been pressed. The crossfade then starts
// where the new chop first sounds, as far from that block's start as a retrigger that fits its
// block fades from its note's sample, and the new chop plays as it does when it fits, only later.
// The output never jumps (the track's tones move at most 0.03 a sample).
TEST_F (SliceSweepTest, ARetriggerWhoseWarmUpIsCutPlaysTheOldChopOnAndCrossfadesWhereTheNewOneSounds)
{
    constexpr int small = 64, offset = 10;
    rig.prepare (48000.0, small);
    const auto unpressed = retrigger (small, -1, offset, true);
    const auto fits = retrigger (small, 3, offset, false);
    const auto cut = retrigger (small, 3, offset, true);

    EXPECT_EQ (fits.soundsInBlock, 0);
    EXPECT_GE (cut.soundsInBlock, 1) << "the warm-up goes on after the press's block";
    EXPECT_LE (cut.soundsInBlock, 5) << "a few milliseconds late";

    const auto fitsFrom = firstDifference (fits.out, unpressed.out);
    const auto cutFrom = firstDifference (cut.out, unpressed.out);
    const auto shift = cut.soundsInBlock * small - offset;
    EXPECT_EQ (cutFrom - fitsFrom, shift) << "the old chop plays whole until the new one sounds";

    const auto crossfade = (int) std::lround (0.005 * 48000.0);
    const auto settled = fitsFrom + crossfade;
    ASSERT_LT (settled + shift, (int) cut.out.size());

    for (int i = settled; i + shift < (int) cut.out.size(); ++i)
        ASSERT_NEAR (cut.out[(size_t) (i + shift)], fits.out[(size_t) i], 1.0e-6f) << "sample " << i;

    EXPECT_LT (largestStep (cut.before, cut.out), 0.05f);
    EXPECT_LT (largestStep (fits.before, fits.out), 0.05f);
}

// A stop while the retriggered chop still warms up fades the old chop out over the block, and
// nothing sounds after it.
TEST_F (SliceSweepTest, AStopWhileARetriggeredChopWarmsUpFadesTheOldChopOut)
{
    constexpr int small = 64;
    rig.prepare (48000.0, small);
    const auto stopped = retrigger (small, 3, 10, true, 1);

    EXPECT_EQ (stopped.soundsInBlock, -1);
    EXPECT_LT (largestStep (stopped.before, stopped.out), 0.05f);
    EXPECT_GT (std::abs (stopped.out[small - 1]), 0.0f) << "the old chop plays on in the press's block";
    EXPECT_TRUE (std::all_of (stopped.out.end() - 4 * small, stopped.out.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_FALSE (parts().voice().trackVoice.outgoingSounds);
}

// A press on another track while the retriggered chop still warms up waits, as it does for a
// playing chop: the retriggered chop sounds, fades out, and the other track's chop follows.
TEST_F (SliceSweepTest, APressOnAnotherTrackWhileARetriggeredChopWarmsUpWaitsForItsFadeOut)
{
    constexpr int small = 64;
    rig.prepare (48000.0, small);
    giveAudio (1, 0.5f);
    session.tracks[1].polyphony.isPolyphonic = false;
    const auto measuredClock = []() noexcept
    {
        static double t = 0.0;
        return t += 1.0e-5;
    };

    session.activePage = 0;
    parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, 1), 60, 1.0f, 0 });

    for (int b = 0; b < 40; ++b)
        rig.runBlock (2, small);

    forgetStates();
    parts().voice().blockState.warmUpBudget.measureWith (measuredClock);
    parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, 3), 61, 1.0f, 10 });
    rig.runBlock (2, small);
    ASSERT_TRUE (parts().voice().trackVoice.outgoingSounds);
    ASSERT_TRUE (parts().voice().trackVoiceRenderer.isWarmingUp());

    parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (1, 2), 62, 1.0f, 5 });
    bool retriggeredSounded = false;

    for (int b = 0; b < 40 && parts().voice().activeTrack == 0; ++b)
    {
        rig.runBlock (2, small);
        retriggeredSounded = retriggeredSounded || parts().voice().trackVoice.voicePlaying.load();
    }

    for (int more = 0; more < 20 && ! parts().voice().trackVoice.voicePlaying.load(); ++more)
        rig.runBlock (2, small);

    parts().voice().blockState.warmUpBudget.measured = false;
    EXPECT_TRUE (retriggeredSounded) << "the retriggered chop sounds before it makes way";
    EXPECT_EQ (parts().voice().activeTrack, 1);
    EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load()) << "the other track's chop plays";
    EXPECT_FALSE (parts().voice().trackVoice.outgoingSounds);
}

// While a retriggered chop warms up under the chop before it the voice is heard, though it does
// not play yet. A request that treats a sounding voice apart from an idle one then goes to the
// chop warming up (a change of the playback mode, of the stem it plays, whose audio the old chop
// crosses to as well, or a flip: it warms up anew and sounds with it)
// or fades the old chop out over the block as a stop does (a seek, which then plays from its
// target; a kill; a press on a polyphonic track; a turn of the track's audio, which runs after
// the fade). The voice moving to another track crosses from the old chop, read on its own track,
// into what it plays there. The output never jumps, and the request takes effect.
TEST_F (SliceSweepTest, ARequestWhileARetriggeredChopWarmsUpNeitherClicksNorIsLost)
{
    constexpr int small = 64;
    rig.prepare (48000.0, small);
    giveAudio (1, 0.5f);   // a polyphonic track
    addSavedChop (0, 60.0, 90.0);

    auto& voice = parts().voice();
    auto& requests = engine().getRequests();

    // A stem of track 0 to switch to, as its separation leaves it: other tones at the track's length.
    auto& stem = voice.tracks[0].stemBuffers[1];
    stem.setSize (2, sweepTrackLength);

    for (int i = 0; i < sweepTrackLength; ++i)
        for (int c = 0; c < 2; ++c)
            stem.setSample (c, i, 0.3f * std::sin (0.02f * (float) (i + 500 * c)));

    const auto flip = [this]
    {
        parts().voice().tracks[0].tables.savedChops[0].isReversed = true;
        parts().trigger().liveParameters.refreshSavedChopEdits (0);
    };

    struct Case
    {
        const char* name;
        TriggerCode retrigger;
        std::function<void()> send;
        std::function<bool()> done;   // the request took effect (asked after every block)
    };

    std::vector<Case> cases {
        { "a change of the playback mode", TriggerCodes::chop (0, 3),
          [this] { session.playbackMode = session.playbackMode.load() == 1 ? 2 : 1; },
          [&]
          {
              return voice.trackVoice.voicePlaying.load() && voice.tracks[0].slice.active
                  && voice.trackVoice.startState.load() == TrackVoiceState::idle && ! parts().block().blockRequests.stretcherPushPending;
          } },
        { "a change of the stem playback mode", TriggerCodes::chop (0, 3), [this] { session.tracks[0].stemMode.stemMode = 1; },
          [&]
          {
              return voice.trackVoice.voicePlaying.load() && voice.tracks[0].slice.active && voice.tracks[0].stemPlaybackMode == 1
                  && ! voice.trackVoice.outgoingSounds;
          } },
        { "a flip of the retriggered chop", TriggerCodes::savedChop (0, 0), flip,
          [&, sounded = false, reversed = false]() mutable
          {
              if (! sounded && voice.trackVoice.voicePlaying.load())
                  reversed = voice.tracks[0].slice.reverse;

              sounded = sounded || voice.trackVoice.voicePlaying.load();
              return reversed;   // from its first sample
          } },
        // The seek plays the track from its middle on: its read position lies between chops 1 and 3.
        { "a seek", TriggerCodes::chop (0, 3), [&] { requests.post ({ EngineRequest::Kind::seek, 0, 0, false, 50.0 }); },
          [&]
          {
              const auto playhead = voice.tracks[0].playhead.load();
              return voice.trackVoice.voicePlaying.load() && ! voice.tracks[0].slice.active && playhead > sweepTrackLength / 2
                  && playhead < 3 * sweepTrackLength / 4;
          } },
        { "the voice moving to another track", TriggerCodes::chop (0, 3),
          [this]
          {
              const auto onAudioThread = engine().markAudioThread();
              parts().switchActiveTrack (1);
          },
          [&] { return voice.activeTrack == 1 && voice.trackVoice.voicePlaying.load() && ! voice.trackVoice.outgoingSounds; } },
        { "a kill of every chop", TriggerCodes::chop (0, 3), [&] { requests.post ({ EngineRequest::Kind::killAllChops }); },
          [&] { return voice.trackVoice.stopped.load() && ! voice.trackVoice.outgoingSounds; } },
        { "a press on a polyphonic track", TriggerCodes::chop (0, 3),
          [this] { parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (1, 2), 62, 1.0f, 0 }); },
          [&] { return voice.trackVoice.stopped.load() && ! voice.trackVoice.outgoingSounds; } },
        // Last: the turn leaves the chop model to the message thread, which these tables bypass.
        { "a turn of the track's audio", TriggerCodes::chop (0, 3), [this] { session.tracks[0].reverse.isReversed = true; },
          [&] { return voice.tracks[0].isReversed && voice.trackVoice.stopped.load() && ! voice.trackVoice.outgoingSounds; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        session.activePage = 0;
        session.tracks[0].reverse.isReversed = voice.tracks[0].isReversed;
        session.tracks[0].stemMode.stemMode = 0;
        voice.tracks[0].tables.savedChops[0].isReversed = false;

        for (int b = 0; b < 4000 && (anyVoicePlays() || status.jobs.reverseRunning.load()); ++b)
        {
            rig.runBlock (2, small);
            voice.messageThreadQueue.drain();
        }

        parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, 1), 60, 1.0f, 0 });
        std::vector<float> before, out;

        for (int b = 0; b < 40; ++b)
        {
            const auto block = rig.runBlock (2, small);
            before.assign (block.getReadPointer (0), block.getReadPointer (0) + small);
        }

        forgetStates();
        voice.blockState.warmUpBudget.measureWith ([]() noexcept
                                                   {
                                                       static double t = 0.0;
                                                       return t += 1.0e-5;
                                                   });
        parts().trigger().triggers.noteOns.append ({ c.retrigger, 61, 1.0f, 10 });
        const auto pressed = rig.runBlock (2, small);
        out.assign (pressed.getReadPointer (0), pressed.getReadPointer (0) + small);
        ASSERT_TRUE (voice.trackVoiceRenderer.isWarmingUp());
        ASSERT_TRUE (voice.trackVoice.outgoingSounds);
        ASSERT_FALSE (voice.trackVoice.voicePlaying.load());

        c.send();
        bool done = false;

        for (int b = 0; b < 3000 && ! done; ++b)
        {
            const auto block = rig.runBlock (2, small);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + small);
            voice.messageThreadQueue.drain();
            const auto effect = c.done();
            done = b >= 40 && effect;

            // The reversal's worker and its result, which the next block installs.
            if (status.jobs.reverseRunning.load())
            {
                ASSERT_TRUE (pumpMessagesUntil ([this] { return parts().jobs().reversal.isResultReady(); }, 10000));
            }
        }

        voice.blockState.warmUpBudget.measured = false;
        EXPECT_TRUE (done);
        EXPECT_LT (largestStep (before, out), 0.05f);
    }
}

// A stem switch while a retriggered chop warms up, or in its press's block just before it, crosses
// the old chop from the stem it played to the new one. The voice leaving the track while that
// crossfade runs releases the track's stems, but not the one the crossfade still reads: the old
// chop goes on crossfading from it, unbroken.
TEST_F (SliceSweepTest, TheStemARetriggeredChopsPredecessorCrossfadesFromStaysWhenTheVoiceLeavesItsTrack)
{
    constexpr int small = 64;
    rig.prepare (48000.0, small);
    giveAudio (1, 0.5f);
    auto& voice = parts().voice();
    auto& track = voice.tracks[0];

    // Stems of track 0 as its separation leaves them: other tones than its mix, at its length.
    const auto giveStem = [&track] (int s)
    {
        auto& stem = track.stemBuffers[(size_t) s];
        stem.setSize (2, sweepTrackLength);

        for (int i = 0; i < sweepTrackLength; ++i)
            for (int c = 0; c < 2; ++c)
                stem.setSample (c, i, 0.3f * std::sin (0.02f * (float) (s * i + 500 * c)));
    };

    giveStem (1);
    giveStem (2);

    for (const auto inPressBlock : { true, false })
    {
        SCOPED_TRACE (inPressBlock ? "switched in the press's block" : "switched while the chop warms up");
        giveStem (3);   // released when the voice last left the track
        session.activePage = 0;
        session.tracks[0].stemMode.stemMode = 1;   // it plays stem 1, and stem 2 waits in its buffer

        for (int b = 0; b < 4000 && (b == 0 || anyVoicePlays()); ++b)
        {
            rig.runBlock (2, small);
            voice.messageThreadQueue.drain();
        }

        ASSERT_EQ (track.stemPlaybackMode, 1);
        ASSERT_EQ (track.stemBuffers[2].getNumSamples(), sweepTrackLength);

        parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, 1), 60, 1.0f, 0 });
        std::vector<float> before, out;

        for (int b = 0; b < 40; ++b)
        {
            const auto block = rig.runBlock (2, small);
            before.assign (block.getReadPointer (0), block.getReadPointer (0) + small);
        }

        const auto append = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                const auto block = rig.runBlock (2, small);
                out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + small);
                voice.messageThreadQueue.drain();
            }
        };

        forgetStates();
        voice.blockState.warmUpBudget.measureWith ([]() noexcept
                                                   {
                                                       static double t = 0.0;
                                                       return t += 1.0e-5;
                                                   });
        parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, 3), 61, 1.0f, 10 });

        if (inPressBlock)
            session.tracks[0].stemMode.stemMode = 2;

        append (1);
        session.tracks[0].stemMode.stemMode = 2;
        append (1);
        ASSERT_EQ (track.stemPlaybackMode, 2);
        ASSERT_FALSE (voice.trackVoice.voicePlaying.load());
        const auto* crossfade = voice.trackVoiceRenderer.outgoingCrossfade (0);
        ASSERT_TRUE (crossfade != nullptr && crossfade->isRunning());

        {
            const auto onAudioThread = engine().markAudioThread();
            parts().switchActiveTrack (1);
        }

        EXPECT_EQ (track.stemBuffers[1].getNumSamples(), sweepTrackLength);
        EXPECT_EQ (track.stemBuffers[3].getNumSamples(), 0) << "a stem nothing reads is released";
        append (40);
        voice.blockState.warmUpBudget.measured = false;
        EXPECT_TRUE (voice.trackVoice.voicePlaying.load());
        EXPECT_FALSE (voice.trackVoice.outgoingSounds);
        EXPECT_LT (largestStep (before, out), 0.05f);
    }
}

// In 512-sample blocks the same retrigger's warm-up fits its press's block with the budget
// measured: it sounds at its note's sample, exactly as with the budget off.
TEST_F (SliceSweepTest, ARetriggerWhoseWarmUpFitsItsBlockIsTheSameWithTheBudgetMeasured)
{
    rig.prepare (48000.0, sweepBlockSize);
    const auto unbudgeted = retrigger (sweepBlockSize, 3, 300, false);
    const auto budgeted = retrigger (sweepBlockSize, 3, 300, true);

    EXPECT_EQ (budgeted.soundsInBlock, 0);
    EXPECT_EQ (budgeted.out, unbudgeted.out);
    EXPECT_GT (std::abs (budgeted.out.back()) + std::abs (budgeted.out[budgeted.out.size() - 20]), 0.0f) << "the new chop sounds";
}

// Slower than half speed the first hop draws from the generator: its steps run as pieces of their
// own, on the warm-up's generator, and the state is still the one the sweep builds whole.
TEST_F (SliceSweepTest, AColdStartSlowerThanHalfSpeedWarmsUpInPiecesAndCapturesTheSweptState)
{
    addSavedChop (0, 40.0, 70.0);
    parts().voice().tracks[0].tables.savedChops[0].speedSemitones = -15.0f;
    expectColdStartWithinTheBudget (64, false, { TriggerCodes::savedChop (0, 0), 19200 }, 0);
}

TEST_F (SliceSweepTest, ATrackVoiceStartedFromASweptStateSoundsLikeAColdStart)
{
    expectSweptStartSoundsLikeColdStart();
}

TEST_F (PrimingSweepTest, AStateBuiltOnTheMessageThreadEqualsTheAudioThreadsCaptureByteForByte)
{
    session.activePage = 1;
    ASSERT_TRUE (settle());
    EXPECT_EQ (counters().built.load(), 4) << "the shown track's four chops";

    auto* built = readySlotFor (sweepTrackLength / 4);
    ASSERT_NE (built, nullptr);
    const auto builtKey = built->key;
    const auto builtProgress = built->progress;
    const auto builtSnapshot = built->snapshot;

    session.activePage = 0;
    rig.runBlock (2, sweepBlockSize);
    forgetStates();
    play (1, 1);
    ASSERT_EQ (counters().saves.load(), 1);

    auto* captured = readySlotFor (sweepTrackLength / 4);
    ASSERT_NE (captured, nullptr);
    EXPECT_TRUE (PrimedKeys::keysEqual (captured->key, builtKey));
    EXPECT_EQ (captured->key.contentHash, builtKey.contentHash);
    EXPECT_TRUE (sameProgress (captured->progress, builtProgress));
    EXPECT_TRUE (captured->snapshot.hopPending) << "the first hop's steps are left to the blocks after the start";
    EXPECT_TRUE (sameSnapshot (captured->snapshot, builtSnapshot));
}

// In 64-sample blocks cold starts pressed together warm up over three blocks, a hop a block, rather
// than all in the block of their press: they sound from the third block, within 3 ms of a press at
// the first's start, and leave the states the sweep builds for the same starts, byte for byte.
TEST_F (PrimingSweepTest, AColdStartInSmallBlocksSpreadsItsWarmUpAndCapturesTheSweptState)
{
    constexpr int small = 64;
    rig.prepare (48000.0, small);

    // Every clock read takes 10 us: a block of 64 samples gives the warm-ups about fifty pieces.
    parts().voice().blockState.warmUpBudget.measureWith ([]() noexcept
                                                        {
                                                            static double t = 0.0;
                                                            return t += 1.0e-5;
                                                        });
    const auto runBlocks = [this] (int blocks, std::vector<float>* out = nullptr)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const auto block = rig.runBlock (2, small);
            parts().voice().messageThreadQueue.drain();

            if (out != nullptr)
                out->insert (out->end(), block.getReadPointer (0), block.getReadPointer (0) + small);
        }
    };

    session.activePage = 1;

    for (int b = 0; b < 8000 && ! counters().settled.load(); ++b)
        runBlocks (1);

    ASSERT_TRUE (counters().settled.load());
    const auto* built = readySlotFor (sweepTrackLength / 4);
    ASSERT_NE (built, nullptr);
    const auto builtKey = built->key;
    const auto builtProgress = built->progress;
    const auto builtSnapshot = built->snapshot;

    session.activePage = 0;
    runBlocks (1);
    forgetStates();
    const auto saves = counters().saves.load();
    parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, 1), 60, 1.0f, 0 });
    parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, 3), 62, 1.0f, 0 });
    std::vector<float> out;
    runBlocks (12, &out);

    const auto first = std::find_if (out.begin(), out.end(), [] (float x) { return x != 0.0f; }) - out.begin();
    EXPECT_GE (first, 2 * small) << "nothing sounds before its warm-up is done";
    EXPECT_LE (first, 4 * small) << "a few milliseconds late";

    ASSERT_EQ (counters().saves.load(), saves + 2);
    const auto* captured = readySlotFor (sweepTrackLength / 4);
    ASSERT_NE (captured, nullptr);
    EXPECT_TRUE (PrimedKeys::keysEqual (captured->key, builtKey));
    EXPECT_EQ (captured->key.contentHash, builtKey.contentHash);
    EXPECT_TRUE (sameProgress (captured->progress, builtProgress));
    EXPECT_TRUE (sameSnapshot (captured->snapshot, builtSnapshot));
}

// The same for a polyphonic voice.
TEST_F (PrimingSweepTest, AColdStartSlowerThanHalfSpeedWarmsUpInPiecesAndCapturesTheSweptState)
{
    addSavedChop (0, 40.0, 70.0);
    parts().voice().tracks[0].tables.savedChops[0].speedSemitones = -15.0f;
    expectColdStartWithinTheBudget (64, false, { TriggerCodes::savedChop (0, 0), 19200 }, 1);
}

TEST_F (PrimingSweepTest, AVoiceStartedFromASweptStateSoundsLikeAColdStart)
{
    expectSweptStartSoundsLikeColdStart();
}

TEST_F (PrimingSweepTest, ThePerformancePagePrimesTheFirstTrackFirstThenEverySavedChopAndSettles)
{
    giveAudio (2, 0.5f);

    for (int t : { 0, 2 })
        for (int k = 0; k < 5; ++k)
            addSavedChop (t, 10.0 * k, 10.0 * k + 7.0);

    rig.runBlock (2, sweepBlockSize);
    EXPECT_FALSE (counters().settled.load());
    EXPECT_EQ (ownedBy (2), 0) << "track 0 comes first";

    ASSERT_TRUE (settle());
    EXPECT_EQ (counters().built.load(), 10);
    EXPECT_EQ (ownedBy (0), 5);
    EXPECT_EQ (ownedBy (2), 5);
}

// A page just set up is played across its rows: the sweep asks for the first saved chops of every
// track before the later ones of any, so that its first build requests (twelve) hold the first four
// of each of three tracks.
TEST_F (PrimingSweepTest, ThePerformancePageAsksForEveryTracksFirstSavedChopsFirst)
{
    for (int t : { 1, 2 })
        giveAudio (t, 0.5f);

    for (int t : { 0, 1, 2 })
        for (int k = 0; k < 6; ++k)
            addSavedChop (t, 10.0 * k, 10.0 * k + 7.0);

    rig.runBlock (2, blockSize);

    std::array<int, 3> asked {};
    int latestAsked = -1;

    for (const auto& r : parts().voice().primedStates.requests)
        if (r.isPending() && r.track >= 0 && r.track < 3)
        {
            ++asked[(size_t) r.track];
            latestAsked = std::max (latestAsked, r.key.chopStart);
        }

    EXPECT_EQ (asked, (std::array<int, 3> { 4, 4, 4 }));
    EXPECT_LT (latestAsked, (int) (trackLength * 0.4)) << "none of any track's last two";
}

// The most a page can play: twenty saved chops on each of nine tracks on the performance page, or
// a track page's sixty-four chops and twenty saved chops. The sweep primes them all and settles,
// and then a press of each restores a state: none warms up on the audio thread, none is evicted.
TEST_F (PrimingSweepTest, AFullPageIsPrimedWholeAndEveryPressOfItRestoresAState)
{
    struct Row
    {
        const char* name;
        int page;
        int tracks;
        int chops;
    };

    const Row rows[] = {
        { "the performance page, 9 x 20 saved chops", 0, numTracks, 0 },
        { "a track page, 64 chops and 20 saved chops", 1, 1, 64 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        session.activePage = row.page;
        std::vector<TriggerCode> keys;

        for (int t = 0; t < row.tracks; ++t)
        {
            if (t > 0)
                giveAudio (t, 1.0f - 0.05f * (float) t);

            auto& tables = parts().voice().tracks[(size_t) t].tables;
            tables.savedChopCount = 0;

            for (int k = 0; k < 20; ++k)
            {
                addSavedChop (t, 5.0 * k + 0.5, 5.0 * k + 5.0);
                keys.push_back (TriggerCodes::savedChop (t, k));
            }

            tables.activePointCount = row.chops > 0 ? row.chops : tables.activePointCount;

            for (int c = 0; c < row.chops; ++c)
            {
                tables.activePoints[(size_t) c] = c * 100.0 / row.chops;
                keys.push_back (TriggerCodes::chop (t, c));
            }
        }

        bool settled = false;

        for (int b = 0; b < 4 * settleLimit && ! settled; ++b)
        {
            rig.runBlock (2, sweepBlockSize);
            parts().voice().messageThreadQueue.drain();
            settled = counters().settled.load();
        }

        ASSERT_TRUE (settled) << counters().held.load() << " states held";
        const auto hits = counters().hits.load(), misses = counters().misses.load();

        for (const auto key : keys)
        {
            parts().trigger().triggers.noteOns.append ({ key, 60, 1.0f, 0 });
            rig.runBlock (2, sweepBlockSize);
            parts().voice().messageThreadQueue.drain();
        }

        EXPECT_EQ (counters().hits.load() - hits, (int) keys.size());
        EXPECT_EQ (counters().misses.load() - misses, 0);

        for (int b = 0; b < settleLimit && ! counters().settled.load(); ++b)
        {
            rig.runBlock (2, sweepBlockSize);
            parts().voice().messageThreadQueue.drain();
        }

        EXPECT_TRUE (counters().settled.load()) << "the presses changed nothing the sweep has to redo";

        for (auto& v : parts().voice().polyVoices)
            v.state = PolyVoice::free;
    }
}

TEST_F (PrimingSweepTest, EditingOneSavedChopsPitchDropsSettleAndRebuildsIt)
{
    for (int k = 0; k < 3; ++k)
        addSavedChop (0, 20.0 * k, 20.0 * k + 10.0);

    ASSERT_TRUE (settle());
    const auto built = counters().built.load();

    parts().voice().tracks[0].tables.savedChops[1].pitchSemitones = 2.0f;
    rig.runBlock (2, sweepBlockSize);
    parts().voice().messageThreadQueue.drain();
    EXPECT_FALSE (counters().settled.load());

    ASSERT_TRUE (settle());
    EXPECT_EQ (counters().built.load(), built + 1);
}

TEST_F (PrimingSweepTest, ADuplicatedTrackAdoptsTheSourceTracksStatesWithoutBuilding)
{
    giveAudio (1);
    addSavedChop (0, 30.0, 40.0);
    addSavedChop (0, 60.0, 70.0);
    ASSERT_TRUE (settle());
    EXPECT_EQ (counters().built.load(), 2);

    addSavedChop (1, 30.0, 40.0);
    addSavedChop (1, 60.0, 70.0);

    // The comparison waits for the content hashes, which only the message thread works out: while
    // it does not run, the audio thread asks for them block after block and hashes nothing itself.
    for (int b = 0; b < 50; ++b)
        rig.runBlock (2, sweepBlockSize);

    EXPECT_TRUE (parts().voice().primedStates.contentHashes.anyWanted());
    EXPECT_FALSE (counters().settled.load());
    EXPECT_EQ (ownedBy (1), 0);

    ASSERT_TRUE (settle());
    EXPECT_EQ (counters().built.load(), 2);
    EXPECT_EQ (ownedBy (1), 2) << "taken over through the content hash";
}

TEST_F (PrimingSweepTest, AChopAtTheVeryEndOfTheSourceRecordsTheEndedSourceAndItsTail)
{
    addSavedChop (0, 99.9, 100.0);
    ASSERT_TRUE (settle());
    ASSERT_EQ (counters().built.load(), 1);

    const auto* slot = readySlotFor (sweepTrackLength - 48);
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->progress.tailPending, 1);
    EXPECT_GT (slot->progress.tailSamplesLeft, 0);
    EXPECT_EQ (slot->progress.readPosition, sweepTrackLength);
}

TEST_F (PrimingSweepTest, ARateChangeWithRequestsPendingSettlesAtTheNewRate)
{
    for (int k = 0; k < 4; ++k)
        addSavedChop (0, 20.0 * k, 20.0 * k + 10.0);

    rig.runBlock (2, sweepBlockSize);
    int waiting = 0;

    for (const auto& request : parts().voice().primedStates.requests)
        waiting += request.state.load() == PrimedBuildRequest::waiting ? 1 : 0;

    ASSERT_GT (waiting, 0);

    rig.prepare (44100.0, sweepBlockSize);
    parts().voice().messageThreadQueue.drain();   // the builder finishes them for the old rate
    ASSERT_TRUE (settle());

    // Old-rate states are left to become empty when the audio thread next looks at their slot.
    int ready = 0;

    for (const auto& slot : parts().voice().primedStates.slots)
        ready += slot.state.load() == PrimedStateSlot::ready && slot.key.sampleRate == 44100.0f ? 1 : 0;

    EXPECT_EQ (ready, 4);
}

// A chop set that reaches the engine through the model, or whose track an import gives new audio,
// waits while the message thread serves the engine until the states of its chops are built, so that
// its first starts restore them; keys asked of it meanwhile wait with it. With the message thread
// stalled it goes at once; it waits on while states keep coming, and never longer than ChopSetHold
// allows.
class ChopSetHoldTest : public PrimingSweepTest
{
protected:
    // `count` saved chops of track 0 through the model, as an edit or an import's analysis stores them.
    void storeSavedChops (float pitch, int count = numChops)
    {
        Model::SavedChops chops;
        chops.count = count;

        for (int k = 0; k < count; ++k)
        {
            auto& chop = chops.chops[(size_t) k];
            chop.id = k + 1;
            chop.startPercent = 4.5 * k;
            chop.endPercent = 4.5 * k + 4.0;
            chop.pitchSemitoneOffset = pitch;
        }

        session.tracks[0].savedChops.store (chops);
        expectedCount = count;
    }

    // Blocks (the message thread's queue drained after each when `serving`) until track 0 plays
    // the stored set; how many it took, or -1.
    int blocksUntilTakenUp (bool serving)
    {
        for (int b = 1; b <= 40; ++b)
        {
            rig.runBlock (2, sweepBlockSize);

            if (! parts().trigger().chopSetHold.isHolding (0) && parts().voice().tracks[0].tables.savedChopCount == expectedCount
                && parts().voice().tracks[0].tables.savedChops[0].pitchSemitones == expectedPitch)
                return b;

            if (serving)
                parts().voice().messageThreadQueue.drain();
        }

        return -1;
    }

    // New audio for track 0 through the import's install, keeping its chops as a re-import does.
    void installImport()
    {
        auto& track = parts().voice().tracks[0];
        track.importConvertedAudio.makeCopyOf (track.recordedBuffer);
        track.importConvertedAudio.applyGain (0.5f);
        track.importDecodedAudio.makeCopyOf (track.importConvertedAudio);
        parts().voice().sharedAudio.sweep();

        engine().queueTask ([] (RealtimeManager& e)
        {
            EngineParts p (e);
            p.jobs().imports.importingTrackIndex = 0;
            p.jobs().imports.importIsRestore = true;
            p.status().jobs.importRunning = true;
            p.jobs().imports.handleImportingThreadComplete (p.jobs().imports.currentGeneration(), true, 48000.0, 24, 48000.0, false);
        });
    }

    void pressSavedChops (int count)
    {
        for (int k = 0; k < count; ++k)
            parts().trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, k), 60 + k, 1.0f, 0 });
    }

    void freeVoices()
    {
        for (auto& v : parts().voice().polyVoices)
            v.state = PolyVoice::free;
    }

    int starts() const { return status.voiceDisplay.triggerCounter.load(); }

    static constexpr int numChops = 5;
    static constexpr int stallBlocks = (int) (ChopSetHold::stallSeconds * 48000.0 / sweepBlockSize) + 1;   // ceil
    float expectedPitch = 0.0f;
    int expectedCount = numChops;
};

TEST_F (ChopSetHoldTest, ASetWaitsForItsStatesAndItsFirstStartsAllRestoreOne)
{
    ASSERT_TRUE (settle());

    for (const auto pitch : { 0.0f, 3.0f })   // a new set, then an edit of every chop in it
    {
        SCOPED_TRACE (pitch);
        expectedPitch = pitch;
        storeSavedChops (pitch);
        const auto blocks = blocksUntilTakenUp (true);
        ASSERT_GT (blocks, 1) << "the set waited for its states";
        EXPECT_LE (blocks * sweepBlockSize, (int) std::ceil (ChopSetHold::maxHoldSeconds * 48000.0 / sweepBlockSize) * sweepBlockSize + sweepBlockSize);

        const auto hits = counters().hits.load(), misses = counters().misses.load();
        pressSavedChops (numChops);
        rig.runBlock (2, sweepBlockSize);
        EXPECT_EQ (counters().hits.load() - hits, numChops) << "every start restored a state";
        EXPECT_EQ (counters().misses.load(), misses);
        freeVoices();

        ASSERT_TRUE (settle());   // the message thread serving again
    }
}

TEST_F (ChopSetHoldTest, AnImportsSetWaitsFromTheInstallOnAndKeysPressedRightAfterRestoreStates)
{
    storeSavedChops (0.0f);
    ASSERT_TRUE (settle());
    ASSERT_GT (blocksUntilTakenUp (true), 0);
    ASSERT_TRUE (settle());

    installImport();
    rig.runBlock (2, sweepBlockSize);   // the install's block
    ASSERT_TRUE (parts().trigger().chopSetHold.isHolding (0)) << "the set waits for the new audio's states";

    const auto hits = counters().hits.load(), misses = counters().misses.load(), before = starts();
    pressSavedChops (numChops);
    rig.runBlock (2, sweepBlockSize);
    EXPECT_EQ (starts(), before) << "the keys wait for the set";
    EXPECT_EQ (parts().trigger().triggering.countWaitingStarts(), numChops);
    parts().voice().messageThreadQueue.drain();   // the chops published again, the states built

    for (int b = 0; b < 40 && starts() == before; ++b)
    {
        rig.runBlock (2, sweepBlockSize);
        parts().voice().messageThreadQueue.drain();
    }

    EXPECT_EQ (starts() - before, numChops) << "they start once the set is taken up";
    EXPECT_EQ (counters().hits.load() - hits, numChops) << "each from a state of the new audio";
    EXPECT_EQ (counters().misses.load(), misses);
    EXPECT_EQ (parts().trigger().triggering.countWaitingStarts(), 0);
    freeVoices();
}

TEST_F (ChopSetHoldTest, ASetWaitsOnWhileItsStatesKeepComingAndItsKeysStartFromThemAll)
{
    ASSERT_TRUE (settle());

    // More chops than build requests: their states come in several rounds.
    constexpr int many = PrimedStateCache::numRequests + 4;
    expectedPitch = 2.0f;
    storeSavedChops (expectedPitch, many);
    const auto blocks = blocksUntilTakenUp (true);
    ASSERT_GT (blocks, 0);

    const auto hits = counters().hits.load(), misses = counters().misses.load();
    pressSavedChops (8);
    rig.runBlock (2, sweepBlockSize);
    EXPECT_EQ (counters().hits.load() - hits, 8) << "taken up after " << blocks << " blocks, none of its states missing";
    EXPECT_EQ (counters().misses.load(), misses);
    freeVoices();
}

TEST_F (ChopSetHoldTest, ASetGoesAtOnceWithoutTheMessageThreadAndOtherwiseOnceNoStateComes)
{
    ASSERT_TRUE (settle());

    struct Row { const char* name; bool servedBefore; bool keyPressed; int expectedBlocks; };
    const Row rows[] = {
        { "message thread stalled for longer than it takes to serve", false, false, 1 },
        { "message thread serving, but no build comes back", true, false, stallBlocks + 1 },
        { "a key asks the track to play while its set waits: it waits with the set", true, true, stallBlocks + 1 },
    };

    float pitch = 0.0f;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        if (! row.servedBefore)
            for (int b = 0; b < 20; ++b)
                rig.runBlock (2, sweepBlockSize);   // well past the time in which the message thread serves

        expectedPitch = ++pitch;
        storeSavedChops (pitch);
        const auto before = starts();

        if (row.keyPressed)
        {
            rig.runBlock (2, sweepBlockSize);   // the set starts to wait
            ASSERT_TRUE (parts().trigger().chopSetHold.isHolding (0));
            pressSavedChops (1);
            rig.runBlock (2, sweepBlockSize);
            EXPECT_EQ (starts(), before) << "the key waits";
        }

        EXPECT_EQ (blocksUntilTakenUp (false) + (row.keyPressed ? 2 : 0), row.expectedBlocks);
        EXPECT_EQ (starts() - before, row.keyPressed ? 1 : 0) << "the key starts with the set";
        freeVoices();

        // Serving again, with the cache primed for the next row.
        ASSERT_TRUE (settle());
    }
}
