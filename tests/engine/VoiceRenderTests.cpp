/*
 * Renders an engine block by block through an EngineRig and inspects its internal state between
 * blocks. The fixture loads two tracks; a test then changes session settings or track state,
 * queues key events, calls render() and checks the audio, the voices and the status that the
 * engine reports. Queued events take effect in the next rendered block, so the order of queueing
 * and rendering is part of each test. A few tests call one function directly instead: the voice
 * slot choice, the output clip and the start of a mono slice.
 */
#include "effects/RackEffect.h"
#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int renderBlockSize = 512;
// One second at 48 kHz, so one percent is 480 samples and a quarter-track chop is 12000 samples,
// about 23 blocks.
constexpr int renderTrackLength = 48000;

// Tracks 0 and 1 hold a second of two different sines with chop points at 0, 25, 50 and 75 %.
void loadTracks (EngineRig& rig)
{
    rig.prepare (48000.0, renderBlockSize);
    auto& engine = *rig.engine;

    for (int t = 0; t < 2; ++t)
    {
        auto& state = EngineParts (engine).voice().tracks[(size_t) t];
        state.recordedBuffer.setSize (2, renderTrackLength);

        for (int i = 0; i < renderTrackLength; ++i)
        {
            // The two channels differ in level and frequency, so a swapped or doubled channel
            // changes the result.
            state.recordedBuffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            state.recordedBuffer.setSample (1, i, 0.25f * std::sin (0.031f * (float) i));
        }

        state.recordedPosition = renderTrackLength;
    }

    // As an import's install leaves it: the new audio waits to be played.
    rig.status.playbackStopped = true;
    rig.runBlock (2, renderBlockSize);   // builds the tables; the points are set after it

    for (int t = 0; t < 2; ++t)
    {
        auto& tables = EngineParts (engine).voice().tracks[(size_t) t].tables;
        // The chops now start at frames 0, 12000, 24000 and 36000, and the last one ends at the
        // end of the track.
        tables.activePointCount = 4;
        const double points[] = { 0.0, 25.0, 50.0, 75.0 };

        for (int i = 0; i < 4; ++i)
            tables.activePoints[(size_t) i] = points[i];
    }
}

// A rack stage that turns its block into NaNs while armed and passes it through otherwise.
class NaNStage : public RackEffect
{
public:
    // Keeps a reference to the caller's flag, so a test can arm and disarm the stage after the
    // rack has taken ownership of it. The flag must stay alive as long as blocks are processed.
    explicit NaNStage (const bool& armedFlag) : armed (armedFlag) {}

    void prepare (const RackEffectSpec&, RackWorkspace&) override {}
    void updateParameters (const RackParameters&) noexcept override {}
    void clearState() noexcept override {}

    // Works in place: unarmed, it leaves the samples as they came, so the same rack can play
    // normally after a failure has been provoked.
    void process (const RackBlock& block) noexcept override
    {
        if (armed)
            for (int c = 0; c < block.numChannels; ++c)
                std::fill_n (block.channels[c], block.numSamples, std::numeric_limits<float>::quiet_NaN());
    }

private:
    const bool& armed;
};

// An engine rendered offline, block by block, by the test itself.
class VoiceRenderTest : public EngineRigTest
{
protected:
    // Loading renders a block, so the engine has already run once when a test body starts.
    // Counters are therefore compared with an earlier reading, not with zero.
    VoiceRenderTest() { loadTracks (rig); }

    juce::AudioBuffer<float> render (int channels = 2) { return rig.runBlock (channels, renderBlockSize); }

    // Only queues the note; it starts in the next block, offset samples in. It takes the rig as a
    // parameter so that a test can drive a second engine in the same way.
    static void noteOn (EngineRig& r, int track, int chop, int key, int offset, bool saved = false)
    {
        const auto code = saved ? TriggerCodes::savedChop (track, chop) : TriggerCodes::chop (track, chop);
        EngineParts (*r.engine).trigger().triggers.noteOns.append ({ code, key, 1.0f, offset });
    }

    void noteOn (int track, int chop, int key, int offset, bool saved = false) { noteOn (rig, track, chop, key, offset, saved); }

    // Counts the slots in use, including voices that are still releasing.
    int occupiedVoices()
    {
        int n = 0;

        for (const auto& v : parts().voice().polyVoices)
            n += v.isOccupied() ? 1 : 0;

        return n;
    }
};
}

// State 0 is free, 1 playing and 2 releasing, and a lower serial means an older voice. In the
// second row slots 1 and 3 are releasing with serials 9 and 7, so slot 3 is taken although slot 0
// holds a voice with serial 1.
TEST (VoiceSlots, ChoiceTakesFreeThenOldestReleasingThenOldestPlaying)
{
    struct Row { const char* name; std::array<int, 8> states; std::array<int, 8> serials; int expected; };
    const Row rows[] = {
        { "first free", { 1, 1, 0, 0, 1, 1, 1, 1 }, { 1, 2, 0, 0, 3, 4, 5, 6 }, 2 },
        { "oldest releasing before any playing", { 1, 2, 1, 2, 1, 1, 1, 1 }, { 1, 9, 2, 7, 3, 4, 5, 6 }, 3 },
        { "oldest playing", { 1, 1, 1, 1, 1, 1, 1, 1 }, { 8, 9, 2, 7, 3, 4, 5, 6 }, 2 },
        { "equal serials keep the lower slot", { 1, 1, 1, 1, 1, 1, 1, 1 }, { 5, 5, 5, 5, 5, 5, 5, 5 }, 0 },
    };

    for (const auto& row : rows)
    {
        std::array<PolyVoice, 8> voices;

        for (int s = 0; s < 8; ++s)
        {
            voices[(size_t) s].state = (PolyVoice::State) row.states[(size_t) s];
            voices[(size_t) s].serial = (uint64_t) row.serials[(size_t) s];
        }

        EXPECT_EQ (ChopTriggering::chooseVoiceSlot (voices), row.expected) << row.name;
    }
}

TEST_F (VoiceRenderTest, PolyVoicesStartSampleAccuratelyAtTheirOffsets)
{
    session.tracks[0].polyphony.isPolyphonic = true;
    noteOn (0, 0, 60, 100);
    noteOn (0, 2, 62, 300);
    const auto out = render();

    EXPECT_EQ (occupiedVoices(), 2);
    // The offset applies to the start block only; left at 100, it would delay the voice again in
    // the next block.
    EXPECT_EQ (parts().voice().polyVoices[0].startOffset, 0);

    // Sample 100 is included because the start fade begins at zero there.
    for (int i = 0; i <= 100; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << "sample " << i;

    // Audible within 48 samples of the offset, under the start fade: a stretcher still warming up
    // would leave it near silence for tens of milliseconds.
    float after = 0.0f;

    // Stops well before sample 300, so only the first voice can make this range audible.
    for (int i = 101; i < 148; ++i)
        after = juce::jmax (after, std::abs (out.getSample (0, i)));

    EXPECT_GT (after, 0.005f);
    EXPECT_EQ (status.voiceDisplay.nowPlaying.chopIndex.load(), 2) << "the newest voice is now playing";
    EXPECT_EQ (status.voiceDisplay.slots[1].track.load(), 0);
}

// What the views read once a block has been rendered: its serial, the track it played and the
// voices that sound; until the next block, every read gives the same record.
TEST_F (VoiceRenderTest, TheStatusSnapshotCarriesTheBlocksSerialActiveTrackAndVoices)
{
    session.activePage = 2;   // track 1's page: the idle, stopped engine follows it
    session.tracks[1].polyphony.isPolyphonic = true;
    // Lets the engine take up the new page and polyphony before the key arrives.
    render();
    noteOn (1, 2, 62, 0);
    render();

    EngineStatusFrame frame;
    ASSERT_TRUE (engine().getStatusSnapshot().read (frame));
    EXPECT_EQ (frame.blockSerial, parts().voice().blockState.serial);
    EXPECT_EQ (frame.activeTrack, 1);

    // A slot without a voice has track -1.
    const auto sounding = std::find_if (frame.voices.begin(), frame.voices.end(), [] (const auto& v) { return v.track >= 0; });
    ASSERT_NE (sounding, frame.voices.end());
    EXPECT_EQ (sounding->chopIndex, 2);
    EXPECT_FALSE (sounding->isSaved);
    EXPECT_FLOAT_EQ (sounding->fromPercent, 50.0f);
    EXPECT_FLOAT_EQ (sounding->toPercent, 75.0f);
    // One block is 512 samples, or about 1.07 % of the track, so the position should have just
    // left 50 %.
    EXPECT_GT (sounding->positionPercent, 50.0f);
    EXPECT_LT (sounding->positionPercent, 75.0f);
    EXPECT_EQ (std::count_if (frame.voices.begin(), frame.voices.end(), [] (const auto& v) { return v.track >= 0; }), 1);

    EngineStatusFrame next;
    ASSERT_TRUE (engine().getStatusSnapshot().read (next));
    EXPECT_EQ (next.blockSerial, frame.blockSerial) << "no block, no new record";

    render();
    ASSERT_TRUE (engine().getStatusSnapshot().read (next));
    EXPECT_EQ (next.blockSerial, frame.blockSerial + 1);
    // Keeps the slot number so the later record is read at the same voice. The later reads go into
    // a separate frame, so the iterator into the first one stays valid.
    const auto slot = (size_t) (sounding - frame.voices.begin());
    EXPECT_GT (next.voices[slot].positionPercent, sounding->positionPercent) << "the voice moved on";
}

TEST_F (VoiceRenderTest, AMonoOutputIsTheHalfGainSumOfBothVoiceChannels)
{
    // Rendering moves a voice on, so one engine cannot give the same block in both layouts. Two
    // engines with equal histories can.
    EngineRig monoRig;
    loadTracks (monoRig);

    for (auto* r : { &rig, &monoRig })
    {
        r->session.tracks[0].polyphony.isPolyphonic = true;
        noteOn (*r, 0, 1, 60, 0);
    }

    for (int b = 0; b < 4; ++b)
    {
        const auto stereo = render (2);
        const auto mono = monoRig.runBlock (1, renderBlockSize);

        // For example, channels at 0.4 and 0.2 must give 0.3.
        for (int i = 0; i < renderBlockSize; ++i)
            ASSERT_FLOAT_EQ (mono.getSample (0, i), 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i))) << "block " << b << " sample " << i;
    }
}

// Starts slices by direct calls and renders no block between rows, so the tables and settings
// written here stay as the test set them.
TEST_F (VoiceRenderTest, KeyRecordsFollowTheTriggerMode)
{
    auto& chop = parts().voice().tracks[0].tables.savedChops[0];
    chop.startPercent = 10.0;
    chop.endPercent = 20.0;
    parts().voice().tracks[0].tables.savedChopCount = 1;

    // Modes are 0 for SHOT, 1 for GATE and 2 for HYBRID. An active record says what the key-up
    // will do: release the slice, end only its loop, or nothing. The slice's gate is set just in
    // the rows where the key-up releases it.
    struct Row { const char* name; int mode; bool loop, holdToSustain, forceHoldOnPerformancePage, saved;
                 bool recordActive, stopsLoopOnly, ignored, sliceGate; };
    const Row rows[] = {
        { "SHOT writes no record", 0, false, false, false, false, false, false, false, false },
        { "GATE holds the key", 1, false, false, false, false, true, false, false, true },
        { "HYBRID one-shot: a key-up that does nothing", 2, false, false, false, true, true, false, true, false },
        { "HYBRID loop: key-up ends the loop", 2, true, false, false, true, true, true, false, false },
        { "HYBRID hold: key-up releases", 2, false, true, false, true, true, false, false, true },
        { "forced hold on the performance page", 0, false, false, true, true, true, false, false, true },
    };

    for (const auto& row : rows)
    {
        auto& triggering = parts().trigger().triggering;
        // All rows use key 64, so a record left by the previous row would be mistaken for this
        // one's.
        triggering.clearKeyHoldState();
        parts().voice().settings.triggerModes[0] = row.mode;
        // Page 0 is the performance page. The forced hold is tested with SHOT mode underneath,
        // which on its own would write no record.
        parts().voice().settings.activePage = row.forceHoldOnPerformancePage ? 0 : 1;
        parts().voice().settings.forceMidiHold = row.forceHoldOnPerformancePage;
        chop.shouldLoop = row.loop;
        chop.holdToSustain = row.holdToSustain;

        triggering.startMonoChopSlice (0, row.saved, row.saved ? 0 : 1, 64, 0, 1.0f, 0);
        const auto& record = triggering.keyRecords[64];
        const auto& slice = parts().voice().tracks[0].slice;

        ASSERT_TRUE (slice.active) << row.name;
        EXPECT_EQ (record.active, row.recordActive) << row.name;

        // Without an active record the other fields have no meaning, so they are not compared.
        if (row.recordActive)
        {
            EXPECT_EQ (record.keyUpStopsLoopOnly, row.stopsLoopOnly) << row.name;
            EXPECT_EQ (record.keyUpIgnored, row.ignored) << row.name;
            // The record carries the serial of the slice it started, which ties the key to that
            // slice and not to a later one on the same track.
            EXPECT_EQ (record.sliceSerial, slice.serial) << row.name;
        }

        EXPECT_EQ (slice.gate, row.sliceGate) << row.name;
        EXPECT_EQ (slice.loop, row.loop) << row.name;
    }
}

TEST_F (VoiceRenderTest, AChopMatchingASavedChopPlaysAsThatSavedChop)
{
    auto& tables = parts().voice().tracks[0].tables;
    tables.savedChops[3] = {};
    // The same range as chop 1, so the request for plain chop 1 below should pick up this entry's
    // direction and level.
    tables.savedChops[3].startPercent = 25.0;
    tables.savedChops[3].endPercent = 50.0;
    tables.savedChops[3].isReversed = true;
    tables.savedChops[3].volumeDb = -100.0f;
    // The count must be 4 for index 3 to be searched.
    tables.savedChopCount = 4;

    // Asks for plain chop 1, not a saved one, and passes -1 as the key because no key holds it.
    parts().trigger().triggering.startMonoChopSlice (0, false, 1, -1, 0, 1.0f, 0);
    const auto& slice = parts().voice().tracks[0].slice;
    EXPECT_EQ (slice.savedIndex, 3);
    EXPECT_TRUE (slice.reverse);
    // By formula -100 dB would be 0.00001; it must count as full silence instead.
    EXPECT_EQ (slice.targetGain, 0.0f);
    EXPECT_EQ (parts().voice().tracks[0].playhead.load(), renderTrackLength / 2) << "a reversed chop starts at its end";
}

TEST_F (VoiceRenderTest, ATriggerForAnotherTrackWaitsForTheRunningVoice)
{
    auto& voice = parts().voice().trackVoice;
    // Set by hand to stand for a voice that is already sounding on track 0.
    voice.voicePlaying = true;
    parts().trigger().triggers.pending.code = TriggerCodes::chop (1, 2);
    // The first block only defers the trigger and fades the running voice out; switching tracks at
    // once would cut it off with a click.
    render();

    EXPECT_NE (parts().trigger().triggering.deferred.code, TriggerCodes::none);
    EXPECT_EQ (voice.deferredTrack, 1) << "the renderer learns the waiting track from the voice's state";
    EXPECT_EQ (voice.startState.load(), TrackVoiceState::startRequested) << "the voice faded its block out to restart";
    EXPECT_FALSE (parts().voice().tracks[1].slice.active);

    render();

    EXPECT_EQ (parts().trigger().triggering.deferred.code, TriggerCodes::none);
    EXPECT_EQ (voice.deferredTrack, -1);
    EXPECT_EQ (parts().voice().activeTrack, 1);
    EXPECT_TRUE (parts().voice().tracks[1].slice.active);
    // Chop 2 starts at 50 %, which is frame 24000 on track 1.
    EXPECT_EQ (parts().voice().tracks[1].slice.startFrame, renderTrackLength / 2);
}

TEST_F (VoiceRenderTest, ANoteOffBeforeItsNoteOnInTheSameBlockKeepsTheKeyHeld)
{
    // GATE mode, so that a key-up reaching the slice would end it and the test could tell the
    // difference.
    session.tracks[0].triggerMode.mode = 1;
    parts().trigger().triggers.pending.code = TriggerCodes::chop (0, 1);
    parts().trigger().triggers.pending.key = 60;
    parts().trigger().triggers.pending.offset = 200;
    // The key-up is at sample 100 and the key-down at 200, so it belongs to an earlier press.
    // Handling all note-offs after the note-ons would release the new one.
    parts().trigger().triggers.noteOffs.append ({ 60, 100 });
    render();

    EXPECT_TRUE (parts().trigger().triggering.keyRecords[60].active);
    EXPECT_FALSE (parts().voice().trackVoice.sliceReleasing);

    // Released at sample 10 with 480 samples of fade, the slice ends at 490, just inside the
    // 512-sample block.
    parts().trigger().triggers.noteOffs.append ({ 60, 10 });
    render();
    EXPECT_FALSE (parts().trigger().triggering.keyRecords[60].active);
    EXPECT_FALSE (parts().voice().tracks[0].slice.active) << "the 10 ms release ends inside the block";
}

TEST_F (VoiceRenderTest, EightVoicesThenANinthStealsTheOldestWithAFade)
{
    session.tracks[0].polyphony.isPolyphonic = true;
    session.tracks[0].triggerMode.mode = 0;
    auto& tables = parts().voice().tracks[0].tables;
    // Nine points 10 % apart give nine chops, the last one from 80 to 100 %. Each chop lasts at
    // least 4800 samples, so none ends within the two blocks rendered here.
    tables.activePointCount = 9;

    for (int i = 0; i < 9; ++i)
        tables.activePoints[(size_t) i] = i * 10.0;

    for (int k = 0; k < 8; ++k)
        noteOn (0, k, 60 + k, 0);

    render();
    EXPECT_EQ (occupiedVoices(), 8);
    // Read before the ninth note, because the steal gives the slot a new, higher serial.
    const auto oldest = parts().voice().polyVoices[0].serial;

    noteOn (0, 8, 70, 0);
    render();

    EXPECT_EQ (occupiedVoices(), 8);
    EXPECT_GT (parts().voice().polyVoices[0].serial, oldest) << "slot 0 held the oldest voice";
}

TEST_F (VoiceRenderTest, TheBusyPathFreesEveryVoiceAtOnce)
{
    session.tracks[0].polyphony.isPolyphonic = true;
    noteOn (0, 0, 60, 0);
    noteOn (0, 1, 61, 0);
    render();
    ASSERT_EQ (occupiedVoices(), 2);

    // A running export puts the engine on its busy path, where tracks are not played.
    status.jobs.exportRunning = true;
    const auto out = render();

    EXPECT_EQ (occupiedVoices(), 0);
    // The whole block must be silent: the voices are dropped at once, without a fade.
    EXPECT_EQ (out.getMagnitude (0, renderBlockSize), 0.0f);
    EXPECT_FALSE (parts().trigger().triggering.keyRecords[60].active);
    EXPECT_EQ (status.voiceDisplay.slots[0].track.load(), -1);
}

TEST_F (VoiceRenderTest, ANonFiniteStageIsSilencedResetAndCounted)
{
    enum class Stage { source, steal, activeRack, spareRack };
    struct Row { const char* name; Stage stage; bool disableLimiter; };
    // The rows share one engine and run in order. The spare rack row removes the stage from the
    // active rack and does not put it back, so it has to stay last.
    const Row rows[] = {
        { "NaN in a voice's source", Stage::source, false },
        { "NaN in the steal buffer, limiter off", Stage::steal, true },
        { "NaN from the active track's rack", Stage::activeRack, false },
        { "NaN from the active track's rack, limiter off", Stage::activeRack, true },
        { "NaN from a voice track's spare rack, limiter off", Stage::spareRack, true },
    };

    // The fake stage is the filter slot of track 0's racks.
    bool armed = false;
    auto rackSettings = session.tracks[0].effectsRack.get();
    rackSettings.FilterEnabled = true;
    session.tracks[0].effectsRack.store (rackSettings);
    // The engine takes over the enabled filter in this block; the fake stages then replace the
    // real ones in both racks.
    render();
    parts().voice().tracks[0].effectsRack->setEffectUnit (0, std::make_unique<NaNStage> (armed));
    parts().voice().processors.spareRacks[0]->setEffectUnit (0, std::make_unique<NaNStage> (armed));
    ASSERT_TRUE (parts().voice().tracks[0].effectsRack->hasActiveEffects());

    for (const auto& row : rows)
    {
        session.disableLimiter = row.disableLimiter;
        session.tracks[0].polyphony.isPolyphonic = true;
        // The counter runs on across rows, so each row compares it with its own starting value.
        const auto before = status.renderStatistics.nonFiniteBlocks.load();

        switch (row.stage)
        {
            case Stage::source:
                // Frame 200 lies in chop 0, so the voice started here reads it within its first
                // block.
                parts().voice().tracks[0].recordedBuffer.setSample (0, 200, std::numeric_limits<float>::quiet_NaN());
                noteOn (0, 0, 60, 0);
                break;

            case Stage::steal:
            {
                auto& renderer = parts().voice().polyRenderer;
                renderer.stealBuffer.clear();
                // An infinity rather than a NaN, since both must be caught.
                renderer.stealBuffer.setSample (1, 5, std::numeric_limits<float>::infinity());
                // The flag tells the renderer that the buffer holds something to mix; the sample
                // alone would not be picked up.
                renderer.stealHasContent = true;
                break;
            }

            case Stage::activeRack:
                armed = true;
                break;

            case Stage::spareRack:
                // Takes the stage out of the active rack, so the NaN can only come from the spare
                // rack that carries the poly voice.
                parts().voice().tracks[0].effectsRack->setEffectUnit (0, nullptr);
                armed = true;
                noteOn (0, 0, 60, 0);
                break;
        }

        for (int b = 0; b < 3; ++b)
        {
            const auto out = render();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < renderBlockSize; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << row.name;
        }

        EXPECT_GT (status.renderStatistics.nonFiniteBlocks.load(), before) << row.name;
        // Any finite value will do; the sample only has to stop spoiling the playback check and
        // later rows.
        parts().voice().tracks[0].recordedBuffer.setSample (0, 200, 0.0f);
        armed = false;

        // The next blocks play normally.
        noteOn (0, 1, 61, 0);
        float peak = 0.0f;

        for (int b = 0; b < 3; ++b)
            peak = juce::jmax (peak, render().getMagnitude (0, renderBlockSize));

        // Finite output alone could also mean a voice or rack that stays muted for good, so sound
        // has to come back.
        EXPECT_GT (peak, 0.0f) << row.name;
    }
}

TEST_F (VoiceRenderTest, SplitStepsSpreadEveryHopSoThatNoStretcherForcesItsWork)
{
    session.tracks[0].polyphony.isPolyphonic = true;
    session.tracks[0].triggerMode.mode = 1;   // GATE: the voice plays on while its key is held
    auto& tables = parts().voice().tracks[0].tables;
    tables.activePointCount = 2;
    // Point 0 is still 0, so chop 0 now covers 90 % of the track, or 43200 samples. That is about
    // 84 blocks, so the voice cannot end during the 26 rendered here.
    tables.activePoints[1] = 90.0;
    noteOn (0, 0, 60, 0);

    // The start block primes the voice's stretcher at once; that work counts as forced.
    render();
    render();
    auto& statistics = status.renderStatistics;
    // The baseline is read after the start, so the comparison at the end covers only steady
    // playing.
    const auto forcedAtStart = statistics.forcedStepsTotal.load();
    EXPECT_GT (forcedAtStart, 0);
    EXPECT_GT (statistics.mostSplitStepsInOneBlock.load(), 0);

    // Gathers the stretchers of the tracks and of all the poly voices, idle ones too, because each
    // must have its counters cleared after every block.
    std::vector<VoiceTimeStretcher*> stretchers;

    for (auto& track : parts().voice().tracks)
        stretchers.push_back (track.timeStretcher.get());

    for (auto& voice : parts().voice().polyVoices)
        stretchers.push_back (voice.stretcher);

    for (int b = 0; b < 24; ++b)
    {
        render();

        for (auto* st : stretchers)
        {
            ASSERT_NE (st, nullptr);
            // These per-block counters are back at zero once a block is done, so they show the
            // clearing. That no work was forced is shown by the running total compared at the end.
            ASSERT_EQ (st->forcedSteps, 0) << "block " << b;
            ASSERT_EQ (st->catchUps, 0);
            ASSERT_EQ (st->hopsStarted, 0);
            ASSERT_FALSE (st->producedOutput) << "the ran-this-block mark is cleared by every pass";
        }
    }

    EXPECT_EQ (occupiedVoices(), 1);
    EXPECT_TRUE (parts().voice().polyVoices[0].stretcher->splitComputation) << "a voice starts in split mode";
    EXPECT_EQ (statistics.forcedStepsTotal.load(), forcedAtStart) << "every hop's steps ran before its deadline";
}

// The range is -0.99 to 0.99. NaN needs its own rule because every ordered comparison with it is
// false, so a clamp built on comparisons need not catch it; here it must become 0.
TEST (RenderPassClip, KeepsEverySampleInsideTheRangeAndNaNOut)
{
    juce::AudioBuffer<float> buffer (1, 4);
    const float values[] = { 2.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f };

    for (int i = 0; i < 4; ++i)
        buffer.setSample (0, i, values[i]);

    RenderPass::clipOutput (buffer, 4);
    EXPECT_EQ (buffer.getSample (0, 0), 0.99f);
    EXPECT_EQ (buffer.getSample (0, 1), -0.99f);
    EXPECT_EQ (buffer.getSample (0, 2), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}

TEST_F (VoiceRenderTest, AnIdleBlockLeavesThePolyPathAloneAndClearsTheNowPlayingRecord)
{
    auto& display = status.voiceDisplay;
    // A leftover record, as if chop 0 had just been playing on track 3; a block without voices
    // must clear it.
    display.nowPlaying.set (3, 0, false, -1, 25.0f, 50.0f);
    render();

    EXPECT_EQ (display.nowPlaying.chopIndex.load(), -1);
    EXPECT_EQ (display.nowPlaying.valid.load(), 0);
    EXPECT_FALSE (parts().block().renderPass.polyLimiterUsed);
    EXPECT_EQ (parts().block().renderPass.splitStepsRun, 0);
}

TEST_F (VoiceRenderTest, PolyGainFollowsThePageAndFadesAHiddenTrackOverAQuarterSecond)
{
    // Track 0's racks have an effect, so its spare rack keeps running after its voice is gone.
    auto rackSettings = session.tracks[0].effectsRack.get();
    rackSettings.FilterEnabled = true;
    session.tracks[0].effectsRack.store (rackSettings);
    session.tracks[0].polyphony.isPolyphonic = true;

    // The gain lost per block: 512 / 12000, about 0.0427. Ten blocks take a hidden track from 1 to
    // about 0.573.
    const auto step = (float) renderBlockSize / (0.25f * 48000.0f);
    struct Row { const char* name; int page; float gainAfterTenBlocks; };
    const Row rows[] = {
        { "the shown track keeps its gain", 1, 1.0f },
        { "the performance page keeps every track's gain", 0, 1.0f },
        { "a hidden track fades", 2, 1.0f - 10.0f * step },
    };

    for (const auto& row : rows)
    {
        // Page 1 shows track 0 and page 2 shows track 1, so only page 2 hides the track that
        // plays.
        session.activePage = row.page;
        noteOn (0, 1, 60, 0);
        render();
        render();
        ASSERT_EQ (occupiedVoices(), 1) << row.name;

        // Frees the slot directly, so the ten blocks below start without a voice and no release
        // adds to their count.
        parts().voice().polyVoices[0].state = PolyVoice::free;   // the voice has ended
        auto& pass = parts().block().renderPass;

        for (int b = 0; b < 10; ++b)
            render();

        EXPECT_NEAR (pass.polyGains[0], row.gainAfterTenBlocks, 1.0e-4f) << row.name;

        if (row.page != 2)
            continue;

        // A new voice on the fading track is heard at once: the gain rises over the declick time.
        noteOn (0, 1, 61, 0);
        render();
        // The declick rise is shorter than a block, so the gain is back at exactly 1 by the
        // block's end.
        EXPECT_EQ (pass.polyGains[0], 1.0f) << row.name;
        parts().voice().polyVoices[0].state = PolyVoice::free;

        // Faded to silence, the spare rack is reset and the gain waits at 1 for the next voice.
        for (int b = 0; b < 30; ++b)
            render();

        EXPECT_EQ (pass.polyGains[0], 1.0f) << row.name;
        EXPECT_FALSE (pass.rackResetRequests[0]) << row.name;
        EXPECT_FALSE (parts().voice().processors.spareRacks[0]->hasReceivedInput) << row.name;
    }
}

// A column is 240 samples. Three blocks of 512 are 1536 samples, or 6 columns with 96 carried
// over; four of 64 are 256, or 1 column with 16 carried. A block of 32768 would fill 136 columns,
// so it publishes 128 and drops the carry. A level of 0.5 is -6.02 dB, and 0.0005 would be -66 dB,
// so it shows the -60 floor.
TEST (RenderPassMeters, CompletedColumnsReachTheRingsInDecibels)
{
    struct Row { const char* name; int blockSize; int blocks; float level, gain; int advance, carry; float levelDb, gainDb; };
    const Row rows[] = {
        { "two 240-sample columns per 512-sample block", 512, 3, 0.5f, 0.25f, 6, 96, -6.0206f, -12.0412f },
        { "short blocks complete a column every fourth block", 64, 4, 1.0f, 1.0f, 1, 16, 0.0f, 0.0f },
        { "values under -60 dB show -60", 512, 1, 0.0005f, 0.0f, 2, 32, -60.0f, -60.0f },
        { "128 columns or more publish 128 and restart", 32768, 1, 0.5f, 0.5f, 128, 0, -6.0206f, -6.0206f },
    };

    for (const auto& row : rows)
    {
        ScopedTemporaryHome home;
        EngineRig rig;
        rig.prepare (48000.0, row.blockSize);
        auto& record = rig.parts().voice().processors.meterRecords[4];
        ASSERT_EQ (record.columnLength, 240) << row.name;
        // Starts at a column boundary, or the expected counts and carries would shift.
        record.carriedSamples = 0;
        // Only the first column gets a level, so the next ring entry must read as empty.
        record.levels[0] = row.level;
        record.gains[0] = row.gain;

        auto& ring = rig.status.compressorMeterRings.tracks[4];
        // Positions are taken relative to the current write index and wrapped at the ring's
        // length, so the ring need not start at 0.
        const auto start = ring.writeIndex.load();
        juce::AudioBuffer<float> out (2, row.blockSize);

        for (int b = 0; b < row.blocks; ++b)
            rig.runBlock (out);

        EXPECT_EQ (ring.writeIndex.load(), (start + row.advance) % CompressorMeterRings::ringLength) << row.name;
        EXPECT_EQ (record.carriedSamples, row.carry) << row.name;
        EXPECT_NEAR (ring.levelDb[(size_t) start].load(), row.levelDb, 1.0e-3f) << row.name;
        EXPECT_NEAR (ring.gainDb[(size_t) start].load(), row.gainDb, 1.0e-3f) << row.name;
        EXPECT_EQ (ring.levelDb[(size_t) (start + 1) % CompressorMeterRings::ringLength].load(), -60.0f) << row.name << ": an empty column";
    }
}
