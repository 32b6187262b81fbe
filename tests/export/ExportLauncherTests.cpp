/*
 * Calls the three export starters directly and reads back the record each accepted launch leaves,
 * the newest last. The launcher works on the fixture's status and fetches the track facts and the
 * current track through callbacks, so a changed field counts from the next call on. Values missing
 * from the track are filled from the last import, and a refused start adds no record.
 */
#include "engine/jobs/ExportLaunchers.h"

#include <gtest/gtest.h>

// The export starters: refusals, the track, source rate and bit depth they settle, and the launch
// they record while the writing jobs are still to come.
namespace
{
    class ExportLauncherTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Track 2 has its rate and depth known, so it never needs the import values below;
            // track 5 exists to need them.
            facts.tracks[2] = { true, 1000, 48000.0, 24, false, 0, 0 };
            facts.tracks[5] = { true, 1000, 0.0, 0, false, 0, 0 };   // rate and depth unknown
            status.importedSampleRate = 44100.0f;
            status.importedBitDepth = 16;
        }

        const std::vector<LaunchedExport>& launched() const { return launchers.getLaunched(); }

        // The leading 0 is the sample rate, which stands for matching the original file.
        ExportOptions withDepth (int bitDepth) const { return { 0, bitDepth, false, false, false }; }

        SessionStatus status;
        ExportFacts facts;
        int currentTrack = 2;
        // Declared last because it is built from status and reads the other members through this.
        // Both callbacks return by value, so each call sees the fields as they are at that moment.
        ExportLaunchers launchers { status, [this] { return facts; }, [this] { return currentTrack; } };
    };
}

TEST_F (ExportLauncherTest, TrackExportsSettleTheBitDepthForTheirFormat)
{
    struct Case { const char* format; int requested, track, expected; const char* name; };
    const Case cases[] = {
        { "mp3", 16, 2, 24, "mp3 is quality-based: 24" },
        { "wav", 0, 2, 24, "wav with 0 takes the 24-bit source's depth" },
        { "wav", 0, 5, 16, "an unknown source depth takes the last import's 16" },
        { "wav", 12, 2, 16, "12 moves up to 16" },
        { "wav", 40, 2, 32, "40 becomes the largest, 32" },
        { "ogg", 8, 2, 24, "ogg is always 24" },
    };

    // Launches can follow each other without any reset, since recording one does not raise the
    // exportRunning flag that would refuse the next.
    for (const auto& c : cases)
    {
        launchers.handleFileDialogExport ("/out/a.wav", c.format, "comment", withDepth (c.requested), c.track);
        EXPECT_EQ (launched().back().bitDepth, c.expected) << c.name << " (single file)";
        launchers.handleFullExport (0, "/out/a.zip", {}, {}, c.format, "comment", withDepth (c.requested), c.track);
        EXPECT_EQ (launched().back().bitDepth, c.expected) << c.name << " (full)";
    }

    // Changes the facts for this last check only: a request of 0 takes the source's 32, which flac
    // can't hold, so 24 is written.
    facts.tracks[2].sourceBitDepth = 32;
    launchers.handleFullExport (0, "/out/a.zip", {}, {}, "flac", {}, withDepth (0), 2);
    EXPECT_EQ (launched().back().bitDepth, 24) << "flac with a 32-bit source: its largest depth";
}

// A track index outside the table is replaced by the current track before its rate is looked up,
// so 12, 9 and -1 all become 2 and report 48000. Index 5 is valid and stays, and only its unknown
// rate of 0 is replaced by the import's 44100.
TEST_F (ExportLauncherTest, TrackExportsSettleTheTrackAndItsSourceRate)
{
    struct Case { int track, expectedTrack; double rate; const char* name; };
    const Case cases[] = {
        { 2, 2, 48000.0, "the track's own rate" },
        { 5, 5, 44100.0, "an unknown rate is the last import's" },
        { 12, 2, 48000.0, "past the tracks: the engine's current track" },
        { 9, 2, 48000.0, "9 is past the tracks" },
        { -1, 2, 48000.0, "negative: the current track" },
    };

    for (const auto& c : cases)
    {
        launchers.handleFileDialogExport ("/out/a.wav", "wav", "comment", withDepth (0), c.track);
        EXPECT_EQ (launched().back().track, c.expectedTrack) << c.name;
        EXPECT_DOUBLE_EQ (launched().back().sourceSampleRate, c.rate) << c.name;
        EXPECT_EQ (launched().back().kind, LaunchedExport::Kind::studio);
        EXPECT_EQ (launched().back().comment, "comment");
    }
}

// "Match Original File" (rate 0) writes at the rate of the file the track came from, which the
// engine may hold at the session's rate; a chosen rate stays; an unknown file rate keeps the audio's.
TEST_F (ExportLauncherTest, MatchOriginalFileIsTheFilesOwnRate)
{
    // The file's rate is kept apart from the rate of the audio in memory, which stays at 48000 for
    // this track; matching must pick the former.
    facts.tracks[2].fileSampleRate = 44100.0;   // a 44.1 kHz loop held at 48 kHz

    struct Case { int track, requested, expected; const char* name; };
    // Track 5 has no file rate, so its 0 is passed on as it is instead of being filled from the
    // last import's 44100.
    const Case cases[] = {
        { 2, 0, 44100, "match: the file's 44.1 kHz" },
        { 2, 48000, 48000, "a chosen rate stays" },
        { 5, 0, 0, "no file rate: the audio's own" },
    };

    for (const auto& c : cases)
    {
        const ExportOptions options { c.requested, 0, false, false, false };
        launchers.handleFileDialogExport ("/out/a.wav", "wav", {}, options, c.track);
        EXPECT_EQ (launched().back().options.sampleRate, c.expected) << c.name << " (single file)";
        launchers.handleFullExport (0, "/out/a.zip", {}, {}, "mp3", {}, options, c.track);
        EXPECT_EQ (launched().back().options.sampleRate, c.expected) << c.name << " (full)";
    }
}

TEST_F (ExportLauncherTest, AFullExportKeepsItsDestinationModeAndSixPartPaths)
{
    struct Case { int mode, expected; };
    // Modes 0 to 2 are kept, and anything outside, such as 7 or -1, becomes 0.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 7, 0 }, { -1, 0 } };

    for (const auto& c : cases)
    {
        launchers.handleFullExport (c.mode, "/out", "Song", { "/p/effected.wav", "", "/p/vocals.wav" }, "wav", {}, withDepth (0), 2);
        const auto& launch = launched().back();
        EXPECT_EQ (launch.destinationMode, c.expected) << c.mode;
        // Parts are known by position: the empty second entry has to stay so that the vocals
        // remain third, and the list of three is filled up with empty paths to six.
        EXPECT_EQ (launch.partPaths, (juce::StringArray { "/p/effected.wav", "", "/p/vocals.wav", "", "", "" })) << c.mode;
        EXPECT_EQ (launch.baseName, "Song");
    }
}

TEST_F (ExportLauncherTest, ARunningJobRefusesTheLaunchesItBlocks)
{
    // The flag is a pointer to a member, so one loop can raise a different flag of status.jobs for
    // each row.
    struct Case { std::atomic<bool> JobFlags::* flag; bool chopsStart, tracksStart; const char* name; };
    const Case cases[] = {
        { &JobFlags::exportRunning, false, false, "an export runs: nothing starts" },
        { &JobFlags::importRunning, false, true, "an import runs: only the chops wait" },
        { &JobFlags::resampleRunning, false, true, "a resample runs" },
        { &JobFlags::reverseRunning, false, true, "a reversal runs" },
    };

    for (const auto& c : cases)
    {
        status.jobs.*(c.flag) = true;
        // Records pile up over the rows, so each row counts from its own starting size.
        const auto before = launched().size();

        launchers.startChopExport (ChopExport::ChopExportJobs (2), "wav", ChopExport::ChopExportMode::Zip, juce::File ("/out/c.zip"), {});
        EXPECT_EQ (launched().size() - before, c.chopsStart ? 1u : 0u) << c.name;

        launchers.handleFullExport (0, "/out/a.zip", {}, {}, "wav", {}, {}, 2);
        launchers.handleFileDialogExport ("/out/a.wav", "wav", {}, {}, 2);
        // No row lets the chop export start, so the difference counts only the two track launches
        // made since: 2 or 0.
        EXPECT_EQ (launched().size() - before, c.tracksStart ? 2u : 0u) << c.name;
        EXPECT_FALSE (status.jobs.exportCancelRequested.load()) << c.name << ": a refusal changes no flag";

        // Lowered again, or this flag would go on refusing launches in the rows after it.
        status.jobs.*(c.flag) = false;
    }
}

TEST_F (ExportLauncherTest, AChopExportTakesItsJobsWholeAndNeedsSome)
{
    launchers.startChopExport ({}, "wav", ChopExport::ChopExportMode::Folder, juce::File ("/out"), {});
    EXPECT_TRUE (launched().empty()) << "no jobs, no export";

    ChopExport::ChopExportJobs jobs (3);
    jobs[1].trackIndex = 12;   // outside the tracks: the launch still goes ahead
    // The jobs are moved into the launch, so the vector must not be read after this; the size is
    // checked on the record instead.
    launchers.startChopExport (std::move (jobs), "flac", ChopExport::ChopExportMode::Folder, juce::File ("/out"), withDepth (16));

    ASSERT_EQ (launched().size(), 1u);
    EXPECT_EQ (launched()[0].kind, LaunchedExport::Kind::chops);
    EXPECT_EQ (launched()[0].jobs.size(), 3u);
    EXPECT_EQ (launched()[0].destination, "/out");
    EXPECT_EQ (launched()[0].destinationMode, (int) ChopExport::ChopExportMode::Folder);
    EXPECT_EQ (launched()[0].bitDepth, 16) << "each chop's depth is settled by the export";
    EXPECT_FALSE (status.jobs.exportRunning.load()) << "nothing would lower it until the writing jobs exist";
}
