#include "RenderTestKit.h"

#include "export/ChopExportThread.h"

#include <gtest/gtest.h>

using ExportTestKit::TestFolder;
using namespace RenderTestKit;

// The chop export thread: its file names, bit depths and progress, the zip it packs, and a
// cancel part-way through.
namespace
{
    constexpr double rate = 44100.0;

    std::shared_ptr<const juce::AudioBuffer<float>> trackAudio (int seconds = 2)
    {
        return std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, (int) (seconds * rate)));
    }

    ChopExport::ChopExportJob chopNamed (const juce::String& name, int start = 0, int end = 4410)
    {
        ChopExport::ChopExportJob job;
        job.trackIndex = 0;
        job.startSample = start;
        job.endSample = end;
        job.sourceSampleRate = (float) rate;
        job.fileBaseName = name;
        return job;
    }

    juce::StringArray zipNames (const juce::File& zipFile)
    {
        juce::ZipFile zip (zipFile);
        juce::StringArray names;

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.add (zip.getEntry (i)->filename);

        return names;
    }
}

TEST (ChopExportThread, NamesTakenInTheFolderOrThisExportGetANumber)
{
    const TestFolder folder;
    (folder / "Kick.wav").replaceWithText ("an older file");

    ChopExportThread thread;
    thread.jobs = { chopNamed ("Kick"), chopNamed ("Kick"), chopNamed ("Kick") };
    thread.trackBuffers[0] = trackAudio();
    thread.format = "wav";
    thread.mode = ChopExport::ChopExportMode::Folder;
    thread.target = folder.get();

    EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::succeeded);
    EXPECT_EQ (folder.names(), (juce::StringArray { "Kick (1).wav", "Kick (2).wav", "Kick (3).wav", "Kick.wav" }));
    EXPECT_EQ ((folder / "Kick.wav").loadFileAsString(), "an older file");
    EXPECT_EQ (thread.getRevealTarget(), folder / "Kick (1).wav") << "the first file written";
}

TEST (ChopExportThread, AZipHoldsEveryChopUnderNamesComparedWithoutCase)
{
    const TestFolder folder;
    ChopExportThread thread;
    thread.jobs = { chopNamed ("Snare"), chopNamed ("snare"), chopNamed ("Hat", 100, 2000) };
    thread.trackBuffers[0] = trackAudio();
    thread.format = "wav";
    thread.mode = ChopExport::ChopExportMode::Zip;
    thread.target = folder / "Chops.zip";

    EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::succeeded);
    EXPECT_EQ (folder.names(), juce::StringArray ("Chops.zip")) << "nothing but the zip";
    EXPECT_EQ (zipNames (folder / "Chops.zip"), (juce::StringArray { "Snare.wav", "snare (1).wav", "Hat.wav" }));
    EXPECT_EQ (thread.getRevealTarget(), folder / "Chops.zip");
}

TEST (ChopExportThread, AChopThatCannotBeRenderedFailsTheExportButNotTheOthers)
{
    const TestFolder folder;
    ChopExportThread thread;
    thread.jobs = { chopNamed ("One"), chopNamed ("Nowhere"), chopNamed ("Three") };
    thread.jobs[1].trackIndex = 4;   // a track without audio
    thread.trackBuffers[0] = trackAudio();
    thread.format = "wav";
    thread.mode = ChopExport::ChopExportMode::Zip;
    thread.target = folder / "Chops.zip";

    EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::failed);
    EXPECT_EQ (zipNames (folder / "Chops.zip"), (juce::StringArray { "One.wav", "Three.wav" }));
    EXPECT_EQ (thread.getRevealTarget(), folder / "Chops.zip") << "what was kept is shown";
    EXPECT_EQ (thread.getFailureText(), "1 of 3 chops could not be written (Nowhere): the disk may be full, or the folder read-only. "
                                        "The other 2 were kept in \"Chops.zip\".");
}

// What a failed chop export tells the producer: the chops it could not write (four by name, then
// how many more) and where the others are, or that nothing was kept.
TEST (ChopExportThread, AFailureNamesWhatWasNotWrittenAndWhatWasKept)
{
    struct Case { int good, bad; ChopExport::ChopExportMode mode; const char* text; };
    const Case cases[] = {
        { 0, 2, ChopExport::ChopExportMode::Folder,
          "2 of 2 chops (Lost 1, Lost 2) could not be written: the disk may be full, or the folder read-only. Nothing was kept." },
        { 0, 1, ChopExport::ChopExportMode::Zip,
          "1 of 1 chop (Lost 1) could not be written: the disk may be full, or the folder read-only. Nothing was kept." },
        { 1, 6, ChopExport::ChopExportMode::Folder,
          "6 of 7 chops could not be written (Lost 1, Lost 2, Lost 3, Lost 4, and 2 more): the disk may be full, or the folder "
          "read-only. The other 1 was kept in \"<folder>\"." },
    };

    for (const auto& c : cases)
    {
        const TestFolder folder;
        ChopExportThread thread;

        for (int i = 0; i < c.good; ++i)
            thread.jobs.push_back (chopNamed ("Kept " + juce::String (i + 1)));

        for (int i = 0; i < c.bad; ++i)
        {
            thread.jobs.push_back (chopNamed ("Lost " + juce::String (i + 1)));
            thread.jobs.back().trackIndex = 4;   // a track without audio
        }

        thread.trackBuffers[0] = trackAudio();
        thread.format = "wav";
        thread.mode = c.mode;
        thread.target = c.mode == ChopExport::ChopExportMode::Zip ? folder / "Chops.zip" : folder.get();

        EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::failed) << c.text;
        EXPECT_EQ (folder.names().size(), c.good) << c.text << ": only what was written";
        EXPECT_EQ (thread.getFailureText(), juce::String (c.text).replace ("<folder>", folder.get().getFullPathName()));
    }
}

// A pool export set to the file's own rate writes each chop at the rate of the file its track came
// from, though the track is held at another.
TEST (ChopExportThread, AChopWithoutASetRateIsWrittenAtItsFilesRate)
{
    const TestFolder folder;
    ChopExportThread thread;
    thread.jobs = { chopNamed ("Kick", 0, 44100) };
    thread.trackBuffers[0] = trackAudio();
    thread.fileSampleRates[0] = 48000;
    thread.format = "wav";
    thread.mode = ChopExport::ChopExportMode::Folder;
    thread.target = folder.get();

    ASSERT_EQ (runToEnd (thread), ExportWorker::Outcome::succeeded);
    double written = 0.0;
    const auto audio = readAudio (folder / "Kick.wav", &written);
    EXPECT_EQ (written, 48000.0);
    EXPECT_NEAR (audio.getNumSamples(), 48000, 200);
}

TEST (ChopExportThread, BitDepthsFollowTheFormat)
{
    struct Case { const char* format; int requested, source, expected; };
    const Case cases[] = {
        { "mp3", 16, 16, 24 }, { "flac", 32, 16, 24 }, { "wav", 0, 24, 24 }, { "aiff", 12, 16, 16 },
        { "wav", 0, 0, 16 }, { "opus", 8, 8, 24 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChopExportThread::bitDepthFor (c.format, c.requested, c.source), c.expected) << c.format << " " << c.requested;
}

TEST (ChopExportThread, ProgressMapsEachChopOntoItsShareOfTheExport)
{
    struct Case { int job, jobs, chopPercent, expected; };
    const Case cases[] = { { 1, 4, 50, 37 }, { 0, 1, 10, 10 }, { 0, 1, 100, 100 }, { 4, 5, 10, 82 }, { 0, 0, 50, 50 } };

    for (const auto& c : cases)
        EXPECT_EQ (ChopExportThread::overallPercent (c.job, c.jobs, c.chopPercent), c.expected) << c.job << " of " << c.jobs;

    const TestFolder folder;
    ChopExportThread thread;
    ProgressLog log;
    thread.onProgress = log.recorder();
    thread.jobs = { chopNamed ("Only") };
    thread.trackBuffers[0] = trackAudio();
    thread.format = "wav";
    thread.mode = ChopExport::ChopExportMode::Folder;
    thread.target = folder.get();

    EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::succeeded);
    EXPECT_EQ (log.values.front(), 10);
    EXPECT_EQ (log.values.back(), 100);
    EXPECT_EQ (std::count (log.values.begin(), log.values.end(), 100), 2) << "the chop's own 100, then its file's";
    EXPECT_TRUE (log.neverFalls());
}

TEST (ChopExportThread, CancellingDuringTheThirdOfFiveInAFolderLeavesTwoFiles)
{
    const TestFolder folder;
    ChopExportThread thread;

    for (const auto* name : { "A", "B", "C", "D", "E" })
        thread.jobs.push_back (chopNamed (name, 0, (int) rate));

    thread.trackBuffers[0] = trackAudio();
    thread.format = "wav";
    thread.mode = ChopExport::ChopExportMode::Folder;
    thread.target = folder.get();

    // The third chop's first report is (2 x 100 + 10) / 5 = 42: cancel from inside its render.
    thread.onProgress = [&thread] (int p)
    {
        if (p >= 42)
            thread.signalThreadShouldExit();
    };

    EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::cancelled);
    EXPECT_EQ (folder.names(), (juce::StringArray { "A.wav", "B.wav" }));
}

TEST (ChopExportThread, ACancelledZipLeavesNothing)
{
    const TestFolder folder;
    ChopExportThread thread;
    thread.jobs = { chopNamed ("A", 0, (int) rate), chopNamed ("B", 0, (int) rate) };
    thread.trackBuffers[0] = trackAudio();
    thread.format = "wav";
    thread.mode = ChopExport::ChopExportMode::Zip;
    thread.target = folder / "Chops.zip";
    thread.onProgress = [&thread] (int p) { if (p >= 50) thread.signalThreadShouldExit(); };

    EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::cancelled);
    EXPECT_TRUE (folder.names().isEmpty());
}
