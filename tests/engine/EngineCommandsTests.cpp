/*
 * Checks how commands and posted requests change the engine, with the audio thread stepped by
 * hand. A test sets up tracks, posts a record or calls a command, then either runs the pending
 * tasks alone, which leaves the triggers readable, or runs a whole block entry, which also uses
 * them up. Acceptance and effect are thus checked apart: commands answer at once, while most of
 * their work waits for the audio thread. Session, status and engine parts are shared by all rows
 * of a test, so a row that leaves a flag, voice or trigger behind has to put it back before the
 * next one.
 */
#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// The members are public because rows hold lambdas that take an EngineCommandsTest&. Each test is
// a derived class, and a derived class may not reach protected members through a reference to its
// base.
class EngineCommandsTest : public EngineRigTest
{
public:
    EngineCommandsTest()
    {
        // Expected values below depend on these two numbers, such as the 480-sample release and
        // the number of blocks a key may wait.
        rig.prepare (48000.0, 256);
    }

    JobFlags& jobs() { return status.jobs; }

    // The tasks alone, without consuming the triggers they leave.
    void runTasks() { onAudioThread ([this] { parts().runPendingTasks(); }); }

    // A whole block entry: tasks, held jobs, mirrors, triggers.
    void block() { onAudioThread ([this] { engine().beginAudioBlock(); }); }

    // Differs by track, channel and position, so a copy from the wrong place shows up. Track 1,
    // channel 1, index 998 gives 0.1 + 0.01 + 0.00001. The pattern repeats every 997 samples.
    static float sampleValue (int track, int channel, int index)
    {
        return (float) track * 0.1f + (float) channel * 0.01f + (float) (index % 997) * 1.0e-5f;
    }

    // Installs audio as an import does, so that readers share it.
    void giveAudio (int track, int channels, int samples, int originalSamples = 0)
    {
        juce::AudioBuffer<float> playable (channels, samples);
        // Without originalSamples this buffer has no channels and no samples, which stands for a
        // track with no separate original.
        juce::AudioBuffer<float> source (originalSamples > 0 ? channels : 0, originalSamples);

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < samples; ++i)
                playable.setSample (ch, i, sampleValue (track, ch, i));

            // The negated values tell the original from the playable audio when a test compares
            // them.
            for (int i = 0; i < originalSamples; ++i)
                source.setSample (ch, i, -sampleValue (track, ch, i));
        }

        parts().voice().sharedAudio.sweep();   // spare shared buffers for the install
        onAudioThread ([&] { parts().jobs().audioSwaps.installTrackAudio (track, playable, source); });

        // Set by hand to match the installed audio: the whole buffer counts as recorded, at the
        // rate the rig runs at.
        auto& state = parts().voice().tracks[(size_t) track];
        state.recordedPosition = samples;
        state.audioSampleRate = 48000.0f;
        state.audioBitDepth = 24;
    }

    // Compares bits rather than values. The sizes are checked first because memcmp reads a's
    // sample count from both buffers. Two buffers without channels count as equal.
    static bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    // Queues empty tasks until one is refused. The ring stays full until the tasks are run, so the
    // caller has to drain it.
    void fillTaskRing()
    {
        while (engine().queueTask ([] (RealtimeManager&) {})) {}
    }

    // Track 0 plays polyphonically, chopped at 0, 25, 50 and 75 %.
    void givePolyphonicTrackOfFourChops()
    {
        giveAudio (0, 2, 48000);
        session.tracks[0].polyphony.isPolyphonic = true;
        status.playbackStopped = true;
        block();

        // Written after the block, so nothing the block entry does to the tables can replace these
        // points.
        auto& tables = parts().voice().tracks[0].tables;
        tables.activePointCount = 4;

        for (int i = 0; i < 4; ++i)
            tables.activePoints[(size_t) i] = 25.0 * i;
    }

    // A request as a view or a command posts it.
    void post (const EngineRequest& request) { engine().getRequests().post (request); }

    // The track that the refusal test copies from. One row points it at a track without audio, and
    // it must go back to 1 afterwards.
    int duplicateSource = 1;
};
}

//==============================================================================
TEST_F (EngineCommandsTest, TriggerCodesFollowTheLayout)
{
    // The low byte holds the index, the next four bits the track, 0x1000 marks a saved chop and
    // the frame index starts at bit 13. Frame 5 on track 1 is 0xa000 + 0x100 + 0xfd = 0xa1fd.
    // Values too large are cut to their field: chop 300 becomes 44 and frame 130 becomes 2. Track
    // 12 fits its four bits, and is limited to 8 only when the code is read.
    struct Row { const char* name; TriggerCode code; TriggerCode expected; int track; int index; int frame; bool saved; };

    const Row rows[] = {
        { "chop",                    PlaybackCommands::chopCode (3, 5),         0x305u,  3,   5, 0, false },
        { "chop index keeps a byte", PlaybackCommands::chopCode (2, 300),       0x22cu,  2,  44, 0, false },
        { "chop on track 8",         PlaybackCommands::chopCode (8, 251),       0x8fbu,  8, 251, 0, false },
        { "track 12 reads as 8",     PlaybackCommands::chopCode (12, 1),        0xc01u,  8,   1, 0, false },
        { "saved chop",              PlaybackCommands::savedChopCode (4, 7),    0x1407u, 4,   7, 0, true },
        { "frame span",              PlaybackCommands::frameSpanCode (1, 5),    0xa1fdu, 1,  TriggerSupport::frameSpan, 5, false },
        { "frame index keeps 7 bits", PlaybackCommands::frameSpanCode (0, 130), 0x40fdu, 0,  TriggerSupport::frameSpan, 2, false },
        { "gap span",                PlaybackCommands::gapSpanCode (6),         0x6fcu,  6,  TriggerSupport::gapSpan, 0, false },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.code, row.expected) << row.name;

        // The trigger consumer reads back what the command meant.
        const auto decoded = ChopTriggering::decode (row.code);
        EXPECT_EQ (decoded.track, row.track) << row.name;
        EXPECT_EQ (decoded.saved, row.saved) << row.name;
        EXPECT_EQ (decoded.index, row.index) << row.name;
        EXPECT_EQ (decoded.frameIndex, row.frame) << row.name;
        EXPECT_EQ (PlaybackCommands::codeTrack (row.code), row.track) << row.name;
    }

    // The low bytes 0xfc to 0xfe stand for spans and read as negative numbers: 0xfc - 256 is -4.
    // Their neighbours 0xfb and 0xff are ordinary indices, and the saved bit does not affect the
    // result.
    struct IndexRow { TriggerCode code; int expected; };
    const IndexRow indexRows[] = { { 0xfcu, -4 }, { 0xfdu, -3 }, { 0xfeu, -2 }, { 0xfbu, 251 }, { 0xffu, 255 }, { 0x1000u, 0 } };

    for (const auto& row : indexRows)
        EXPECT_EQ (PlaybackCommands::codeIndex (row.code), row.expected) << std::hex << row.code;
}

TEST_F (EngineCommandsTest, SeekTargetsRoundHalfAwayAndClamp)
{
    // 50 % of 3 samples is 1.5 and goes up to 2, while 33 % of 10 is 3.3 and goes down to 3. The
    // target may equal the length, one past the last sample. Any percentage that is not finite
    // gives 0, plus infinity included.
    struct Row { const char* name; float percent; int length; int expected; };

    const Row rows[] = {
        { "not a number",      std::numeric_limits<float>::quiet_NaN(), 1000, 0 },
        { "infinity",          std::numeric_limits<float>::infinity(),  1000, 0 },
        { "minus infinity",    -std::numeric_limits<float>::infinity(), 1000, 0 },
        { "past the end",      150.0f, 1000, 1000 },
        { "below the start",   -5.0f,  1000, 0 },
        { "half of 3 samples", 50.0f,  3,    2 },
        { "all of 3 samples",  100.0f, 3,    3 },
        { "a quarter of 2",    25.0f,  2,    1 },
        { "just below half",   33.0f,  10,   3 },
        { "empty track",       50.0f,  0,    0 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (PlaybackCommands::seekTarget (row.percent, row.length), row.expected) << row.name;
}

// A stem click on stems that separate or are there already marks them as the producer's on the
// audio thread, which owns the flag, and starts no separation.
TEST_F (EngineCommandsTest, StemsChosenAreMarkedAskedForOnTheAudioThread)
{
    giveAudio (2, 2, 1000);
    block();
    // Set by hand, so the stems count as finished although no separation ever ran.
    jobs().stemSeparationStatus[2] = JobFlags::stemsDone;
    EXPECT_FALSE (jobs().stemsRequested[2].load());

    post ({ EngineRequest::Kind::markStemsAsked, 2 });
    runTasks();
    EXPECT_TRUE (jobs().stemsRequested[2].load());
    EXPECT_EQ (jobs().stemSeparationStatus[2].load(), JobFlags::stemsDone) << "no separation started";
}

TEST_F (EngineCommandsTest, AnIdleSeekMovesThePlayheadAndAPlayingOneWaitsForTheVoice)
{
    giveAudio (0, 2, 1000);
    auto& state = parts().voice().tracks[0];
    auto& voice = parts().voice().trackVoice;
    block();

    // After kind and track come the index and the force flag, both unused by a seek, and then the
    // percentage. 25 % of 1000 samples is 250.
    post ({ EngineRequest::Kind::seek, 0, 0, false, 25.0 });
    runTasks();
    EXPECT_EQ (state.playhead.load(), 250);
    EXPECT_FALSE (voice.seekPending.load());
    EXPECT_FLOAT_EQ (parts().block().waveformPositions[0].playhead.load(), 0.25f);

    // With the voice marked as playing, the seek may not move the playhead itself. It leaves a
    // target and a pending flag for the voice, and the playhead stays at 250.
    voice.voicePlaying = true;
    post ({ EngineRequest::Kind::seek, 0, 0, false, 150.0 });
    runTasks();
    EXPECT_EQ (state.playhead.load(), 250);
    EXPECT_TRUE (voice.seekPending.load());
    EXPECT_EQ (voice.seekTarget.load(), 1000);
    // No voice is really playing, so the marks set for this case are taken back.
    voice.voicePlaying = false;
    voice.seekPending = false;
}

TEST_F (EngineCommandsTest, KeysFollowTheTrackPageAndThePerformanceBank)
{
    // A chop has a key only while its own track is shown, where page 1 means track 0. Keys start
    // at 60 and the saved chops come first, so chop 2 after three saved ones gets 60 + 3 + 2 = 65.
    // Key 127 is the last, which leaves room for 68 on a page.
    struct ChopRow { const char* name; int chop; int track; int page; int savedCount; int expected; };

    const ChopRow chopRows[] = {
        { "first chop, no saved chops", 0,  0, 1,  0,  60 },
        { "chops follow saved chops",   2,  0, 1,  3,  65 },
        { "page shows another track",   0,  1, 1,  0,  -1 },
        { "performance page",           0,  0, 0,  0,  -1 },
        { "last key",                   67, 0, 1,  0,  127 },
        { "past the last key",          68, 0, 1,  0,  -1 },
        { "no chop",                    -1, 0, 1,  0,  -1 },
        { "pages above 9 show track 8", 5,  8, 12, 0,  65 },
    };

    for (const auto& row : chopRows)
        EXPECT_EQ (PlaybackCommands::chopKey (row.chop, row.track, row.page, row.savedCount), row.expected) << row.name;

    // On a track page the key is 60 + index. On performance page 0 the saved chops of the tracks
    // below come first and each bank spans 64 positions: 70 + 2 = 72 is position 8 of the second
    // bank, hence key 68. In the first bank position 70 is out of reach and gives -1.
    struct SavedRow { const char* name; int index; int track; int page; int bank; int below; int expected; };

    const SavedRow savedRows[] = {
        { "track page",                3,  2, 3, 0, 0,  63 },
        { "track page, last key",      67, 2, 3, 0, 0,  127 },
        { "track page, past 68",       68, 2, 3, 0, 0,  -1 },
        { "track page of another",     3,  2, 4, 0, 0,  -1 },
        { "performance, after others", 2,  1, 0, 0, 5,  67 },
        { "performance, second bank",  2,  1, 0, 1, 70, 68 },
        { "performance, outside bank", 70, 0, 0, 0, 0,  -1 },
        { "a span byte has no key",    -2, 0, 1, 0, 0,  -1 },
    };

    for (const auto& row : savedRows)
        EXPECT_EQ (PlaybackCommands::savedChopKey (row.index, row.track, row.page, row.bank, row.below), row.expected) << row.name;
}

TEST_F (EngineCommandsTest, TriggersCarryTheirKeyIntoThePendingSlot)
{
    parts().voice().tracks[0].tables.savedChopCount = 2;
    session.activePage = 1;
    block();
    // Set again so that the count is 2 whatever the block entry made of it. The expected keys
    // depend on it: chop 3 comes to 60 + 2 + 3 = 65.
    parts().voice().tracks[0].tables.savedChopCount = 2;

    post ({ EngineRequest::Kind::triggerChop, 0, 3 });
    runTasks();
    EXPECT_EQ (parts().trigger().triggers.pending.code.load(), PlaybackCommands::chopCode (0, 3));
    EXPECT_EQ (parts().trigger().triggers.pending.key, 65);

    // A later trigger before the same block replaces the pending one.
    post ({ EngineRequest::Kind::triggerChop, 1, 0 });
    post ({ EngineRequest::Kind::triggerSavedChop, 0, 1 });
    // The pending slot holds a single trigger, so the saved chop posted last wins, with key 60 +
    // 1. The list of note-ons stays empty because these tracks do not overlap their voices.
    runTasks();
    EXPECT_EQ (parts().trigger().triggers.pending.code.load(), PlaybackCommands::savedChopCode (0, 1));
    EXPECT_EQ (parts().trigger().triggers.pending.key, 61);
    EXPECT_EQ (parts().trigger().triggers.noteOns.count, 0);

    // The range is clamped to 0 to 100 when the request is served. The code is track 3 with the
    // gap span byte, 0x300 + 0xfc, and a span has no key.
    post ({ EngineRequest::Kind::triggerGapSpan, 3, 0, false, -10.0, 150.0 });
    runTasks();
    EXPECT_EQ (parts().trigger().triggers.pending.code.load(), 0x3fcu);
    EXPECT_EQ (parts().trigger().triggers.pending.key, -1);
    EXPECT_EQ (status.lastClickedGapSpan[3].startPercent.load(), 0.0);
    EXPECT_EQ (status.lastClickedGapSpan[3].endPercent.load(), 100.0);
    // Taken back by hand, because running the tasks alone does not use up the trigger.
    parts().trigger().triggers.pending.code = TriggerCodes::none;
}

// Views and commands post plain records. Nothing is served on posting; the next block entry serves
// them in posting order (here: the chops its overlapping voices play).
TEST_F (EngineCommandsTest, RequestsAreServedAtTheNextBlockEntryInPostingOrder)
{
    givePolyphonicTrackOfFourChops();

    using Kind = EngineRequest::Kind;
    // The indices are deliberately out of order, so a result sorted by chop could not pass for
    // posting order.
    const std::function<bool()> posts[] = {
        [this] { return engine().getRequests().post ({ Kind::triggerChop, 0, 3 }); },
        [this] { return engine().getRequests().post ({ Kind::triggerChop, 0, 1 }); },
        [this] { return engine().getRequests().post ({ Kind::triggerChop, 0, 0 }); },
        [this] { return engine().getRequests().post ({ Kind::triggerChop, 0, 2 }); },
    };

    for (const auto& post : posts)
        ASSERT_TRUE (post());

    EXPECT_EQ (parts().trigger().triggers.noteOns.count, 0) << "nothing is served on posting";

    block();

    std::vector<const PolyVoice*> started;

    for (const auto& v : parts().voice().polyVoices)
        if (v.isOccupied())
            started.push_back (&v);

    // The place of a voice in the array does not tell when it started, but its serial number does.
    std::sort (started.begin(), started.end(), [] (auto* a, auto* b) { return a->serial < b->serial; });
    std::vector<int> chops;

    for (const auto* v : started)
        chops.push_back (v->chopIndex);

    EXPECT_EQ (chops, (std::vector<int> { 3, 1, 0, 2 }));

    // Frees the voices by hand, so none is left playing when the test ends.
    for (auto& v : parts().voice().polyVoices)
        v.state = PolyVoice::free;
}

// A full request queue refuses at once: the record is dropped and the post says so; the named
// commands drop theirs the same way. Each gap span stores its range when served, so the last range
// stored tells which got in.
TEST_F (EngineCommandsTest, AFullRequestQueueDropsAndSaysSo)
{
    using Kind = EngineRequest::Kind;
    // Each record carries its own end percentage. Steps of 0.25 are exact in floating point, so
    // the stored value can be compared for equality. The ends stay below the clamp at 100 as long
    // as the capacity is at most 361.
    const auto gapSpan = [] (double end) { return EngineRequest { Kind::triggerGapSpan, 3, 0, false, 0.0, end }; };
    const auto lastServed = 10.0 + 0.25 * (EngineRequests::capacity - 1);

    for (size_t i = 0; i < EngineRequests::capacity; ++i)
        ASSERT_TRUE (engine().getRequests().post (gapSpan (10.0 + 0.25 * (double) i))) << i;

    // If this record had got in, it would be served last and leave 99 as the stored end.
    EXPECT_FALSE (engine().getRequests().post (gapSpan (99.0)));

    block();
    EXPECT_EQ (status.lastClickedGapSpan[3].endPercent.load(), lastServed);

    EXPECT_TRUE (engine().getRequests().post (gapSpan (50.0))) << "room again once served";
    block();
    EXPECT_EQ (status.lastClickedGapSpan[3].endPercent.load(), 50.0);
    parts().trigger().triggers.pending.code = TriggerCodes::none;
}

// Keys asked of a track that cannot play them yet (here: a restore brings a track's audio back, so
// every key waits) start once it can; a key released meanwhile is released as it begins, and a stop
// or a wait past the limit drops them.
TEST_F (EngineCommandsTest, KeysWaitForTheirTrackAndStartOnceItCanPlay)
{
    givePolyphonicTrackOfFourChops();

    // One block lasts 256 / 48000 seconds. Rounding up gives the blocks needed to reach the limit,
    // and the row that waits too long adds one more.
    const auto limitBlocks = (int) std::ceil (ChopTriggering::maxWaitSeconds * 48000.0 / 256.0);

    auto& inputs = parts().trigger().triggers;
    struct Row { const char* name; std::function<void()> meanwhile; int blocksWaiting; bool starts, releasedAsItStarts; };
    // A row says what happens while the key waits, for how many blocks it waits, whether it then
    // starts, and whether its release takes effect as it does.
    const Row rows[] = {
        { "held until the audio is in", [] {}, 3, true, false },
        { "released while it waits", [&inputs] { inputs.noteOffs.append ({ 60, 0 }); }, 3, true, true },
        { "a stop meanwhile", [this] { status.trackVoiceStatus.stopRequest = true; }, 3, false, false },
        { "waiting longer than it may", [] {}, limitBlocks + 1, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The audio being restored belongs to track 4, while the key is for track 0: one pending
        // restore holds back the keys of other tracks too.
        jobs().reimportsPending[4] = 1;
        const auto starts = status.voiceDisplay.triggerCounter.load();
        inputs.noteOns.append ({ TriggerCodes::chop (0, 1), 60, 1.0f, 0 });
        block();
        EXPECT_EQ (status.voiceDisplay.triggerCounter.load(), starts) << "the key waits";
        EXPECT_EQ (parts().trigger().triggering.countWaitingStarts(), 1);

        row.meanwhile();

        // Starts at 1 because the block that took the key in was already the first one of the
        // wait.
        for (int b = 1; b < row.blocksWaiting; ++b)
            block();

        // Ending the restore is what lets waiting keys go, so the start is expected in the very
        // next block.
        jobs().reimportEnded (4);
        block();
        EXPECT_EQ (status.voiceDisplay.triggerCounter.load() - starts, row.starts ? 1 : 0);
        EXPECT_EQ (parts().trigger().triggering.countWaitingStarts(), 0);

        if (row.starts)
        {
            // The release that came early was kept with its key: the voice has started, but the
            // key no longer counts as held.
            EXPECT_EQ (parts().trigger().triggering.keyRecords[60].active, ! row.releasedAsItStarts);
        }

        // Ends what this row started, so the next row begins with no key or voice left over.
        parts().trigger().triggering.killAllChopPlayback();
        block();
    }
}

TEST_F (EngineCommandsTest, TheThirtyThirdOverlappingTriggerIsDropped)
{
    session.tracks[0].polyphony.isPolyphonic = true;

    // Posted without looking at the result, so the request queue must have room for all 33. The
    // limit under test is that of the note-on list.
    for (int i = 0; i < 33; ++i)
        post ({ EngineRequest::Kind::triggerChop, 0, i });

    runTasks();
    // The first 32 are kept in posting order and the last is dropped. It does not fall back to the
    // pending slot either.
    ASSERT_EQ (parts().trigger().triggers.noteOns.count, 32);
    EXPECT_EQ (parts().trigger().triggers.noteOns.entries[0].code, PlaybackCommands::chopCode (0, 0));
    EXPECT_EQ (parts().trigger().triggers.noteOns.entries[31].code, PlaybackCommands::chopCode (0, 31));
    EXPECT_EQ (parts().trigger().triggers.pending.code.load(), TriggerCodes::none);

    // Explore keeps a saved chop in the pending slot even on an overlapping track.
    status.explore.active = true;
    post ({ EngineRequest::Kind::triggerSavedChop, 0, 2 });
    runTasks();
    EXPECT_EQ (parts().trigger().triggers.pending.code.load(), PlaybackCommands::savedChopCode (0, 2));
    // Explore mode and both trigger stores are cleared, since the tasks were run without a block
    // entry to use the triggers up.
    status.explore.active = false;
    parts().trigger().triggers.pending.code = TriggerCodes::none;
    parts().trigger().triggers.noteOns.clear();
}

TEST_F (EngineCommandsTest, ReleasesFindTheirKeys)
{
    session.activePage = 2;
    block();
    // The counts differ so that a key built from the wrong track shows up in the rows below.
    parts().voice().tracks[0].tables.savedChopCount = 3;
    parts().voice().tracks[1].tables.savedChopCount = 2;
    auto& offs = parts().trigger().triggers.noteOffs;

    struct Row { const char* name; int page; int bank; std::function<void()> post; int expectedKey; };

    // A chop release counts from the shown track: page 2 shows track 1 with two saved chops, so
    // chop 3 is 60 + 2 + 3 = 65 although the request names track 0. On the performance page, saved
    // chop 1 of track 1 comes after the three of track 0, which gives 64. That is position 4, so
    // the second bank does not hold it.
    const Row rows[] = {
        { "chop on the shown track",            2, 0, [this] { post ({ EngineRequest::Kind::releaseChop, 0, 3 }); },          65 },
        { "chop on the performance page",       0, 0, [this] { post ({ EngineRequest::Kind::releaseChop, 0, 3 }); },          -1 },
        { "saved chop on its track page",       2, 0, [this] { post ({ EngineRequest::Kind::releaseSavedChop, 1, 4 }); },  64 },
        { "saved chop of another track",        2, 0, [this] { post ({ EngineRequest::Kind::releaseSavedChop, 0, 4 }); },  -1 },
        { "saved chop on the performance page", 0, 0, [this] { post ({ EngineRequest::Kind::releaseSavedChop, 1, 1 }); },  64 },
        { "saved chop outside the bank",        0, 1, [this] { post ({ EngineRequest::Kind::releaseSavedChop, 1, 1 }); },  -1 },
    };

    for (const auto& row : rows)
    {
        offs.clear();
        // Changes the audio thread's own key map directly, so a row needs no block entry to take
        // effect.
        parts().trigger().keyMap.page = row.page;
        parts().trigger().keyMap.keyBank = row.bank;
        row.post();
        runTasks();

        // A release that finds no key adds nothing, rather than an entry with key -1.
        if (row.expectedKey < 0)
        {
            EXPECT_EQ (offs.count, 0) << row.name;
        }
        else
        {
            ASSERT_EQ (offs.count, 1) << row.name;
            EXPECT_EQ (offs.entries[0].key, row.expectedKey) << row.name;
        }
    }

    // Span releases in one block combine their force flags.
    post ({ EngineRequest::Kind::releaseFrameSpan, 0, 0, false });
    // The forced release sits between two plain ones, so neither the first nor the last alone
    // would give the expected flag.
    post ({ EngineRequest::Kind::releaseFrameSpan, 0, 0, true });
    post ({ EngineRequest::Kind::releaseFrameSpan, 0, 0, false });
    runTasks();
    EXPECT_TRUE (parts().trigger().triggers.releases.frameSpan);
    EXPECT_TRUE (parts().trigger().triggers.releases.frameSpanForce);
    parts().trigger().keyMap.keyBank = 0;
}

TEST_F (EngineCommandsTest, KillingASavedChopReleasesOnlyItsPlayingVoices)
{
    auto& voices = parts().voice().polyVoices;
    // Remaining and full release length are set to the same number, as if the fade had just begun.
    auto setVoice = [&] (int slot, PolyVoice::State state, int track, int saved, int releaseLength)
    {
        auto& v = voices[(size_t) slot];
        v.state = state;
        v.track = track;
        v.isSaved = true;
        v.savedIndex = saved;
        v.releaseLength = v.releaseRemaining = releaseLength;
    };

    // Slot 0 is the one the kill is meant for. Slot 1 matches but is fading already, slot 2 plays
    // another saved chop and slot 3 the same index on another track.
    setVoice (0, PolyVoice::playing, 2, 3, 0);
    setVoice (1, PolyVoice::releasing, 2, 3, 77);
    setVoice (2, PolyVoice::playing, 2, 4, 0);
    setVoice (3, PolyVoice::playing, 1, 3, 0);

    post ({ EngineRequest::Kind::killSavedChop, 2, 3 });
    runTasks();

    EXPECT_EQ (voices[0].state, PolyVoice::releasing);
    // 480 samples are 10 ms at the prepared rate.
    EXPECT_EQ (voices[0].releaseLength, 480);
    // A voice that is already fading keeps its own length; restarting the fade would make it sound
    // longer.
    EXPECT_EQ (voices[1].releaseLength, 77);
    EXPECT_EQ (voices[1].releaseRemaining, 77);
    EXPECT_EQ (voices[2].state, PolyVoice::playing);
    EXPECT_EQ (voices[3].state, PolyVoice::playing);

    for (auto& v : voices)
        v.state = PolyVoice::free;
}

//==============================================================================
TEST_F (EngineCommandsTest, RefusalsNeverCallOnAccepted)
{
    giveAudio (1, 2, 1000, 800);
    block();

    enum Command { duplicate, deleteTrack, clearAll };

    struct Row
    {
        const char* name;
        std::function<void (EngineCommandsTest&)> makeBusy;
        std::vector<Command> commands;
    };

    const std::vector<Command> all { duplicate, deleteTrack, clearAll };

    // Every job flag blocks all three commands, and so does a full task ring. A source without
    // audio matters to the duplicate alone, since the other two do not read a source.
    const std::vector<Row> rows {
        { "import running",      [] (EngineCommandsTest& t) { t.jobs().importRunning = true; },          all },
        { "import track set",    [] (EngineCommandsTest& t) { t.jobs().importTrack = 3; },               all },
        { "reverse running",     [] (EngineCommandsTest& t) { t.jobs().reverseRunning = true; },         all },
        { "resample running",    [] (EngineCommandsTest& t) { t.jobs().resampleRunning = true; },        all },
        { "chop analysis",       [] (EngineCommandsTest& t) { t.jobs().chopAnalysisRunning = true; },    all },
        { "duplicate running",   [] (EngineCommandsTest& t) { t.jobs().trackDuplicateRunning = true; },  all },
        { "clear running",       [] (EngineCommandsTest& t) { t.jobs().trackClearRunning = true; },      all },
        { "task ring full",      [] (EngineCommandsTest& t) { t.fillTaskRing(); },                        all },
        { "source without audio", [] (EngineCommandsTest& t) { t.duplicateSource = 7; },                 { duplicate } },
    };

    for (const auto& row : rows)
    {
        for (const auto command : row.commands)
        {
            // Made busy before the flags are read, because some rows set these very flags. A
            // refusal must leave them as it found them, not clear them.
            row.makeBusy (*this);
            const auto duplicateFlag = jobs().trackDuplicateRunning.load();
            const auto clearFlag = jobs().trackClearRunning.load();
            const auto pending = parts().voice().taskScheduler.getNumPending();
            // An accepted delete empties this path at once, so its survival shows that the refusal
            // came before any change.
            session.stemCacheTable[1].folderPath = "kept";
            int accepted = 0;
            auto onAccepted = [&accepted] { ++accepted; };

            // Starts as true so that only an actual refusal turns it to false.
            bool result = true;

            switch (command)
            {
                case duplicate:   result = engine().duplicateTrackAudio (duplicateSource, 4, onAccepted); break;
                case deleteTrack: result = engine().deleteTrackAudio (1, onAccepted); break;
                case clearAll:    result = engine().clearAllTrackAudio (onAccepted); break;
            }

            EXPECT_FALSE (result) << row.name << ", command " << (int) command;
            EXPECT_EQ (accepted, 0) << row.name << ", command " << (int) command;
            EXPECT_EQ (jobs().trackDuplicateRunning.load(), duplicateFlag) << row.name;
            EXPECT_EQ (jobs().trackClearRunning.load(), clearFlag) << row.name;
            EXPECT_EQ (parts().voice().taskScheduler.getNumPending(), pending) << row.name;
            EXPECT_EQ (session.stemCacheTable[1].folderPath, "kept") << row.name;
            EXPECT_EQ (parts().voice().tracks[4].stagedDuplicateRecorded.getNumSamples(), 0) << row.name;

            // Back to idle for the next row.
            jobs().importRunning = false;
            jobs().importTrack = -1;
            jobs().reverseRunning = false;
            jobs().resampleRunning = false;
            jobs().chopAnalysisRunning = false;
            jobs().trackDuplicateRunning = false;
            jobs().trackClearRunning = false;
            // This group puts back whatever a row may have changed, whichever row it was.
            duplicateSource = 1;
            // Drains the ring that one of the rows fills; otherwise later rows would be refused
            // for that reason instead of their own.
            runTasks();
            block();
        }
    }

    // No refused delete or clear may have reached the audio in any of the rows.
    EXPECT_EQ (parts().voice().tracks[1].recordedBuffer.getNumSamples(), 1000);
}

TEST_F (EngineCommandsTest, ADeleteRacingAnImportKeepsTheAudio)
{
    giveAudio (2, 2, 1000);
    block();
    const auto generation = parts().voice().tracks[2].audioGeneration.load();
    int accepted = 0;

    // The import's task is queued first but has not armed it yet, so the delete is accepted.
    ASSERT_TRUE (engine().queueHandleFileDialogImport ("/nonexistent/take.wav", 2, false));
    ASSERT_TRUE (engine().deleteTrackAudio (2, [&accepted] { ++accepted; }));
    EXPECT_EQ (accepted, 1);
    // Set on acceptance, before the audio thread has done anything.
    EXPECT_TRUE (jobs().trackClearRunning.load());

    // Tasks run in the order they were queued: the import claims track 2, then the delete finds it
    // claimed and gives up. It still has to drop its own flag, or later commands would be refused.
    block();
    EXPECT_EQ (jobs().importTrack.load(), 2);
    EXPECT_FALSE (jobs().trackClearRunning.load());
    EXPECT_EQ (parts().voice().tracks[2].recordedBuffer.getNumSamples(), 1000);
    EXPECT_EQ (parts().voice().tracks[2].recordedPosition.load(), 1000);
    // An unchanged generation means that the track's audio was not replaced, even by equal audio.
    EXPECT_EQ (parts().voice().tracks[2].audioGeneration.load(), generation);

    // The import is called off on the audio thread, and messages it may have sent get time to
    // arrive before the fixture goes away.
    onAudioThread ([this] { parts().jobs().imports.cancel(); });
    pumpMessagesFor (50);
}

TEST_F (EngineCommandsTest, DeleteEmptiesTheTrackAndItsPeaks)
{
    giveAudio (1, 2, 1000, 900);
    session.tracks[1].reverse.isReversed = true;
    session.tracks[1].stemMode.stemMode = 2;
    session.stemCacheTable[1].folderPath = "somewhere";
    // A single pair of minimum and maximum, enough to tell a filled cache from an emptied one.
    rig.peakCaches[1]->setPeaks ({ { -0.5f, 0.5f } });
    block();
    const auto generation = parts().voice().tracks[1].audioGeneration.load();

    // The stem cache path is emptied within the call, which the next line checks before a block
    // runs. The audio and the remaining track state wait for the audio thread.
    ASSERT_TRUE (engine().deleteTrackAudio (1, {}));
    EXPECT_TRUE (session.stemCacheTable[1].folderPath.isEmpty());
    block();

    const auto& state = parts().voice().tracks[1];
    EXPECT_EQ (state.recordedBuffer.getNumSamples(), 0);
    EXPECT_EQ (state.originalBuffer.getNumSamples(), 0);
    EXPECT_EQ (state.recordedPosition.load(), 0);
    // Exactly one step up, so one delete counts as one change of audio.
    EXPECT_EQ (state.audioGeneration.load(), generation + 1);
    EXPECT_EQ (state.audioSampleRate, 0.0f);
    EXPECT_FALSE (session.tracks[1].reverse.isReversed.load());
    EXPECT_EQ (session.tracks[1].stemMode.stemMode.load(), 0);
    EXPECT_FALSE (jobs().trackClearRunning.load());
    // The peaks are emptied through the message loop, not in the block, so messages are pumped for
    // up to two seconds.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return rig.peakCaches[1]->copyPeaks().empty(); }, 2000));
}

TEST_F (EngineCommandsTest, DuplicateCopiesTheFullMixBitForBit)
{
    giveAudio (1, 2, 1000, 900);
    auto& source = parts().voice().tracks[1];
    source.isReversed = true;
    source.fileSampleRate = 44100.0f;   // the file's rate, which the stems are separated from
    session.tracks[1].stemMode.stemMode = 2;
    // The target starts with another shape and other content, so it can match the source only if
    // it was really replaced.
    giveAudio (4, 1, 50);
    block();
    const auto generation = parts().voice().tracks[4].audioGeneration.load();
    int accepted = 0;

    ASSERT_TRUE (engine().duplicateTrackAudio (1, 4, [&accepted] { ++accepted; }));
    EXPECT_EQ (accepted, 1);
    block();

    const auto& target = parts().voice().tracks[4];
    EXPECT_TRUE (sameAudio (target.recordedBuffer, source.recordedBuffer));
    EXPECT_TRUE (sameAudio (target.originalBuffer, source.originalBuffer));
    EXPECT_EQ (target.recordedPosition.load(), 1000);
    EXPECT_EQ (target.audioGeneration.load(), generation + 1);
    EXPECT_EQ (target.audioSampleRate, 48000.0f);
    // The file's own rate is copied apart from the 48000 the audio plays at; losing it would make
    // a later separation start from the wrong rate.
    EXPECT_EQ (parts().jobs().imports.getSourceSampleRate (4), 44100.0);
    EXPECT_TRUE (target.isReversed);
    EXPECT_TRUE (session.tracks[4].reverse.isReversed.load());
    EXPECT_EQ (session.tracks[4].stemMode.stemMode.load(), 2);
    // The copies are staged on the target first and must be gone from there once installed.
    EXPECT_EQ (target.stagedDuplicateRecorded.getNumSamples(), 0);
    EXPECT_EQ (target.stagedDuplicateOriginal.getNumSamples(), 0);
    EXPECT_FALSE (jobs().trackDuplicateRunning.load());
}

TEST_F (EngineCommandsTest, WhileAStemPlaysTheDuplicateTakesTheFullMix)
{
    giveAudio (1, 2, 1000);
    auto& source = parts().voice().tracks[1];

    // The stem plays in recordedBuffer; the full mix waits in stem buffer 0.
    auto& mix = source.stemBuffers[0];
    mix.setSize (2, 1000);

    // These values differ from what giveAudio put into recordedBuffer, so the comparison at the
    // end tells which of the two was copied.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            mix.setSample (ch, i, 0.5f - sampleValue (3, ch, i));

    // Marks recordedBuffer as holding a stem, so the duplicate has to look for the mix elsewhere.
    source.stemPlaybackMode = 2;
    session.tracks[1].stemMode.stemMode = 2;   // the drums stay selected
    block();

    ASSERT_TRUE (engine().duplicateTrackAudio (1, 4, {}));
    block();
    EXPECT_TRUE (sameAudio (parts().voice().tracks[4].recordedBuffer, mix));
    EXPECT_FALSE (jobs().trackDuplicateRunning.load());
}

TEST_F (EngineCommandsTest, TheTaskWaitsUntilOnAcceptedReturns)
{
    giveAudio (1, 2, 1000);
    block();
    bool ranInside = false;

    // The audio thread reaches the task while the caller is still inside onAccepted.
    ASSERT_TRUE (engine().duplicateTrackAudio (1, 5, [&]
    {
        // Runs a whole block entry at the worst moment: the task is due, but the caller has not
        // finished with the acceptance.
        block();
        // Either a filled target or a dropped flag would mean that the task did not wait.
        ranInside = parts().voice().tracks[5].recordedPosition.load() != 0 || ! jobs().trackDuplicateRunning.load();
    }));

    EXPECT_FALSE (ranInside);
    // With the callback done, the next block does the copy, so the early block only put the task
    // off and did not lose it.
    block();
    EXPECT_TRUE (sameAudio (parts().voice().tracks[5].recordedBuffer, parts().voice().tracks[1].recordedBuffer));
    EXPECT_FALSE (jobs().trackDuplicateRunning.load());
}

TEST_F (EngineCommandsTest, ADuplicateOvertakenByAChangeKeepsTheTarget)
{
    struct Row { const char* name; std::function<void (EngineCommandsTest&)> between; };

    // All three happen after acceptance and before the task runs, so the task has to check again
    // by itself: is either track being imported, and is the source still the audio it staged?
    const Row rows[] = {
        { "import of the source", [] (EngineCommandsTest& t) { t.jobs().importTrack = 1; } },
        { "import of the target", [] (EngineCommandsTest& t) { t.jobs().importTrack = 4; } },
        { "source audio replaced", [] (EngineCommandsTest& t) { t.giveAudio (1, 2, 500); } },
    };

    for (const auto& row : rows)
    {
        // Both tracks get new audio for each row, since the last row leaves the source with other
        // audio.
        giveAudio (1, 2, 1000);
        giveAudio (4, 1, 50);
        block();
        const auto generation = parts().voice().tracks[4].audioGeneration.load();

        ASSERT_TRUE (engine().duplicateTrackAudio (1, 4, {})) << row.name;
        row.between (*this);
        block();

        const auto& target = parts().voice().tracks[4];
        EXPECT_EQ (target.recordedBuffer.getNumSamples(), 50) << row.name;
        EXPECT_EQ (target.audioGeneration.load(), generation) << row.name;
        // An abandoned duplicate must also give up its staged copy and its flag, or memory stays
        // held and later commands are refused.
        EXPECT_EQ (target.stagedDuplicateRecorded.getNumSamples(), 0) << row.name;
        EXPECT_FALSE (jobs().trackDuplicateRunning.load()) << row.name;
        // Left set, this would make the next row's duplicate be refused at once.
        jobs().importTrack = -1;
    }
}

TEST_F (EngineCommandsTest, ADuplicateStartsSeparationOnlyForAPartialStemSelection)
{
    struct Row { const char* name; int selection; bool separates; };

    // Small numbers name a single stem, while 16 and up carry a set of stems in the low four bits:
    // 16 + 5 has two bits set and 16 + 15 has all four. All four together equal the full mix and
    // none needs no audio, so neither asks for a separation.
    const Row rows[] = {
        { "full mix",       0,       false },
        { "one stem",       2,       true },
        { "two stems",      16 + 5,  true },
        { "all four stems", 16 + 15, false },
        { "no stem",        16,      false },
    };

    status.stemEngineAvailable = true;
    parts().jobs().stemRequests.startSeparation = nullptr;   // the queue alone: no job starts

    for (const auto& row : rows)
    {
        giveAudio (1, 2, 1000);
        session.tracks[1].stemMode.stemMode = row.selection;
        block();

        ASSERT_TRUE (engine().duplicateTrackAudio (1, 6, {})) << row.name;
        block();
        EXPECT_EQ (parts().jobs().stemRequests.isWaitingOrRunning (6), row.separates) << row.name;
        EXPECT_EQ (jobs().stemSeparationStatus[6].load() == JobFlags::stemsRunning, row.separates) << row.name;
        EXPECT_EQ (jobs().stemsRequested[6].load(), row.separates) << row.name << ": the duplicate asks for the copy's stems";
        // Withdraws the request, so the next row does not find track 6 still waiting from this
        // one.
        onAudioThread ([this] { parts().jobs().stemRequests.cancel (6); });
    }
}

TEST_F (EngineCommandsTest, AnEngineGoneWithAJobInFlightLeavesNoFlagSet)
{
    {
        // Shares session and status with the rig's engine but never runs a block, so its clear
        // task is still queued when it is destroyed. The flag lives in the shared status and
        // outlasts it, so the destructor has to reset it.
        RealtimeManager spare (session, status, rig.peakCaches);
        ASSERT_TRUE (spare.clearAllTrackAudio ({}));
        EXPECT_TRUE (jobs().trackClearRunning.load());
    }

    EXPECT_FALSE (jobs().trackClearRunning.load());
}

//==============================================================================
TEST_F (EngineCommandsTest, CancellingStemsWithdrawsOnlyARunningRequest)
{
    status.stemEngineAvailable = true;
    parts().jobs().stemRequests.startSeparation = nullptr;   // the queue alone: no job starts
    giveAudio (2, 2, 1000);
    giveAudio (5, 2, 1000);
    block();

    post ({ EngineRequest::Kind::separateStems, 2 });
    post ({ EngineRequest::Kind::separateStems, 5 });
    runTasks();
    // With no start function set, both requests stay in the queue where they can be counted.
    ASSERT_EQ (parts().jobs().stemRequests.queue.size(), 2u);

    // Status other than running: nothing changes.
    jobs().stemSeparationStatus[2] = JobFlags::stemsDone;
    const auto generation = parts().voice().tracks[2].stemGeneration.load();
    engine().getRequests().post ({ EngineRequest::Kind::cancelStemSeparation, 2 });
    runTasks();
    EXPECT_EQ (parts().jobs().stemRequests.queue.size(), 2u);
    EXPECT_EQ (parts().voice().tracks[2].stemGeneration.load(), generation);

    // Back to running, the state in which a cancel applies. The same request now removes track 2
    // from the queue and leaves track 5 alone.
    jobs().stemSeparationStatus[2] = JobFlags::stemsRunning;
    engine().getRequests().post ({ EngineRequest::Kind::cancelStemSeparation, 2 });
    runTasks();
    ASSERT_EQ (parts().jobs().stemRequests.queue.size(), 1u);
    EXPECT_EQ (parts().jobs().stemRequests.queue[0].track, 5);
    // The generation rises once for the cancel that applied and not for the one that was ignored.
    EXPECT_EQ (parts().voice().tracks[2].stemGeneration.load(), generation + 1);
    EXPECT_EQ (jobs().stemSeparationStatus[2].load(), JobFlags::stemsNone);
    EXPECT_EQ (jobs().stemSeparationStatus[5].load(), JobFlags::stemsRunning);
}

TEST_F (EngineCommandsTest, DeferredSeparationsStartAfterTheTrackAudioJob)
{
    status.stemEngineAvailable = true;
    giveAudio (1, 2, 1000);
    giveAudio (3, 2, 1000);
    block();

    // An import waiting in its queue holds them back.
    parts().jobs().stemRequests.deferStart (3);
    parts().jobs().importQueue.waiting.push ({ "/nonexistent/next.wav", 7, false });
    ASSERT_TRUE (engine().deleteTrackAudio (1, {}));
    block();
    // The delete has finished, but the waiting import comes first, so the separation stays
    // deferred rather than being dropped.
    EXPECT_FALSE (parts().jobs().stemRequests.isWaitingOrRunning (3));
    EXPECT_TRUE (parts().jobs().stemRequests.deferredStarts[3].load());

    EngineParts::ImportRequest dropped;
    parts().jobs().importQueue.waiting.pop (dropped);
    // The first delete emptied track 1, so it needs audio again before the second one can serve as
    // the job whose end starts the separation.
    giveAudio (1, 2, 1000);
    ASSERT_TRUE (engine().deleteTrackAudio (1, {}));
    block();
    EXPECT_TRUE (parts().jobs().stemRequests.isWaitingOrRunning (3));
    EXPECT_FALSE (parts().jobs().stemRequests.deferredStarts[3].load());
    EXPECT_EQ (jobs().stemSeparationStatus[3].load(), JobFlags::stemsRunning);
}

TEST_F (EngineCommandsTest, ThePlayheadPercentIsClampedToTheTrack)
{
    giveAudio (0, 2, 1000);
    block();

    // The percentage is playhead / active length x 100: 250 / 1000 gives 25, and 2000 / 1000 is
    // held at 100. A length of zero gives 0 instead of a division by zero.
    struct Row { const char* name; int length; int playhead; float expected; };

    const Row rows[] = {
        { "a quarter",  1000, 250,  25.0f },
        { "no audio",   0,    250,  0.0f },
        { "past end",   1000, 2000, 100.0f },
    };

    for (const auto& row : rows)
    {
        // The length comes from the status and not from the buffer, so a row can claim an empty
        // track while 1000 samples stay installed.
        status.trackVoiceStatus.activeTrackLength = row.length;
        parts().voice().tracks[0].playhead = row.playhead;
        EXPECT_FLOAT_EQ (parts().trigger().playbackCommands.getActiveTrackPlayheadPercent(), row.expected) << row.name;
    }
}
