/*
 * These tests fill a session and a table of audio facts by hand, have the job builder turn them
 * into a list, and compare frame ranges, settings and names with worked values. Percentages become
 * frames of whichever audio a track would export, so the audio has to be described before a build
 * can give jobs. Saved chops feed the pool's list, while analysis markers feed a single track's
 * list. One test runs the engine's own playback calculation beside the exported values, so that
 * the two cannot drift apart. The last tests cover track and zip names, which are built from the
 * same session.
 */
#include "commands/ChopExportJobList.h"
#include "commands/ExportNames.h"
#include "engine/voice/TrackModelTables.h"
#include "engine/voice/TriggerSupport.h"
#include "export/OfflineRenderChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The chop export's job lists, their names and their file-name safety, over a session model and
// made-up engine facts.
namespace
{
    // GoogleTest constructs the fixture anew for each test, so nothing carries over between tests.
    // Within one test the session does persist, which is why table-driven loops empty the pool
    // before adding the next case's chop.
    class ChopExportJobListTest : public ::testing::Test
    {
    protected:
        void load (int track, std::int64_t frames, double rate = 44100.0, int bitDepth = 24)
        {
            // Tracks are indexed from 0 here, while the exported names count from 1: index 2
            // appears as "Track 3". Only the facts change, so a track can have saved chops or
            // markers in the session and still have no audio.
            auto& t = facts.tracks[(size_t) track];
            t.hasAudio = true;
            t.lengthFrames = frames;
            t.sourceSampleRate = rate;
            t.sourceBitDepth = bitDepth;
        }

        void addSavedChop (int track, double start, double end, const char* name = "")
        {
            // This is a copy of the pool, so the new chop counts only once the whole pool is
            // stored back.
            auto pool = session.getTrack (track).savedChops.get();
            auto& chop = pool.chops[(size_t) pool.count++];
            chop.startPercent = start;
            chop.endPercent = end;
            chop.setName (name);
            session.getTrack (track).savedChops.store (pool);
            // The count has already grown, so the new chop sits at count - 1.
            edited = { &session.getTrack (track), pool.count - 1 };
        }

        // Stores a change to the chop addSavedChop made last.
        template <typename Edit>
        void editLastChop (Edit edit)
        {
            // The track pointer is null until addSavedChop has run, so a chop must be added before
            // any edit. After the pool is emptied, another add is needed for the remembered index
            // to mean anything.
            auto pool = edited.first->savedChops.get();
            edit (pool.chops[(size_t) edited.second]);
            edited.first->savedChops.store (pool);
        }

        // Chop points as an analysis leaves them: ranked 1, 2, ... in order, unused slots ranked
        // past every chop count.
        void analyse (int track, std::vector<ChopPoint> marked)
        {
            Model::ChopPoints layout;
            layout.analysisValid = true;

            // Every slot is filled first, so those the test does not mark have a known position at
            // the track's end and a rank of 1000. The marked points then overwrite the leading
            // slots.
            for (auto& point : layout.points)
                point = { 100.0, 1000, 100.0, false, false };

            for (size_t i = 0; i < marked.size(); ++i)
                layout.points[i] = marked[i];

            sortChopPointsByPosition (layout.points);
            session.getTrack (track).chopPoints.store (layout);
        }

        // The pool is asked for by passing performancePool where a track index would go. Each call
        // builds the list again, so a test can change the session and call again to see the
        // effect.
        ChopExport::ChopExportJobs pool()            { return ChopExportJobList::build (session, facts, ChopExportJobList::performancePool); }
        ChopExport::ChopExportJobs chops (int track) { return ChopExportJobList::build (session, facts, track); }

        SessionModel session;
        ExportFacts facts;
        std::pair<TrackRecord*, int> edited { nullptr, 0 };
    };

    // The last two values are the locked and frozen flags. Locked and frozen points get rank 1000,
    // past the chop count, so only their flag can make them count as markers.
    ChopPoint ranked (double position, int priority)   { return { position, priority, position, false, false }; }
    ChopPoint locked (double position)                 { return { position, 1000, position, true, false }; }
    ChopPoint frozen (double position)                 { return { position, 1000, position, false, true }; }
}

TEST (ChopExportFrames, PercentBecomesTheRoundedFrameInsideTheTrack)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { double percent; std::int64_t frames, expected; const char* name; };
    // Half of 3 frames is 1.5 and gives 2, while 49 % is 1.47 and gives 1. Infinity gives 0 and
    // not the last frame, so it must be caught before the clamp that turns 150 into 100.
    const Case cases[] = {
        { 0.0, 441000, 0, "start" },
        { 100.0, 441000, 441000, "end" },
        { 25.0, 441000, 110250, "quarter" },
        { 50.0, 3, 2, "a half frame rounds away from zero" },
        { 49.0, 3, 1, "below the half rounds down" },
        { -5.0, 441000, 0, "negative counts as 0" },
        { 150.0, 441000, 441000, "past 100 counts as 100" },
        { nan, 441000, 0, "not a number" },
        { inf, 441000, 0, "infinite" },
        { 50.0, 0, 0, "no frames" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChopExportJobList::percentToFrame (c.percent, c.frames), c.expected) << c.name;
}

TEST_F (ChopExportJobListTest, PoolJobsCoverTheirSavedChopsTrackByTrack)
{
    load (0, 441000);
    load (2, 441000);
    // Track index 2 is saved before track 0 on purpose, so that a list in order of saving would
    // fail.
    addSavedChop (2, 10.0, 20.0, "Third");
    addSavedChop (0, 0.0, 100.0, "Whole");
    addSavedChop (0, 50.0, 50.0000001, "Collapsed");   // both ends round to frame 220500
    session.getTrack (0).lastImportPath.set ("/music/Loop.wav");

    const auto jobs = pool();

    // The assertion ends the test on a wrong size, before the entries below are indexed.
    ASSERT_EQ (jobs.size(), 2u);
    EXPECT_EQ (jobs[0].trackIndex, 0) << "track 1 first, whatever order the chops were saved in";
    EXPECT_EQ (jobs[0].startSample, 0);
    EXPECT_EQ (jobs[0].endSample, 441000);
    EXPECT_EQ (jobs[0].fileBaseName, "Loop - Track 1 Whole");
    EXPECT_EQ (jobs[0].sourceBitDepth, 24);
    EXPECT_FLOAT_EQ (jobs[0].sourceSampleRate, 44100.0f);
    EXPECT_EQ (jobs[1].trackIndex, 2);
    EXPECT_EQ (jobs[1].startSample, 44100);
    EXPECT_EQ (jobs[1].endSample, 88200);
    // Without an imported file the track's own label also takes the place of the file name, hence
    // "Track 3" twice.
    EXPECT_EQ (jobs[1].fileBaseName, "Track 3 - Track 3 Third");
    EXPECT_TRUE (jobs[1].targetPath.isEmpty());
}

TEST_F (ChopExportJobListTest, PoolJobsTakeTheChopsSettingsByPlaybackMode)
{
    struct Case
    {
        int playbackMode;
        float trackSpeed, trackPitch, speedOffset, pitchOffset, volumeOffset;
        float speed, pitch, volume;
        bool automation;
        const char* name;
    };
    // In the third case the speed offset 30 clamps to 24, and 40 + 24 = 64 stops at 48. That uses
    // up the shared limit of 48, so the pitch of 10 comes out as 0. The volume offset 40 stops at
    // 12.
    const Case cases[] = {
        { 0, 2.0f, 1.0f, 5.0f, 3.0f, -6.0f, 2.0f, 4.0f, 0.0f, false, "simple: the track's speed, the pitch offset, no volume" },
        { 1, 2.0f, 1.0f, 5.0f, 3.0f, -6.0f, 7.0f, 4.0f, -6.0f, false, "advanced: every offset" },
        { 1, 40.0f, 10.0f, 30.0f, 0.0f, 40.0f, 48.0f, 0.0f, 12.0f, false, "offsets clamp, then speed and pitch stay within 48" },
        { 2, 2.0f, 1.0f, 5.0f, 3.0f, -6.0f, 7.0f, 4.0f, -6.0f, true, "automation: the lanes, which the render follows instead" },
    };

    load (0, 441000);

    for (const auto& c : cases)
    {
        session.getTrack (0).savedChops.store ({});
        session.getTrack (0).speed.speedSemitone = c.trackSpeed;
        session.getTrack (0).pitch.pitchSemitone = c.trackPitch;
        session.getTrack (0).tempo.bpmPlusMinus = 3.0f;
        addSavedChop (0, 10.0, 20.0);
        editLastChop ([&] (SavedChop& chop)
        {
            chop.playbackMode = c.playbackMode;
            chop.speedSemitoneOffset = c.speedOffset;
            chop.pitchSemitoneOffset = c.pitchOffset;
            // Far beyond the limit, so each mode shows the clamp: 3 + 120 = 123. Unlike speed and
            // volume, the tempo offset also applies to a simple chop.
            chop.bpmPlusMinusOffset = 200.0f;
            chop.volumeDbOffset = c.volumeOffset;
            chop.volumeLane.points[1].value = -3.0f;
        });

        const auto jobs = pool();
        ASSERT_EQ (jobs.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ (jobs[0].speedSemitones, c.speed) << c.name;
        EXPECT_FLOAT_EQ (jobs[0].pitchSemitones, c.pitch) << c.name;
        EXPECT_FLOAT_EQ (jobs[0].tempoOffsetBpm, 123.0f) << c.name << ": the tempo offset clamps to 120 and adds to the track's";
        EXPECT_FLOAT_EQ (jobs[0].chop.volumeDb, c.volume) << c.name;
        EXPECT_EQ (jobs[0].chop.automationOn, c.automation) << c.name;
        // The lane is passed on in each mode. Only automationOn tells whether it is to be
        // followed.
        EXPECT_FLOAT_EQ (jobs[0].chop.volumeLane.points[1].value, -3.0f) << c.name;
        // The base speed is the track's own value, without the chop's offset: 2 in the automation
        // case, where the total is 7.
        EXPECT_FLOAT_EQ (jobs[0].automationBaseSpeed, c.trackSpeed) << c.name;
        EXPECT_EQ (jobs[0].metadataComment, ExportNames::comment (c.speed, c.pitch, 123.0)) << c.name;
    }
}

// The export renders a saved chop at the transposition and stretch the engine plays it at: both
// clamp the chop's offsets to the same ranges and the totals with the track's values to +-48.
TEST_F (ChopExportJobListTest, AnExportedChopIsStretchedAsTheEnginePlaysIt)
{
    struct Case
    {
        int playbackMode;
        float trackSpeed, trackPitch, trackTempo, speedOffset, pitchOffset, tempoOffset;
        const char* name;
    };
    // The table holds no expected results, since the two calculations are checked against each
    // other. In the second case both should arrive at speed 5 + 7 = 12, pitch -2 + 3 = 1 and tempo
    // 4 - 11 = -7. A limit changed on one side alone shows up in the clamping cases.
    const Case cases[] = {
        { 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, "no offsets" },
        { 1, 5.0f, -2.0f, 7.0f, 3.0f, 4.0f, -11.0f, "track and chop add up" },
        { 1, 24.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f, "the chop's speed clamps to 24" },
        { 1, 24.0f, 24.0f, 0.0f, 24.0f, 24.0f, 0.0f, "speed and pitch stop at 48" },
        { 1, -24.0f, -10.0f, -120.0f, -24.0f, -30.0f, -200.0f, "the lowest values" },
        { 0, 5.0f, 1.0f, 2.0f, 12.0f, 3.0f, 9.0f, "a simple chop plays at the track's speed" },
    };

    load (0, 441000);
    // A new track has 120 BPM, so a side that fell back on the default would work from a different
    // tempo than the other.
    session.getTrack (0).originalTempo.originalTempo = 96.0f;

    for (const auto& c : cases)
    {
        session.getTrack (0).savedChops.store ({});
        session.getTrack (0).speed.speedSemitone = c.trackSpeed;
        session.getTrack (0).pitch.pitchSemitone = c.trackPitch;
        session.getTrack (0).tempo.bpmPlusMinus = c.trackTempo;
        addSavedChop (0, 10.0, 20.0);
        editLastChop ([&] (SavedChop& chop)
        {
            chop.playbackMode = c.playbackMode;
            chop.speedSemitoneOffset = c.speedOffset;
            chop.pitchSemitoneOffset = c.pitchOffset;
            chop.bpmPlusMinusOffset = c.tempoOffset;
        });

        const auto jobs = pool();
        ASSERT_EQ (jobs.size(), 1u) << c.name;
        const auto exported = StretchSettings::forTempo (jobs[0].originalTempoBpm, jobs[0].speedSemitones, jobs[0].pitchSemitones,
                                                         jobs[0].tempoOffsetBpm);

        TrackModelTables tables;
        // The engine's side reads the same stored pool. Its slot 0 is this case's chop because the
        // pool was emptied first.
        tables.refresh ({}, {}, session.getTrack (0).savedChops.get(), 0, 0.0, 0.0);
        const auto& played = tables.savedChops[0];
        float semitones = 0.0f, ratio = 0.0f;
        TriggerSupport::computeEffectivePlayback (TriggerSupport::trackSettings (session, 0), played.speedSemitones,
                                                  played.pitchSemitones, played.tempoOffset, semitones, ratio);

        // The two sides reach their values by separate arithmetic, so they are compared within a
        // tolerance and not for equality.
        EXPECT_NEAR (exported.semitones, semitones, 1.0e-4f) << c.name;
        EXPECT_NEAR (exported.ratio, ratio, 1.0e-5f) << c.name;
    }
}

TEST_F (ChopExportJobListTest, AChopLoopsOnlyWhenItsTrackPlaysInGateOrHybrid)
{
    struct Case { int mode; bool loops; };
    const Case cases[] = { { Model::TrackTriggerMode::shot, false }, { Model::TrackTriggerMode::gate, true }, { Model::TrackTriggerMode::hybrid, true } };

    load (0, 1000);
    addSavedChop (0, 0.0, 50.0);
    // The chop keeps its loop flag throughout; only the track's trigger mode changes below, and it
    // decides whether the flag reaches the job.
    editLastChop ([] (SavedChop& chop) { chop.shouldLoop = true; });

    for (const auto& c : cases)
    {
        session.getTrack (0).triggerMode.mode = c.mode;
        EXPECT_EQ (pool().at (0).chop.shouldLoop, c.loops) << c.mode;
    }
}

TEST_F (ChopExportJobListTest, NamesComeOnlyFromLegalFileNames)
{
    struct Case { const char* importPath; const char* chopName; const char* expected; const char* name; };
    // In a chop's name the separators are taken out and the rest is joined, so "1/2" becomes "12";
    // leading dots go too, which leaves "up" of "../../up". An import path is cut to its last part
    // instead, with the backslash counting as a separator. "...wav" without its extension is "..",
    // so the track label replaces it.
    const Case cases[] = {
        { "/music/Loop.wav", "Kick: 1/2", "Loop - Track 1 Kick 12", "separators and colons leave the chop's name" },
        { "/music/Loop.wav", "", "Loop - Track 1 ", "an unnamed chop ends in the space after the track number" },
        { "/music/..\\..\\x.wav", "..", "x - Track 1 ", "an imported name that climbs folders keeps only its last part" },
        { "/music/...wav", "../../up", "Track 1 - Track 1 up", "names of dots alone are no names" },
        { "", "Snare", "Track 1 - Track 1 Snare", "no imported file" },
    };

    load (0, 1000);

    for (const auto& c : cases)
    {
        session.getTrack (0).savedChops.store ({});
        session.getTrack (0).lastImportPath.set (c.importPath);
        addSavedChop (0, 0.0, 50.0, c.chopName);

        const auto name = pool().at (0).fileBaseName;
        EXPECT_EQ (name, c.expected) << c.name;
        EXPECT_FALSE (name.containsAnyOf ("/\\")) << c.name;
        // Resolving the name as a child path also catches "..", which holds no separator and would
        // pass the check above.
        EXPECT_EQ (juce::File ("/export").getChildFile (name + ".wav").getParentDirectory(), juce::File ("/export")) << c.name;
    }
}

TEST_F (ChopExportJobListTest, ASingleStemWithACompleteCacheCutsItsOwnFrames)
{
    load (0, 441000, 48000.0);
    session.getTrack (0).stemMode.stemMode = 2;   // drums
    auto& cache = session.stemCacheTable[0];
    cache.stemsSaved = true;
    // Length and rate both differ from the loaded audio. Half of 2000000 is 1000000, whereas the
    // full mix would give 220500 at 48000 Hz.
    cache.DrumsFile.numSamples = 2000000;
    cache.DrumsFile.sampleRate = 44100.0;
    addSavedChop (0, 50.0, 100.0);

    const auto job = pool().at (0);
    EXPECT_EQ (job.startSample, 1000000);
    EXPECT_EQ (job.endSample, 2000000);
    EXPECT_FLOAT_EQ (job.sourceSampleRate, 44100.0f);
}

TEST_F (ChopExportJobListTest, StemAudioComesFromTheCacheTheEngineOrTheFullMix)
{
    struct Case { int stored; bool cached; int held; std::int64_t frames; double rate; const char* name; };
    // A stored value of 16 or more is a set, with the stems in the low four bits: 16 + 15 is all
    // four, and 16 + 2 is drums alone, the same as plain 2. The engine's stems are used only if
    // the held selection equals the stored one, so 1 does not serve for 16 + 3.
    const Case cases[] = {
        { 0, true, 0, 1000, 48000.0, "full mix" },
        { 16 + 2, true, 0, 4000, 44100.0, "a set of one stem is that stem, from the cache" },
        { 16 + 15, true, 0, 1000, 48000.0, "all four stems are the full mix" },
        { 2, false, 2, 3000, 22050.0, "no cache: the stems the engine holds for that selection" },
        { 16 + 3, true, 16 + 3, 3000, 22050.0, "a set: the engine's stems" },
        { 16 + 3, true, 1, 1000, 48000.0, "a set the engine does not hold: the full mix" },
    };

    // Each source has its own length and rate, so the result tells which was chosen: 1000 at 48000
    // is the full mix, 4000 at 44100 the cache, 3000 at 22050 the engine.
    load (0, 1000, 48000.0);
    facts.stemSampleRate = 22050.0;
    facts.tracks[0].stemBufferFrames = 3000;

    for (const auto& c : cases)
    {
        session.getTrack (0).stemMode.stemMode = c.stored;
        session.stemCacheTable[0].stemsSaved = c.cached;
        // The drums entry is filled even when stemsSaved is false, so the fourth case shows that
        // the flag decides and not the entry.
        session.stemCacheTable[0].DrumsFile = { 4000, {}, 44100.0, 1.0f };
        facts.tracks[0].heldStemSelection = c.held;

        const auto audio = ChopExportJobList::exportAudioOf (session, facts, 0);
        EXPECT_EQ (audio.frames, c.frames) << c.name;
        EXPECT_DOUBLE_EQ (audio.sampleRate, c.rate) << c.name;
    }
}

TEST_F (ChopExportJobListTest, TrackChopsRunBetweenTheShownMarkers)
{
    struct Span { std::int32_t start, end; };
    struct Case { std::vector<ChopPoint> points; std::vector<Span> spans; const char* name; };
    // With 1000 frames, 1 % is 10 frames. The saved chop from 30 to 40 % cuts no span itself, but
    // it hides the ranked point at 35 %, although rank 2 is within the count of 4. In the sixth
    // case 50.01 % is frame 500.1, which rounds to 500 like its neighbour, so the span between
    // them is empty.
    const std::vector<Case> cases = {
        { { ranked (0.0, 1), ranked (25.0, 2), ranked (50.0, 3) }, { { 0, 250 }, { 250, 500 }, { 500, 1000 } }, "markers at 0, 25 and 50 %" },
        { { ranked (25.0, 1), ranked (50.0, 2) }, { { 0, 250 }, { 250, 500 }, { 500, 1000 } }, "a leading chop before the first marker" },
        { { ranked (0.005, 1), ranked (50.0, 2) }, { { 0, 500 }, { 500, 1000 } }, "a first marker within 0.01 % adds no leading chop" },
        { { ranked (25.0, 1), ranked (50.0, 20) }, { { 0, 250 }, { 250, 1000 } }, "ranked past the chop count: no marker" },
        { { ranked (25.0, 1), ranked (35.0, 2), locked (36.0), frozen (37.0) }, { { 0, 250 }, { 250, 360 }, { 360, 370 }, { 370, 1000 } },
          "inside a saved chop only locked and frozen points count" },
        { { ranked (50.0, 1), ranked (50.01, 2) }, { { 0, 500 }, { 500, 1000 } }, "a chop that rounds to nothing is left out and not numbered" },
        { {}, {}, "no marker, no chops" },
    };

    load (4, 1000);
    // Ranks 1 to 4 count as markers, so rank 20 in the fourth case does not.
    session.getTrack (4).chopCount.chopCount = 4;
    session.getTrack (4).lastImportPath.set ("/music/Break.flac");
    addSavedChop (4, 30.0, 40.0);

    for (const auto& c : cases)
    {
        analyse (4, c.points);
        const auto jobs = chops (4);

        ASSERT_EQ (jobs.size(), c.spans.size()) << c.name;

        for (size_t i = 0; i < jobs.size(); ++i)
        {
            EXPECT_EQ (jobs[i].startSample, c.spans[i].start) << c.name << " #" << i;
            EXPECT_EQ (jobs[i].endSample, c.spans[i].end) << c.name << " #" << i;
            // The padding applies to the number alone, giving "Chop 01". Numbers follow the place
            // in the list, so a dropped span leaves no gap.
            EXPECT_EQ (jobs[i].fileBaseName, "Break - Track 5 Chop " + juce::String ((int) i + 1).paddedLeft ('0', 2)) << c.name;
            EXPECT_FALSE (jobs[i].chop.isReversed);
            EXPECT_FLOAT_EQ (jobs[i].chop.envelope.fadeInSeconds, -1.0f);
        }
    }
}

TEST_F (ChopExportJobListTest, TracksWithoutAudioOrAnalysisGiveNoJobs)
{
    // The markers and the saved chop are both valid here, so the missing audio alone must empty
    // the two lists.
    analyse (1, { ranked (25.0, 1) });
    addSavedChop (1, 0.0, 50.0);
    EXPECT_TRUE (chops (1).empty()) << "no audio";
    EXPECT_TRUE (pool().empty()) << "no audio";

    load (1, 1000);
    auto layout = session.getTrack (1).chopPoints.get();
    // With audio now loaded, the analysis flag is the one thing that keeps the track's list empty;
    // the marker itself stays in place.
    layout.analysisValid = false;
    session.getTrack (1).chopPoints.store (layout);
    EXPECT_TRUE (chops (1).empty()) << "analysis not valid";
    EXPECT_EQ (pool().size(), 1u) << "the pool does not need the analysis";
}

TEST_F (ChopExportJobListTest, WholeTrackNamesCarryTempoAndKey)
{
    auto& track = session.getTrack (1);
    track.lastImportPath.set ("/music/Loop.wav");
    // "[d]" stands where the decimal point would be, and the slash in the key becomes a dash, as
    // neither is left in the file name.
    EXPECT_EQ (ExportNames::trackExportName (session, 1, "C / Am"), "Loop (120[d]00 BPM, key C - Am)");

    track.speed.speedSemitone = 12.0f;
    track.tempo.bpmPlusMinus = -0.5f;
    // Twelve semitones double the tempo before the offset is added: 120 * 2 - 0.5 = 239.5. Adding
    // the offset first would give 239.
    EXPECT_EQ (ExportNames::tempoText (ExportNames::playedTempo (track)), "239[d]50");

    track.originalTempo.originalTempo = 0.0f;
    track.tempo.bpmPlusMinus = -10.0f;
    // Here the sum is 0 * 2 - 10 = -10, which the lower limit raises to 0.01.
    EXPECT_EQ (ExportNames::tempoText (ExportNames::playedTempo (track)), "0[d]01") << "at least 0.01 BPM";

    // The comment reports the settings as they stand, so the offset stays -10.00 despite the
    // limit, and it keeps the ordinary decimal point.
    EXPECT_EQ (ExportNames::trackExportComment (track), "Speed: 12.00 semitones, Pitch: 0.00 semitones, Tempo: -10.00 BPM");
}

TEST_F (ChopExportJobListTest, ChopZipNamesFollowTheTrackOrThePool)
{
    load (1, 1000);
    // One marker at 0 gives one chop over the whole track, so there is a first job whose name can
    // be used.
    analyse (1, { ranked (0.0, 1) });

    session.getTrack (1).lastImportPath.set ("/music/Loop.wav");
    // The zip name keeps what comes before the " - Track" part of the first job's name, so it
    // depends on how the job list composes names.
    EXPECT_EQ (ExportNames::chopZipName (false, chops (1).at (0).fileBaseName), "Loop Chops.zip");

    session.getTrack (1).lastImportPath.set ({});
    EXPECT_EQ (ExportNames::chopZipName (false, chops (1).at (0).fileBaseName), "Track 2 Chops.zip");

    // For the pool the given name is ignored, as its chops can come from several tracks.
    EXPECT_EQ (ExportNames::chopZipName (true, "anything"), "Performance Pool Chops.zip");
    EXPECT_EQ (ExportNames::chopZipName (false, "NoTrackPart"), "NoTrackPart Chops.zip");
}
