/*
 * Covers what the engine takes over from the session at the start of an audio block, and what it
 * does to voices, reverb units, the key map and the active track as a result. A typical test runs
 * the entry once to set a known starting point, changes the session or status, runs it again and
 * inspects the engine's parts. Playing voices are written straight into their slots, with no note
 * or audio behind them. The click track tests render whole blocks instead, because their results
 * show up in the drum inputs and the output.
 */
#include "engine/trigger/MidiTriggerInput.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>

namespace
{
class BlockEntryTest : public EngineRigTest
{
protected:
    // The first-run test uses the plain EngineRigTest alias instead, since it has to act before
    // any preparation.
    void SetUp() override { rig.prepare (48000.0, 256); }

    void runEntry() { engine().beginAudioBlock(); }

    // A voice slot as the trigger code leaves it, on a track without audio.
    PolyVoice& occupy (int slot, int track, PolyVoice::State state, bool saved = false)
    {
        // Only the fields set below are overwritten; anything else in the slot, such as gate,
        // keeps its earlier value. The returned reference lets a test set such fields afterwards.
        auto& v = parts().voice().polyVoices[(size_t) slot];
        v.state = state;
        v.track = track;
        v.isSaved = saved;
        v.savedIndex = saved ? 0 : -1;
        v.inputEnded = true;   // nothing for the live parameters to follow
        // The 99 serves as a marker: a release started by the entry would write 480 or 441 here,
        // so an unchanged 99 proves that the ramp was left alone.
        v.releaseLength = v.releaseRemaining = state == PolyVoice::releasing ? 99 : 0;
        return v;
    }
};

using BlockEntryFirstRunTest = EngineRigTest;
}

TEST_F (BlockEntryTest, ANewReverbKindEmptiesTheActiveTracksUnitOfThatKind)
{
    struct Case { int from; int to; bool plainEmptied; bool filteredEmptied; const char* name; };
    // Kind 1 uses the plain unit, kinds 2 and 3 the filtered one. Only the unit of the new kind is
    // emptied: going from 1 to 2 clears the filtered buffer and leaves the plain one full.
    const Case cases[] = {
        { 1, 2, false, true, "to a filtered kind" },
        { 2, 1, true, false, "back to the plain kind" },
        { 2, 3, false, true, "between two filtered kinds" },
        { 2, 2, false, false, "unchanged" },
    };

    auto& record = session.tracks[0].reverb;
    auto& active = parts().voice().tracks[0];

    for (const auto& c : cases)
    {
        record.ReverbType = c.from;
        // Makes the starting kind the engine's current one, so that the second run sees exactly
        // the change named in the case.
        runEntry();

        // Both units are filled with ones after the first run, so silence found later can only
        // come from the second.
        for (auto* wet : { &active.reverb->getWetBuffer(), &active.filteredReverb->getWetBuffer() })
            for (int ch = 0; ch < wet->getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (wet->getWritePointer (ch), 1.0f, wet->getNumSamples());

        record.ReverbType = c.to;
        record.UseReverb = true;
        runEntry();

        const auto& plain = active.reverb->getWetBuffer();
        const auto& filtered = active.filteredReverb->getWetBuffer();
        // Comparing two booleans checks both directions: a unit that should be emptied must be
        // silent, and one that should not must still hold its fill.
        EXPECT_EQ (plain.getMagnitude (0, plain.getNumSamples()) == 0.0f, c.plainEmptied) << c.name;
        EXPECT_EQ (filtered.getMagnitude (0, filtered.getNumSamples()) == 0.0f, c.filteredEmptied) << c.name;
        EXPECT_EQ (parts().voice().settings.activeReverbType, c.to) << c.name;
        EXPECT_TRUE (parts().voice().settings.activeUseReverb) << c.name;
    }
}

TEST_F (BlockEntryTest, TurningATracksPolyphonyOffReleasesItsPlayingVoicesOverTenMilliseconds)
{
    struct Case { double rate; int ramp; };
    // Ten milliseconds are 0.01 * 48000 = 480 samples, or 441 at 44.1 kHz, so a ramp fixed in
    // samples would fail one of the cases.
    const Case cases[] = { { 48000.0, 480 }, { 44100.0, 441 } };

    for (const auto& c : cases)
    {
        rig.prepare (c.rate, 256);
        session.tracks[2].polyphony.isPolyphonic = true;
        runEntry();

        // Three voices separate the conditions: one playing on the track that changes, one already
        // releasing there, and one playing on another track.
        occupy (0, 2, PolyVoice::playing);
        occupy (1, 2, PolyVoice::releasing);
        occupy (2, 3, PolyVoice::playing);

        session.tracks[2].polyphony.isPolyphonic = false;
        runEntry();

        const auto& voices = parts().voice().polyVoices;
        EXPECT_EQ (voices[0].state, PolyVoice::releasing) << c.rate;
        EXPECT_EQ (voices[0].releaseLength, c.ramp) << c.rate;
        EXPECT_EQ (voices[0].releaseOffset, 0) << "from the block start";
        EXPECT_EQ (voices[1].releaseLength, 99) << "a releasing voice keeps its own ramp";
        EXPECT_EQ (voices[2].state, PolyVoice::playing) << "another track's voice plays on";
        EXPECT_FALSE (parts().trigger().keyMap.tracks[2].polyphonic);

        // The slots outlive the case, so they are freed here to keep the next rate from starting
        // with these voices.
        for (auto& v : parts().voice().polyVoices)
            v.state = PolyVoice::free;
    }
}

TEST_F (BlockEntryTest, ModesThatEndHoldingReleaseWhatNoKeyHolds)
{
    session.tracks[4].triggerMode.mode = 2;
    session.performanceForceMidiHold.isEnabled = false;
    session.activePage = 0;
    runEntry();

    // Slots 0 and 2 differ only in gate, and slot 1 only in its track, so each expectation below
    // tests one condition.
    occupy (0, 4, PolyVoice::playing);
    occupy (1, 5, PolyVoice::playing);
    occupy (2, 4, PolyVoice::playing).gate = true;

    session.tracks[4].triggerMode.mode = 1;   // GATE
    runEntry();

    EXPECT_EQ (parts().voice().polyVoices[0].state, PolyVoice::releasing) << "no key holds it";
    EXPECT_EQ (parts().voice().polyVoices[1].state, PolyVoice::playing) << "another track";
    EXPECT_EQ (parts().voice().polyVoices[2].state, PolyVoice::playing) << "already gated";

    occupy (3, 6, PolyVoice::playing, true);
    occupy (4, 6, PolyVoice::playing, false);
    // Track 6 keeps its trigger mode throughout, so a release here comes from force hold alone.
    // Slots 3 and 4 differ only in whether they play a saved chop.
    session.performanceForceMidiHold.isEnabled = true;
    runEntry();

    EXPECT_EQ (parts().voice().polyVoices[3].state, PolyVoice::releasing) << "force hold on: a saved chop no key holds";
    EXPECT_EQ (parts().voice().polyVoices[4].state, PolyVoice::playing) << "force hold concerns saved chops only";
}

TEST_F (BlockEntryTest, PerformancePolyphonyReachesTheMidiKeyMap)
{
    // The saved chops are read out, changed and stored back as a whole; changing the local value
    // alone would not reach the session.
    auto saved = session.tracks[0].savedChops.get();
    saved.count = 4;
    session.tracks[0].savedChops.store (saved);
    session.performancePolyphony.isPolyphonic = true;
    runEntry();

    EXPECT_TRUE (parts().trigger().keyMap.performancePolyphony);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, 1.0f), 0);
    // Emptied so that the count of 1 below can only come from the note just added.
    parts().trigger().triggers.noteOns.clear();
    {
        // The inner scope keeps the mark alive for the MIDI handling and ends it before the
        // checks.
        const auto mark = engine().markAudioThread();
        engine().midiInput (session.midiMapping.take()).handleBlock (midi);
    }

    ASSERT_EQ (parts().trigger().triggers.noteOns.count, 1) << "a track page note takes a poly voice";
    // Note 61 stands for the chop with index 1 on track 0, which exists because the count was set
    // to 4.
    EXPECT_EQ (parts().trigger().triggers.noteOns.entries[0].code, TriggerCodes::savedChop (0, 1));
}

TEST_F (BlockEntryTest, ANewChannelCountOfTheActiveTrackStopsTheTrackVoice)
{
    auto& track = parts().voice().tracks[0];
    // Gives the active track mono audio, so the entry finds a channel count other than the one it
    // was prepared with.
    track.recordedBuffer.setSize (1, 4800);
    track.recordedPosition = 4800;
    parts().voice().trackVoice.voicePlaying = true;
    parts().voice().trackVoice.tailPending = true;

    runEntry();

    EXPECT_EQ (track.stretcherChannels, 1);
    EXPECT_EQ (track.timeStretcher->channels, 1) << "prepared again for the mono audio";
    EXPECT_EQ (parts().block().recordedChannelCount.load(), 1);
    EXPECT_FALSE (parts().voice().trackVoice.voicePlaying);
    EXPECT_FALSE (parts().voice().trackVoice.tailPending);

    // Sets the flag again by hand: with the count still at 1, the entry must not stop the voice a
    // second time.
    parts().voice().trackVoice.voicePlaying = true;
    runEntry();
    EXPECT_TRUE (parts().voice().trackVoice.voicePlaying) << "an unchanged count leaves the voice alone";
}

TEST_F (BlockEntryTest, TheShownPageIsFollowedOnceTheStopReachedTheEngine)
{
    // The running state has to be taken over by one entry first, so that the stop below arrives as
    // a change.
    status.playbackStopped = false;
    runEntry();

    status.playbackStopped = true;
    session.activePage = 4;
    // This entry still decides by the state copied in the block before, so the page change waits
    // one more block.
    runEntry();
    EXPECT_EQ (parts().voice().activeTrack, 0) << "the block that copies the stop still plays the old track";

    runEntry();
    // Track pages count from 1 and tracks from 0, so page 4 selects track 3.
    EXPECT_EQ (parts().voice().activeTrack, 3);

    session.activePage = 0;
    runEntry();
    EXPECT_EQ (parts().voice().activeTrack, 3) << "the performance page never switches";

    session.activePage = 12;
    runEntry();
    // Page 12 would give index 11 by the same rule, but the result is held at 8.
    EXPECT_EQ (parts().voice().activeTrack, 8);
}

// A restored import can finish before the host first prepares: the first run sizes only the
// tracks that hold no audio.
TEST_F (BlockEntryFirstRunTest, AudioInstalledBeforeTheFirstPreparationIsKept)
{
    // Confirms that nothing has been prepared yet; otherwise the prepare below would not be the
    // first run.
    ASSERT_TRUE (parts().block().dspConstructionPending);

    juce::AudioBuffer<float> audio (2, 1000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.001f * (float) i);

    parts().voice().tracks[3].recordedBuffer.makeCopyOf (audio);
    parts().voice().tracks[3].recordedPosition = audio.getNumSamples();

    rig.prepare (48000.0, 256);

    EXPECT_EQ (parts().voice().tracks[3].recordedBuffer.getNumSamples(), 1000);
    // The last sample is compared exactly, which shows that the audio was kept as it was and not
    // resized or converted.
    EXPECT_EQ (parts().voice().tracks[3].recordedBuffer.getSample (1, 999), 0.001f * 999.0f);
    // 480000 samples are ten seconds at 48 kHz.
    EXPECT_EQ (parts().voice().tracks[4].recordedBuffer.getNumSamples(), 480000) << "an empty track gets its first-run length";
}

TEST_F (BlockEntryTest, TheClickTrackRunsWhenEnabledAndFollowsASyncedHostsTransport)
{
    struct Case { const char* name; bool enabled; bool sync; bool transport; bool playing; bool runs; bool synced; };
    const Case cases[] = {
        { "disabled", false, false, true, true, false, false },
        { "enabled, the host ignored", true, false, true, false, true, false },
        { "synced to a host without transport", true, true, false, false, true, false },
        { "synced to a playing host", true, true, true, true, true, true },
        { "synced to a stopped host", true, true, true, false, false, true },
    };

    auto& drums = parts().block().renderPass.drums;

    for (const auto& c : cases)
    {
        // A block with the click track off separates the cases, so none of them inherits a running
        // track from the one before.
        session.clickTrack.enabled = false;
        rig.runBlock (2, 256);

        storeDrumMachine (session.drumMachine, false, [&] (Model::DrumMachine& m) { m.syncToDaw = c.sync; });
        session.clickTrack.enabled = c.enabled;
        parts().trigger().hostTransport = { c.transport, c.playing, 120.0, c.transport, 0.0 };
        rig.runBlock (2, 256);

        EXPECT_EQ (drums.inputs.running, c.runs) << c.name;
        // Synced needs both the setting and a host transport. A stopped host therefore still
        // counts as synced, and that is what keeps the track from running.
        EXPECT_EQ (drums.inputs.syncedToHost, c.synced) << c.name;
        // A running track reports step 0, as it has only just started from the beginning; a track
        // that does not run reports -1.
        EXPECT_EQ (status.drumStep.load(), c.runs ? 0 : -1) << c.name;
    }
}

TEST_F (BlockEntryTest, TheMetronomeClicksOnEveryBeatOfTheOutput)
{
    storeDrumMachine (session.drumMachine, true, [] (Model::DrumMachine& m) { m.activeIndex = 0; });
    session.clickTrack.enabled = true;
    session.clickTrack.volume = 0.5f;
    std::vector<int> onsets;
    // Starts at the threshold, so a click right at the beginning counts without any silence before
    // it.
    int quiet = 1000;

    // 375 blocks of 256 samples are 96000 samples, so the beat due at 96000 falls just outside.
    for (int block = 0; block < 375; ++block)   // two seconds
    {
        const auto out = rig.runBlock (2, 256);

        for (int i = 0; i < 256; ++i)
        {
            // A click's sine can pass through zero, so a sound counts as a new onset only after
            // 1000 silent samples in a row, about 21 ms.
            if (out.getSample (0, i) != 0.0f && quiet >= 1000)
                onsets.push_back (block * 256 + i);

            quiet = out.getSample (0, i) == 0.0f ? quiet + 1 : 0;
        }
    }

    // The click's first sample is 0 (its sine starts at phase 0), so each onset is one sample on.
    const std::vector<int> beats { 1, 24001, 48001, 72001 };
    // Beats lie 24000 samples apart, half a second at 48 kHz or 120 beats per minute. Exact
    // positions also show that the spacing does not slip at block edges, as 24000 is not a
    // multiple of 256.
    EXPECT_EQ (onsets, beats);
}
