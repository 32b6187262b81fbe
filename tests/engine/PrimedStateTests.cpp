/*
 * Checks that a voice start with no matching primed state captures one, and that a later start
 * with an equal key restores it and gives the same samples. The fixture puts one track into an
 * engine rig; its tests queue a start, render blocks and read the cache's counters. How a voice is
 * started and stopped, and which stretcher and kind to expect, are virtual, so the same checks
 * serve both the polyphonic voices and the track voice. Counters add up within a test, so later
 * checks compare with a value read earlier. Other tests call the key functions or the cache
 * directly, without the rig.
 */
#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"

#include "audio/VoiceTimeStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int trackLength = 48000;

// Frame i of channel c holds (i + 1) * 0.001 * (c + 1): frame 0 is 0.001 in channel 0 and 0.002 in
// channel 1. No sample is zero. The golden hashes depend on these exact float values, so a change
// to the expression needs new expected values.
juce::AudioBuffer<float> ramps (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, (float) (i + 1) * 0.001f * (float) (c + 1));

    return audio;
}

// A poly track of a second of two sines with chops at 0, 25, 50 and 75 %, prepared at 48 kHz with
// the cache's storage reserved.
class PrimedStateTest : public EngineRigTest
{
protected:
    PrimedStateTest()
    {
        rig.prepare (48000.0, blockSize);
        auto& track = parts().voice().tracks[0];
        track.recordedBuffer.setSize (2, trackLength);

        for (int i = 0; i < trackLength; ++i)
        {
            track.recordedBuffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            track.recordedBuffer.setSample (1, i, 0.25f * std::sin (0.031f * (float) i));
        }

        track.recordedPosition = trackLength;
        status.playbackStopped = true;
        session.tracks[0].polyphony.isPolyphonic = true;
        session.activePage = 0;   // the track has no saved chops: the priming sweep leaves the cache to the starts
        rig.runBlock (2, blockSize);

        auto& tables = track.tables;
        // The points go straight into the engine's tables, after the block above. Chop 1 at 25 %
        // of 48000 frames begins at sample 12000.
        tables.activePointCount = 4;

        for (int i = 0; i < 4; ++i)
            tables.activePoints[(size_t) i] = 25.0 * i;

        parts().voice().messageThreadQueue.drain();   // the cache's storage
    }

    virtual ~PrimedStateTest() = default;

    // Triggers `chop` at `offset` in the next block.
    virtual void start (int chop, int offset)
    {
        parts().trigger().triggers.noteOns.append ({ TriggerCodes::chop (0, chop), 60, 1.0f, offset });
    }

    // Lets every voice end.
    virtual void stop()
    {
        // Frees the voices outright instead of asking for a stop, so the next start finds the
        // first slot idle, which stretcherIndex() counts on.
        for (auto& v : parts().voice().polyVoices)
            v.state = PolyVoice::free;

        rig.runBlock (2, blockSize);
    }

    // The number of the stretcher a start uses, in the cache's order: the first voice slot's.
    virtual int stretcherIndex() const { return PrimedStateCache::firstVoiceStretcher; }
    // The kind a start is expected to record in its key: 1 for a polyphonic voice, 0 in the track
    // voice's override.
    virtual int kind() const { return 1; }

    // Renders `blocks` blocks, channel 0.
    std::vector<float> render (int blocks)
    {
        std::vector<float> out;

        for (int b = 0; b < blocks; ++b)
        {
            const auto block = rig.runBlock (2, blockSize);
            // Copied out, since the block's buffer lasts for one pass of the loop.
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        return out;
    }

    // The start is queued before the first block is rendered, so the returned samples begin with
    // the block that holds it: offset 100 is index 100 of the result.
    std::vector<float> play (int chop, int offset, int blocks)
    {
        start (chop, offset);
        return render (blocks);
    }

    // Two starts of one chop: the first misses and captures, the second restores, its slot pinned
    // while the copy is spread over the first blocks, and sounds as the first did.
    void expectTheSecondStartRestoresTheSameSound()
    {
        const auto cold = play (1, 100, 6);
        EXPECT_EQ (counters().misses.load(), 1);
        EXPECT_EQ (counters().saves.load(), 1);
        EXPECT_EQ (counters().hits.load(), 0);
        EXPECT_EQ (counters().held.load(), 1);

        stop();
        // One block only, so that the pin can be seen while the copy is still pending.
        auto primed = play (1, 100, 1);
        EXPECT_EQ (counters().misses.load(), 1);
        EXPECT_EQ (counters().hits.load(), 1);
        EXPECT_EQ (counters().spreadLoads.load(), 1) << "split-mode states are copied over the first blocks";

        // The pointer to the slot itself is kept, because the entry in pinned is cleared once the
        // copy is done and the slot's pin count is read after that.
        auto* slot = parts().voice().primedStates.pinned[(size_t) stretcherIndex()];
        ASSERT_NE (slot, nullptr) << "the slot stays pinned while its copy is pending";
        EXPECT_EQ (slot->key.kind, kind());
        EXPECT_EQ (slot->pinCount, 1);

        // Brings the primed run to the cold run's length, 512 + 5 * 512 = 3072 samples; the
        // comparison below indexes both by the cold run's size.
        const auto rest = render (5);
        primed.insert (primed.end(), rest.begin(), rest.end());
        EXPECT_EQ (parts().voice().primedStates.pinned[(size_t) stretcherIndex()], nullptr) << "released once the copy is done";
        EXPECT_EQ (slot->pinCount, 0);

        // Compared exactly, with no tolerance. The assertion leaves at the first difference
        // instead of reporting every sample after it.
        for (size_t i = 0; i < cold.size(); ++i)
            ASSERT_EQ (primed[i], cold[i]) << "sample " << i;
    }

    void expectEveryKeyChangeToMiss();

    PrimedStateCounters& counters() { return parts().voice().primedStates.counters; }
};

// Changes between two starts that each change the start's key: the second start misses.
struct KeyChange
{
    const char* name;
    int chop;
    // A plain function pointer, so a row's lambda can't capture and edits only the session it is
    // given.
    void (*change) (SessionModel&);
};

// The changes add up, as nothing undoes them between rows: the speed row still has the pitch of 3
// set before it. A new row must lead to a combination not played earlier, or its start could find
// a held state and hit.
const std::vector<KeyChange>& keyChanges()
{
    static const std::vector<KeyChange> rows {
        { "another chop", 2, [] (SessionModel&) {} },
        { "the track's pitch", 1, [] (SessionModel& s) { s.tracks[0].pitch.pitchSemitone = 3.0f; } },
        { "the track's speed", 1, [] (SessionModel& s) { s.tracks[0].speed.speedSemitone = -5.0f; } },
        { "the gain stage", 1, [] (SessionModel& s) { s.disableGainReduction = true; } },
        { "the default fade-in", 1, [] (SessionModel& s) { s.samplerEngineConfig.chopFadeInSeconds = 0.004f; } },
    };
    return rows;
}
}

// Values checked against a separate reference of the four-lane FNV-1a hash.
TEST (PrimedKeys, ContentHashGoldenVectors)
{
    const auto audio = ramps (2, 64);
    auto silent = ramps (1, 8);
    // The ramp never yields a zero, so the buffer is cleared to get real zero samples.
    silent.clear();
    // The region runs from first up to but not including end: 5 to 8 is three frames, and 3 to 42
    // is 39, nine sets of four and a rest of three.
    struct Row { const char* name; const juce::AudioBuffer<float>* audio; int channels, first, end; uint64_t expected; };
    const Row rows[] = {
        { "no channels", &audio, 0, 0, 64, 0x2033a6b965e524a2ull },
        { "empty region", &audio, 2, 10, 10, 0x342685c3ff285963ull },
        { "three frames go into the first lane", &audio, 1, 5, 8, 0x5ebff14016da0696ull },
        { "sets of four and a rest", &audio, 2, 3, 42, 0x53bf5457ced95ae9ull },
        { "the region is clamped to the audio", &audio, 2, -5, 400, 0x5a68c7be48e01346ull },
        { "zeros are hashed, not skipped", &silent, 1, 0, 8, 0x83bcf2039828fa47ull },
    };

    for (const auto& row : rows)
        EXPECT_EQ (PrimedKeys::contentHash (*row.audio, row.channels, row.first, row.end), row.expected)
            << row.name;
}

TEST (PrimedKeys, EveryFieldButTheContentHashDecidesEquality)
{
    using Change = void (*) (PrimedStateKey&);
    struct Row { const char* name; Change change; bool equal; };
    const Row rows[] = {
        { "unchanged", [] (PrimedStateKey&) {}, true },
        { "content hash (compared apart)", [] (PrimedStateKey& k) { k.contentHash ^= 1; }, true },
        { "kind", [] (PrimedStateKey& k) { k.kind = 0; }, false },
        { "source channels", [] (PrimedStateKey& k) { k.sourceChannels = 1; }, false },
        { "largest block", [] (PrimedStateKey& k) { k.maxBlockSize = 256; }, false },
        { "start", [] (PrimedStateKey& k) { ++k.startPosition; }, false },
        { "reversed", [] (PrimedStateKey& k) { k.reversed = 1; }, false },
        { "looping", [] (PrimedStateKey& k) { k.looping = 1; }, false },
        { "time ratio", [] (PrimedStateKey& k) { k.timeRatio = 1.5f; }, false },
        { "pitch", [] (PrimedStateKey& k) { k.pitchSemitones = 0.01f; }, false },
        { "envelope", [] (PrimedStateKey& k) { k.envelope.releaseSeconds = 0.2f; }, false },
        { "chop fade", [] (PrimedStateKey& k) { k.envelope.fadeOutSeconds = 0.01f; }, false },
        { "default fade", [] (PrimedStateKey& k) { k.defaultFadeInSeconds = 0.001f; }, false },
        { "gain", [] (PrimedStateKey& k) { k.gain = 0.5f; }, false },
        { "gain stage", [] (PrimedStateKey& k) { k.gainStage = 0; }, false },
        { "lookahead", [] (PrimedStateKey& k) { k.outputLookahead = 720; }, false },
        { "split computation", [] (PrimedStateKey& k) { k.splitComputation = 0; }, false },
        { "a NaN equals nothing", [] (PrimedStateKey& k) { k.gain = std::numeric_limits<float>::quiet_NaN(); }, false },
    };

    // Fields not set here keep the struct's defaults. A row that expects inequality works only
    // while the value it writes differs from the one in this base.
    PrimedStateKey base;
    base.kind = 1;
    base.voiceChannels = 2;
    base.sourceChannels = 2;
    base.sampleRate = 48000.0f;
    base.maxBlockSize = 512;

    for (const auto& row : rows)
    {
        auto changed = base;
        row.change (changed);
        // A key equals itself unless its gain is NaN, so a key with a NaN can't match even its own
        // copy.
        EXPECT_EQ (PrimedKeys::keysEqual (changed, changed), ! std::isnan (changed.gain)) << row.name;
        EXPECT_EQ (PrimedKeys::keysEqual (base, changed), row.equal) << row.name;
        // Equal keys must have equal hashes. Unequal keys having different hashes holds for these
        // rows' values, but a hash can't promise it for all keys.
        EXPECT_EQ (PrimedKeys::fieldsHash (base) == PrimedKeys::fieldsHash (changed), row.equal) << row.name;
    }
}

TEST_F (PrimedStateTest, TheFirstStartMissesAndCapturesAndTheSecondRestoresTheSameSound)
{
    expectTheSecondStartRestoresTheSameSound();
}

void PrimedStateTest::expectEveryKeyChangeToMiss()
{
    // Leaves a state of chop 1 at the default settings, so that a setting missing from the key
    // would show up as a hit.
    play (1, 0, 2);

    for (const auto& row : keyChanges())
    {
        stop();
        const auto misses = counters().misses.load();
        row.change (session);
        // Gives the engine a block with the changed setting before the start. The misses were read
        // earlier, so this block and the start together must add exactly one.
        render (1);
        play (row.chop, 0, 1);
        EXPECT_EQ (counters().misses.load(), misses + 1) << row.name;
    }
}

TEST_F (PrimedStateTest, AChangedStartOrSettingMisses)
{
    expectEveryKeyChangeToMiss();
}

TEST_F (PrimedStateTest, ARateChangeEmptiesTheCache)
{
    play (1, 0, 2);
    // Without a held state the checks after the rate change would pass on a cache that was empty
    // all along.
    ASSERT_EQ (counters().held.load(), 1);

    rig.prepare (44100.0, blockSize);
    EXPECT_EQ (counters().held.load(), 0);

    for (const auto& slot : parts().voice().primedStates.slots)
        EXPECT_EQ (slot.state.load(), PrimedStateSlot::empty);

    for (const auto& pin : parts().voice().primedStates.pinned)
        EXPECT_EQ (pin, nullptr);
}

TEST (PrimedStateCache, APinnedSlotIsNeverTakenForACapture)
{
    PrimedStateCache cache;
    cache.engineSampleRate = 48000.0f;
    cache.prepareStorage (48000.0f);

    VoiceTimeStretcher stretcher (7);
    stretcher.prepare (2, 48000.0f);
    stretcher.setSplitComputation (true);
    stretcher.warmUp();

    // Each capture hands the stretcher's storage to its slot; the end of the block finishes the
    // stretcher's copy back and releases that slot.
    const auto capture = [&] (const PrimedStateKey& key)
    {
        cache.capture (stretcher, 0, key, {}, 0, 1);
        cache.servicePin (0, &stretcher, false, true);
    };

    PrimedStateKey key;
    capture (key);
    auto* pinned = cache.findReady (key);
    ASSERT_NE (pinned, nullptr);
    // Pinned by hand, in place of a voice still copying from the slot.
    pinned->pinCount = 1;

    // Three times as many captures as prepared slots, so the unpinned ones have to be reused
    // several times over while the pinned one is passed by.
    constexpr int captures = 3 * PrimedStateCache::slotsKeptPrepared;

    for (int k = 1; k <= captures; ++k)
    {
        // Each start position makes a new key. Counting begins at 1 because 0 belongs to the
        // pinned state, which is looked up again below.
        key.startPosition = k;
        capture (key);
    }

    key.startPosition = 0;
    EXPECT_EQ (cache.findReady (key), pinned) << "its content stays";
    // The first capture and each one in the loop were saved: the pinned slot made none of them
    // fail.
    EXPECT_EQ (cache.counters.saves.load(), captures + 1);
    EXPECT_EQ (cache.countReady(), PrimedStateCache::slotsKeptPrepared) << "the other prepared slots took turns";
}

namespace
{
// The same track played by the track voice: its chop slice starts from a stopped voice.
class TrackVoicePrimedStateTest : public PrimedStateTest
{
protected:
    TrackVoicePrimedStateTest()
    {
        // The base constructor has already set the track up as polyphonic; the block after this
        // change lets the engine take it up before a test starts.
        session.tracks[0].polyphony.isPolyphonic = false;
        rig.runBlock (2, blockSize);
    }

    void start (int chop, int offset) override
    {
        // There is one pending trigger here, not a list as for the polyphonic voices, so a second
        // call before a block runs would replace the first.
        parts().trigger().triggers.pending.code = TriggerCodes::chop (0, chop);
        parts().trigger().triggers.pending.offset = offset;
    }

    void stop() override
    {
        // The stop is a request that the engine acts on while blocks run; three blocks, 1536
        // samples, give the voice time to end so that the next slice starts from a stopped voice.
        status.trackVoiceStatus.stopRequest = true;
        render (3);
    }

    int stretcherIndex() const override { return 0; }
    int kind() const override { return 0; }
};
}

TEST_F (TrackVoicePrimedStateTest, TheFirstSliceStartMissesAndCapturesAndTheSecondRestoresTheSameSound)
{
    expectTheSecondStartRestoresTheSameSound();
}

TEST_F (TrackVoicePrimedStateTest, AChangedStartOrSettingMisses)
{
    expectEveryKeyChangeToMiss();
}

TEST_F (TrackVoicePrimedStateTest, AStartInsideTheChopIsNotKeyed)
{
    // Chop 1 spans samples 12000 to 24000, so the seek to 48000 / 4 + 3000 = 15000 lands 3000
    // samples inside it.
    play (1, 0, 2);
    // One sum stands for all three counters, which works as long as they only count up.
    const auto before = counters().misses.load() + counters().hits.load() + counters().saves.load();

    // A seek restarts the voice from inside the chop: its stretcher warms up as always.
    parts().voice().trackVoiceRenderer.seekTo (trackLength / 4 + 3000);
    render (3);
    // Shows that the voice did play on after the seek; otherwise unchanged counters would prove
    // nothing.
    EXPECT_TRUE (parts().voice().trackVoice.voicePlaying.load());
    EXPECT_EQ (counters().misses.load() + counters().hits.load() + counters().saves.load(), before);
}
