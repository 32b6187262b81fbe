// The stem jobs' cases in the engine: the install of a job's stems, the fades of a switch, the
// release of a track's stem buffers, the request queue, the deferred launch, the reorientation and
// the combination build, each table driven through the engine's own threads (the test thread plays
// the message thread, the audio thread inside the mark).

#include "StemJobsTestKit.h"

#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int caseFrames = 64;
// The two tracks take different paths at an install: the hidden one switches to its selected stem
// at once, the shown one goes on playing what it played.
constexpr int hiddenTrack = 1, shownTrack = 0;

// One value fills the whole buffer, so a single sample is enough to tell which buffer ended up in
// which place.
juce::AudioBuffer<float> constant (float value, int length = caseFrames, int channels = 2)
{
    return makeStemBuffer (channels, length, [value] (int, int) { return value; });
}

// An empty buffer gives -1, a value none of the constant buffers here uses, so an absent buffer
// cannot pass for a silent or a filled one.
float firstSample (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumSamples() > 0 ? buffer.getSample (0, 0) : -1.0f;
}

// Public, so that the tables' steps can reach the engine and the track.
class StemEngineCaseTest : public EngineRigTest
{
public:
    using EngineRigTest::engine;
    using EngineRigTest::session;
    using EngineTestBase::onAudioThread;
    using EngineTestBase::parts;

    StemEngineCaseTest() { prepare (48000.0); }

    // A new engine; unless `launchJobs`, the requests it starts are only noted, no job runs.
    void prepare (double rate, bool launchJobs = false)
    {
        rig.boot();
        rig.prepare (rate, 256);
        status.stemEngineAvailable = true;
        started.clear();

        // Answering true reports the start as accepted. The request then counts as the running job
        // until a test calls separationFinished itself, which lets a test decide what happens
        // while a separation is under way.
        if (! launchJobs)
            parts().jobs().stemRequests.startSeparation = [this] (const StemSeparationRequest& r) { started.push_back (r); return true; };
    }

    void request (int t) { onAudioThread ([this, t] { parts().jobs().stemRequests.queueStartStemSeparation (t); }); }

    TrackRealtimeState& track (int t) { return parts().voice().tracks[(size_t) t]; }
    std::atomic<int>& stemStatus (int t) { return status.jobs.stemSeparationStatus[(size_t) t]; }

    // The track plays a full mix of 0.5 and has a known source.
    void giveAudio (int t, int length = caseFrames)
    {
        auto playable = constant (0.5f, length);
        auto source = constant (0.5f, length);
        parts().voice().sharedAudio.sweep();   // spare shared buffers for the install
        onAudioThread ([&] { parts().jobs().audioSwaps.installTrackAudio (t, playable, source); });
        // The position follows the length of the buffers just installed, 64 frames by default and
        // 8192 in the waveform test.
        track (t).recordedPosition = length;
        track (t).audioSampleRate = 48000.0f;
    }

    // A job's result for the track: each stem a constant of its own code (vocals 1, drums 2,
    // other 3, bass 4).
    StemJobResult stemsFor (int t, int length = caseFrames)
    {
        StemJobResult result;
        result.ok = true;
        result.track = t;
        // Takes the track's generation at the moment of the call. If the generation is raised or
        // the result's copy lowered afterwards, the result counts as stale.
        result.stemGeneration = track (t).stemGeneration.load();
        result.sampleRate = 48000.0;
        result.vocals = constant (1.0f, length);
        result.drums = constant (2.0f, length);
        result.other = constant (3.0f, length);
        result.bass = constant (4.0f, length);
        return result;
    }

    // Runs the install on the test thread inside the audio mark, so the track can be checked as
    // soon as this returns. The sweep comes first, outside the mark, to have spare shared buffers
    // ready.
    void install (StemJobResult& result)
    {
        parts().voice().sharedAudio.sweep();
        onAudioThread ([&] { parts().jobs().stemJobs.install (result); });
    }

    // The posts to the message thread and the jobs' results back, until the audio thread's tasks
    // have run.
    void settle()
    {
        // One round follows the way of a job: the launch waiting for the message thread, the
        // result coming back through the message loop, then the install among the audio thread's
        // tasks. Workers finish in their own time and an install may be queued again, hence many
        // rounds. The number is fixed and no condition is awaited, so it also serves rows where
        // nothing may happen.
        for (int round = 0; round < 20; ++round)
        {
            parts().voice().messageThreadQueue.drain();
            pumpMessagesFor (5);
            onAudioThread ([this] { parts().runPendingTasks(); });
        }
    }

    // Requests in the order they were started, filled only while the launch is replaced by the
    // note-taking one.
    std::vector<StemSeparationRequest> started;
};

//==============================================================================
TEST_F (StemEngineCaseTest, AJobsStemsAreInstalledAroundWhatTheTrackPlays)
{
    // Each row prepares the track or the result in `before`, installs the result and then looks at
    // the buffers. Place 0 holds the full mix while something else plays, 1 to 4 hold vocals,
    // drums, other and bass, and 5 holds the combination. What sounds is in recordedBuffer, not in
    // its numbered place.
    const struct
    {
        const char* name;
        int track;
        std::function<void (StemEngineCaseTest&, TrackRealtimeState&, StemJobResult&)> before;
        std::function<void (TrackRealtimeState&)> check;
        int status;
    } rows[] = {
        { "the drums play: their buffer is kept and the new drums are discarded", shownTrack,
          [] (StemEngineCaseTest&, TrackRealtimeState& s, StemJobResult&)
          {
              // Puts the track in the state a switch leaves: the full mix parked in place 0 and
              // the drums in the playing buffer. The playing drums are 9 and the job's are 2, so
              // the check can tell which of them stayed.
              std::swap (s.stemBuffers[0], s.recordedBuffer);
              s.recordedBuffer = constant (9.0f);
              s.stemPlaybackMode = 2;
          },
          [] (TrackRealtimeState& s)
          {
              EXPECT_EQ (firstSample (s.recordedBuffer), 9.0f);
              // Place 2 stays empty although the job brought drums, because the drums already sit
              // in the playing buffer. The set still counts as complete.
              EXPECT_EQ (s.stemBuffers[2].getNumSamples(), 0);
              EXPECT_EQ (firstSample (s.stemBuffers[1]), 1.0f);
              EXPECT_EQ (firstSample (s.stemBuffers[3]), 3.0f);
              EXPECT_EQ (firstSample (s.stemBuffers[4]), 4.0f);
          }, JobFlags::stemsDone },
        { "a combination equal to the one that plays is discarded", shownTrack,
          [] (StemEngineCaseTest&, TrackRealtimeState& s, StemJobResult& r)
          {
              std::swap (s.stemBuffers[0], s.recordedBuffer);
              s.recordedBuffer = constant (7.0f);
              // The playing combination and the job's have the same code 19 but different samples,
              // 7 against 3. The sounding one must win, and the job's must not be stored in place
              // 5 either.
              s.stemPlaybackMode = 19;
              r.comboCode = 19;
              r.comboAudio = constant (3.0f);
          },
          [] (TrackRealtimeState& s)
          {
              EXPECT_EQ (s.stemBuffers[5].getNumSamples(), 0);
              // -1 means that place 5 holds no combination; the one that plays is known by
              // stemPlaybackMode alone.
              EXPECT_EQ (s.stemComboSet, -1);
              EXPECT_EQ (firstSample (s.recordedBuffer), 7.0f);
          }, JobFlags::stemsDone },
        { "an occupied combination buffer keeps its combination", shownTrack,
          [] (StemEngineCaseTest&, TrackRealtimeState& s, StemJobResult& r)
          {
              // Here place 5 is taken by combination 22, which does not play. Samples and code
              // must stay together: if only one of them were replaced, 6 would be labelled 19 or 3
              // would be labelled 22.
              s.stemBuffers[5] = constant (6.0f);
              s.stemComboSet = 22;
              r.comboCode = 19;
              r.comboAudio = constant (3.0f);
          },
          [] (TrackRealtimeState& s)
          {
              EXPECT_EQ (firstSample (s.stemBuffers[5]), 6.0f);
              EXPECT_EQ (s.stemComboSet, 22);
          }, JobFlags::stemsDone },
        { "the shown track leaves its selection to the block entry", shownTrack,
          [] (StemEngineCaseTest& test, TrackRealtimeState&, StemJobResult&) { test.session.tracks[shownTrack].stemMode.stemMode = 1; },
          [] (TrackRealtimeState& s)
          {
              // Vocals are selected, yet the mode stays 0 and the full mix of 0.5 goes on playing.
              // The stems are only laid ready in their places.
              EXPECT_EQ (s.stemPlaybackMode, 0);
              EXPECT_EQ (firstSample (s.recordedBuffer), 0.5f);
              EXPECT_EQ (firstSample (s.stemBuffers[1]), 1.0f);
          }, JobFlags::stemsDone },
        { "a hidden track plays the vocals at once and keeps only them and its full mix", hiddenTrack,
          [] (StemEngineCaseTest& test, TrackRealtimeState&, StemJobResult&) { test.session.tracks[hiddenTrack].stemMode.stemMode = 1; },
          [] (TrackRealtimeState& s)
          {
              // The install itself makes the switch here: the vocals move to the playing buffer
              // and the full mix to place 0. The stems not needed are let go, which is why the
              // status ends as released and not as done.
              EXPECT_EQ (s.stemPlaybackMode, 1);
              EXPECT_EQ (firstSample (s.recordedBuffer), 1.0f);
              EXPECT_EQ (firstSample (s.stemBuffers[0]), 0.5f);

              for (int b = 1; b <= 5; ++b)
                  EXPECT_EQ (s.stemBuffers[(size_t) b].getNumSamples(), 0) << "buffer " << b;
          }, JobFlags::stemsReleased },
        { "a hidden track plays its combination at once", hiddenTrack,
          [] (StemEngineCaseTest& test, TrackRealtimeState&, StemJobResult& r)
          {
              // 16 + 1 + 8 is 25, the same code the result's combination carries. It goes straight
              // to the playing buffer, so place 5 ends empty and stemComboSet is -1.
              test.session.tracks[hiddenTrack].stemMode.stemMode = 16 + 1 + 8;
              r.comboCode = 25;
              r.comboAudio = constant (5.0f);
          },
          [] (TrackRealtimeState& s)
          {
              EXPECT_EQ (s.stemPlaybackMode, 25);
              EXPECT_EQ (firstSample (s.recordedBuffer), 5.0f);
              EXPECT_EQ (s.stemComboSet, -1);
              EXPECT_EQ (s.stemBuffers[5].getNumSamples(), 0);
          }, JobFlags::stemsReleased },
        { "a reversed job marks its stems and combination reversed", shownTrack,
          [] (StemEngineCaseTest&, TrackRealtimeState&, StemJobResult& r)
          {
              // The job's direction is kept as a flag for each place, and the combination in place
              // 5 needs it as much as the four stems.
              r.reversed = true;
              r.comboCode = 19;
              r.comboAudio = constant (3.0f);
          },
          [] (TrackRealtimeState& s)
          {
              for (int b = 1; b <= 5; ++b)
                  EXPECT_TRUE (s.stemBufferReversed[(size_t) b]) << "buffer " << b;
          }, JobFlags::stemsDone },
        { "stems that no longer fit the track fail it", shownTrack,
          [] (StemEngineCaseTest&, TrackRealtimeState&, StemJobResult& r) { r.vocals = constant (1.0f, caseFrames / 2); },
          [] (TrackRealtimeState& s)
          {
              // Only the vocals are short, 32 frames against 64, but none of the stems may be
              // installed: a partial set would leave the track with stems that do not match.
              for (int b = 1; b <= 5; ++b)
                  EXPECT_EQ (s.stemBuffers[(size_t) b].getNumSamples(), 0) << "buffer " << b;
          }, JobFlags::stemsFailed },
        { "a stale result changes nothing", shownTrack,
          [] (StemEngineCaseTest&, TrackRealtimeState&, StemJobResult& r) { --r.stemGeneration; },
          [] (TrackRealtimeState& s) { EXPECT_EQ (s.stemBuffers[1].getNumSamples(), 0); }, JobFlags::stemsRunning },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        prepare (48000.0);
        giveAudio (row.track);
        // Every row starts as running, so the stale result can be seen to leave the status alone
        // as well as the buffers.
        stemStatus (row.track) = JobFlags::stemsRunning;
        auto result = stemsFor (row.track);
        row.before (*this, track (row.track), result);

        install (result);
        row.check (track (row.track));
        EXPECT_EQ (stemStatus (row.track).load(), row.status);
    }
}

//==============================================================================
TEST_F (StemEngineCaseTest, AVoiceSoundingDuringASwitchFadesTheOldAudioOutOver30Milliseconds)
{
    // 30 ms are 0.03 x 44100 = 1323 frames and 0.03 x 48000 = 1440 frames, so the fade's length
    // has to follow the engine's rate.
    const struct { double rate; int fadeFrames; } rows[] = { { 44100.0, 1323 }, { 48000.0, 1440 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        prepare (row.rate);
        giveAudio (hiddenTrack);
        track (hiddenTrack).stemBuffers[2] = constant (2.0f);
        // The voice is made to sound by hand before the switch, because the switch has to find it
        // playing this track to give it a fade.
        auto& voice = parts().voice().polyVoices[0];
        voice.state = PolyVoice::playing;
        voice.track = hiddenTrack;

        onAudioThread ([this] { parts().voice().stemModes.applyStemPlaybackMode (hiddenTrack, 2); });

        EXPECT_EQ (voice.crossfadeLength, row.fadeFrames);
        EXPECT_EQ (voice.crossfadeDone, 0);
        EXPECT_EQ (voice.previousBuffer, &track (hiddenTrack).stemBuffers[0]) << "the full mix fades out from its buffer";
        // The voice has to carry the track's current audio generation after the switch, so that it
        // still belongs to the audio the track now plays.
        EXPECT_EQ (voice.audioGeneration, track (hiddenTrack).audioGeneration.load());
        voice.state = PolyVoice::free;
    }
}

TEST_F (StemEngineCaseTest, ATrackNobodyShowsGetsTheWaveformOfTheStemItSwitchedTo)
{
    constexpr int length = 8192;   // frames for every column of the waveform
    giveAudio (hiddenTrack, length);
    auto result = stemsFor (hiddenTrack, length);
    // A single stem is selected by the number of its place, so 4 is the bass. Inside a combination
    // the bass is the bit 8, and 4 would mean the other stem.
    session.tracks[hiddenTrack].stemMode.stemMode = 4;
    install (result);
    ASSERT_EQ (track (hiddenTrack).stemPlaybackMode, 4);

    parts().voice().messageThreadQueue.drain();   // the peaks rebuild the switch asked for
    const auto peaks = rig.peakCaches[hiddenTrack]->copyPeaks();
    // Checked before the loop, which would pass without comparing anything if the peaks were
    // empty.
    ASSERT_EQ ((int) peaks.size(), rig.peakCaches[hiddenTrack]->columnCount);

    for (const auto& peak : peaks)
        ASSERT_FLOAT_EQ (peak.max, 4.0f) << "the bass stem, not the full mix of 0.5";
}

TEST_F (StemEngineCaseTest, ReleasingATracksStemsSparesWhatAFadeStillReadsAndMarksOnlyCompleteStemsOnDisk)
{
    // Only a finished set may turn into a released one. Failed and running states have to survive
    // the release, otherwise a track without complete stems would count as having them on disk.
    const struct
    {
        const char* name;
        int statusBefore, statusAfter;
        bool playheadFadesFromDrums, voiceFadesFromOther;
    } rows[] = {
        { "complete stems are on disk now", JobFlags::stemsDone, JobFlags::stemsReleased, false, false },
        { "failed stays failed", JobFlags::stemsFailed, JobFlags::stemsFailed, false, false },
        { "a separation under way stays under way", JobFlags::stemsRunning, JobFlags::stemsRunning, false, false },
        { "the playhead still fades from the drums", JobFlags::stemsDone, JobFlags::stemsReleased, true, false },
        { "a voice fading from the other stem lets go of it", JobFlags::stemsDone, JobFlags::stemsReleased, false, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        prepare (48000.0);
        giveAudio (shownTrack);
        auto& s = track (shownTrack);

        for (int b = 1; b <= 5; ++b)
            s.stemBuffers[(size_t) b] = constant ((float) b);

        s.stemComboSet = 19;
        // The two readers are treated differently. A buffer the playhead fades from is kept until
        // later, while a voice loses its pointer and the buffer goes, so the voice cannot read
        // freed samples.
        s.crossfade.previousBuffer = row.playheadFadesFromDrums ? &s.stemBuffers[2] : nullptr;
        auto& voice = parts().voice().polyVoices[0];
        voice.state = PolyVoice::playing;
        voice.track = shownTrack;
        voice.previousBuffer = row.voiceFadesFromOther ? &s.stemBuffers[3] : nullptr;
        voice.crossfadeLength = row.voiceFadesFromOther ? 1440 : 0;
        stemStatus (shownTrack) = row.statusBefore;

        onAudioThread ([this] { parts().voice().stemModes.discardTrackStemBuffers (shownTrack); });

        // Place 2 is the only one that may survive, and only in the row where the playhead fades
        // from the drums. In the voice's row place 3 must be empty too.
        for (int b = 1; b <= 5; ++b)
            EXPECT_EQ (s.stemBuffers[(size_t) b].getNumSamples() > 0, b == 2 && row.playheadFadesFromDrums) << "buffer " << b;

        EXPECT_EQ (firstSample (s.recordedBuffer), 0.5f) << "what plays stays";
        EXPECT_EQ (s.stemComboSet, -1);
        EXPECT_EQ (voice.previousBuffer, nullptr);
        EXPECT_EQ (stemStatus (shownTrack).load(), row.statusAfter);
        // Both readers are reset by hand, so neither keeps a pointer into this row's buffers when
        // the next row boots a new engine.
        s.crossfade.previousBuffer = nullptr;
        voice = PolyVoice();
    }
}

//==============================================================================
TEST_F (StemEngineCaseTest, RequestsWaitInOnePlacePerTrackAndThoseOfResetStemsAreDropped)
{
    // In every row track 2 is being separated while the step runs, so further requests can only
    // wait. The end of that job then shows which request gets its turn.
    const struct
    {
        const char* name;
        std::function<void (StemEngineCaseTest&)> whileTrack2Separates;
        std::vector<int> startedAfter;   // tracks started once track 2's job ended
    } rows[] = {
        { "two requests for one track: one place, the newest generation", [] (StemEngineCaseTest& t)
          {
              t.request (3);
              t.track (3).stemGeneration.fetch_add (1);
              t.request (3);
              EXPECT_EQ (t.parts().jobs().stemRequests.queue.size(), 1u);
          }, { 3 } },
        { "a waiting track's stems reset: its request is dropped at its turn", [] (StemEngineCaseTest& t)
          {
              t.request (3);
              t.request (5);
              t.track (3).stemGeneration.fetch_add (1);
          }, { 5 } },
        { "new audio for the track being separated: it waits again for the new audio", [] (StemEngineCaseTest& t)
          {
              t.track (2).stemGeneration.fetch_add (1);
              t.request (2);
          }, { 2 } },
        { "a cancel while waiting: the request is gone", [] (StemEngineCaseTest& t)
          {
              t.request (3);
              t.onAudioThread ([&t] { t.parts().jobs().stemRequests.cancel (3); });
              EXPECT_EQ (t.stemStatus (3).load(), JobFlags::stemsNone);
          }, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        prepare (48000.0);

        // All three tracks get audio first, including those that are requested only in some rows.
        for (int t : { 2, 3, 5 })
            giveAudio (t);

        request (2);
        ASSERT_EQ (started.size(), 1u);
        row.whileTrack2Separates (*this);
        EXPECT_EQ (started.size(), 1u) << "one job at a time";

        // Called once, so one turn is given. In the row with the reset track this single turn has
        // to drop the request of track 3 and go on to track 5.
        onAudioThread ([this] { parts().jobs().stemRequests.separationFinished (2); });
        std::vector<int> tracks;

        // Entry 0 is the first start of track 2. Counting from 1 leaves what came after it,
        // including a second start of track 2 itself.
        for (size_t i = 1; i < started.size(); ++i)
        {
            tracks.push_back (started[i].track);
            // The request must carry the generation valid now. In the first row the generation
            // rises between the two requests for track 3, so a place that kept the older number
            // would be caught here.
            EXPECT_EQ (started[i].stemGeneration, track (started[i].track).stemGeneration.load());
        }

        EXPECT_EQ (tracks, row.startedAfter);
    }
}

//==============================================================================
TEST_F (StemEngineCaseTest, AJobIsDeferredOnlyByAnImportIntoItsOwnTrack)
{
    // The import runs in both rows and only its track differs. Track 3's job must wait for an
    // import into track 3 but not for one into track 5.
    const struct { int importTrack; bool deferred; } rows[] = { { 3, true }, { 5, false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.importTrack);
        // Real launches are wanted here, because the deferral is decided on the way from the
        // request to the job and the note-taking launch would skip it.
        prepare (48000.0, true);
        giveAudio (3);
        status.jobs.importRunning = true;
        status.jobs.importTrack = row.importTrack;

        request (3);
        settle();

        EXPECT_EQ (parts().jobs().stemRequests.deferredStarts[3].load(), row.deferred);
        EXPECT_EQ (stemStatus (3).load(), row.deferred ? JobFlags::stemsRunning : JobFlags::stemsFailed)
            << "a job that is not deferred runs, and fails here without a source rate";
        status.jobs.importRunning = false;
    }
}

//==============================================================================
// A track playing its full mix with its four stems, the drums running backwards.
class StemBuildCaseTest : public StemEngineCaseTest
{
protected:
    void giveStems (int t)
    {
        giveAudio (t);

        // Stem b holds b + 0.01 i, so a sample tells both its stem and its frame. In place 3, for
        // example, frame 0 is 3.00 and frame 63 is 3.63, which makes a reversal visible.
        for (int b = 1; b <= 4; ++b)
            track (t).stemBuffers[(size_t) b] = makeStemBuffer (2, caseFrames, [b] (int, int i) { return (float) b + 0.01f * (float) i; });

        // The samples are the same rising ramp as in the others; the flag alone says that they run
        // against the track. Read in the track's direction the drums therefore start at 2.63 and
        // end at 2.00.
        track (t).stemBufferReversed[2] = true;
    }

    // The call only asks: it starts nothing for an empty buffer or while another reorientation is
    // on its way.
    void reorient (int t, int buffer) { onAudioThread ([this, t, buffer] { parts().jobs().stemJobs.maybeStartStemReorient (t, buffer); }); }
    // This too may start nothing, for example when a selected stem has another shape, place 5 is
    // taken or another build is running.
    void build (int t, int code)      { onAudioThread ([this, t, code] { parts().jobs().stemJobs.maybeStartStemComboBuild (t, code); }); }
};

TEST_F (StemBuildCaseTest, AReorientationIsInstalledOnlyWhileTheBufferIsStillTheOneItTurned)
{
    // `meanwhile` runs after the buffer was copied and before the turned copy is installed. That
    // is the gap in which the track can change and the copy can become out of date.
    const struct
    {
        const char* name;
        int buffer;
        std::function<void (TrackRealtimeState&)> meanwhile;
        bool installed;
        bool silent = false;
        bool fullRing = false;   // the task ring is full when the turned copy comes back
    } rows[] = {
        { "nothing changed", 2, [] (TrackRealtimeState&) {}, true },
        { "the task ring was full when the copy came back: the install is queued again", 2, [] (TrackRealtimeState&) {}, true,
          false, true },
        { "the track reversed again: the flag is toggled all the same", 2, [] (TrackRealtimeState& s) { s.isReversed = ! s.isReversed; }, true },
        { "the track's stems were reset", 2, [] (TrackRealtimeState& s) { s.stemGeneration.fetch_add (1); }, false },
        { "the buffer's length changed", 2, [] (TrackRealtimeState& s) { s.stemBuffers[2] = constant (2.0f, caseFrames / 2); }, false },
        { "the combination buffer holds another combination", 5, [] (TrackRealtimeState& s) { s.stemComboSet = 22; }, false },
        { "a silent combination", 5, [] (TrackRealtimeState&) {}, true, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        prepare (48000.0);
        giveStems (hiddenTrack);
        auto& s = track (hiddenTrack);
        s.stemBuffers[5] = makeStemBuffer (2, caseFrames, [] (int, int i) { return 0.01f * (float) i; });
        s.stemComboSet = 19;
        // The drums start as reversed and the combination does not, so the check looks for a
        // change of the flag and not for a fixed value.
        const auto flagBefore = s.stemBufferReversed[(size_t) row.buffer];

        if (row.silent)
            s.stemBuffers[5].clear();

        reorient (hiddenTrack, row.buffer);
        parts().voice().messageThreadQueue.drain();   // the launch copies the buffer
        row.meanwhile (s);

        // queueTask answers false once the ring has no room, which ends the loop. It has to be
        // filled after the launch and before settle(), so that the returning copy finds no place.
        // The audio thread then empties the ring and a later attempt succeeds.
        if (row.fullRing)
            while (engine().queueTask ([] (RealtimeManager&) {})) {}

        settle();

        const auto& turned = s.stemBuffers[(size_t) row.buffer];
        EXPECT_EQ (s.stemBufferReversed[(size_t) row.buffer] != flagBefore, row.installed);

        if (row.installed && ! row.silent)
        {
            // For the drums the first sample becomes the former last one, 2 + 0.01 x 63 = 2.63.
            EXPECT_FLOAT_EQ (turned.getSample (1, 0), (row.buffer == 2 ? 2.0f : 0.0f) + 0.01f * (caseFrames - 1)) << "the samples run the other way";
        }

        if (row.silent)
        {
            EXPECT_EQ (turned.getMagnitude (0, caseFrames), 0.0f);
        }

        // Asked in every row, also after a discarded copy: if the mark of a running reorientation
        // were left set, no buffer could ever be turned again.
        reorient (hiddenTrack, 3);
        settle();
        EXPECT_TRUE (s.stemBufferReversed[3]) << "the next reorientation ran";
    }
}

TEST_F (StemBuildCaseTest, OneReorientationRunsAtATimeAndAnEmptyBufferHoldsNothingUp)
{
    giveStems (1);
    giveStems (2);
    track (1).stemBuffers[3] = {};

    reorient (1, 3);        // empty: nothing to turn
    reorient (1, 2);
    // This request is refused and not kept: after settle() the flag of track 2 is still set, and
    // its drums are turned only when asked for again.
    reorient (2, 2);        // waits for track 1's
    settle();
    EXPECT_FALSE (track (1).stemBufferReversed[2]) << "track 1's drums were turned";
    EXPECT_TRUE (track (2).stemBufferReversed[2]) << "track 2's waited";
    EXPECT_EQ (track (1).stemBuffers[3].getNumSamples(), 0);

    reorient (2, 2);        // asked again once the first was installed
    settle();
    EXPECT_FALSE (track (2).stemBufferReversed[2]);
}

TEST_F (StemBuildCaseTest, ACombinationIsBuiltFromWhatPlaysAndTheStemsInTheTracksDirection)
{
    // Vocals play (1 + 0.01 i); the drums (2 + 0.01 i) run backwards in their buffer.
    giveStems (hiddenTrack);
    // The switch moves the vocals out of place 1 into the playing buffer. The build therefore has
    // to take them from what plays, and the drums from their place.
    onAudioThread ([this] { parts().voice().stemModes.applyStemPlaybackMode (hiddenTrack, 1); });

    build (hiddenTrack, 16 + 1 + 2);
    settle();

    const auto& s = track (hiddenTrack);
    ASSERT_EQ (s.stemComboSet, 19);
    const auto& combination = s.stemBuffers[5];
    ASSERT_EQ (combination.getNumSamples(), caseFrames);
    // Vocals rise from 1.00 to 1.63 while the drums, read backwards, fall from 2.63 to 2.00, so
    // both ends give 3.63. Without the reversal the ends would be 3.00 and 4.26.
    EXPECT_FLOAT_EQ (combination.getSample (0, 0), 1.0f + 2.0f + 0.01f * (caseFrames - 1)) << "the drums read backwards";
    EXPECT_FLOAT_EQ (combination.getSample (1, caseFrames - 1), 1.0f + 0.01f * (caseFrames - 1) + 2.0f);
    EXPECT_FALSE (s.stemBuildInFlight);
}

TEST_F (StemBuildCaseTest, ACombinationBuildIsAskedForAndInstalledOnlyWhileTheTrackHoldsStill)
{
    // `beforeAsking` spoils the conditions for a start, `meanwhile` those for the install. A build
    // that was started can therefore still be thrown away, and `asked` and `installed` are checked
    // separately.
    const struct
    {
        const char* name;
        std::function<void (TrackRealtimeState&)> beforeAsking, meanwhile;
        bool asked, installed;
    } rows[] = {
        { "nothing changed", [] (TrackRealtimeState&) {}, [] (TrackRealtimeState&) {}, true, true },
        { "a selected stem of another length", [] (TrackRealtimeState& s) { s.stemBuffers[4] = constant (4.0f, caseFrames / 2); },
          [] (TrackRealtimeState&) {}, false, false },
        { "a selected stem of another channel count", [] (TrackRealtimeState& s) { s.stemBuffers[4] = constant (4.0f, caseFrames, 1); },
          [] (TrackRealtimeState&) {}, false, false },
        { "the combination buffer is taken", [] (TrackRealtimeState& s) { s.stemBuffers[5] = constant (6.0f); s.stemComboSet = 22; },
          [] (TrackRealtimeState&) {}, false, false },
        { "another switch while it is built", [] (TrackRealtimeState&) {},
          [] (TrackRealtimeState& s) { s.stemChangeCounter.fetch_add (1); }, true, false },
        { "the stems reset while it is built", [] (TrackRealtimeState&) {},
          [] (TrackRealtimeState& s) { s.stemGeneration.fetch_add (1); }, true, false },
        { "the combination buffer filled while it is built", [] (TrackRealtimeState&) {},
          [] (TrackRealtimeState& s) { s.stemBuffers[5] = constant (6.0f); }, true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        prepare (48000.0);
        giveStems (hiddenTrack);
        auto& s = track (hiddenTrack);
        row.beforeAsking (s);

        // 16 + 4 + 8 is 28 and selects places 3 and 4, so the rows that change place 4 alter a
        // selected stem.
        build (hiddenTrack, 16 + 4 + 8);   // other and bass
        EXPECT_EQ (s.stemBuildInFlight, row.asked) << "while it is built the track does not switch";
        parts().voice().messageThreadQueue.drain();   // the build
        row.meanwhile (s);
        settle();

        // The mark must also go when the result is discarded, or the track would stay unable to
        // switch.
        EXPECT_FALSE (s.stemBuildInFlight);
        EXPECT_EQ (s.stemComboSet == 28, row.installed);

        if (row.installed)
        {
            // Frame 1 of both stems, 3.01 + 4.01 = 7.02, again added without limiting.
            EXPECT_FLOAT_EQ (s.stemBuffers[5].getSample (0, 1), 3.01f + 4.01f);
        }
    }
}

TEST_F (StemBuildCaseTest, OneCombinationBuildRunsAtATime)
{
    giveStems (1);
    giveStems (2);

    build (1, 16 + 1 + 8);
    // Refused rather than queued: track 2 has no mark now and no combination after settle(), and
    // gets one only from the second request below.
    build (2, 16 + 1 + 8);   // waits for track 1's
    EXPECT_TRUE (track (1).stemBuildInFlight);
    EXPECT_FALSE (track (2).stemBuildInFlight);
    settle();
    EXPECT_EQ (track (1).stemComboSet, 25);
    EXPECT_EQ (track (2).stemComboSet, -1);

    build (2, 16 + 1 + 8);
    settle();
    EXPECT_EQ (track (2).stemComboSet, 25);
}
}
