#include "RenderTestKit.h"

#include "audio/ParallelResampler.h"
#include "export/ChopExportThread.h"

#include <gtest/gtest.h>

using ExportTestKit::TestFolder;
using namespace RenderTestKit;

// The chop export thread: its file names, bit depths and progress, the zip it packs, and a
// cancel part-way through.
namespace
{
    constexpr double threadRate = 44100.0;

    std::shared_ptr<const juce::AudioBuffer<float>> trackAudio (int seconds = 2)
    {
        return std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, (int) (seconds * threadRate)));
    }

    ChopExport::ChopExportJob chopNamed (const juce::String& name, int start = 0, int end = 4410)
    {
        ChopExport::ChopExportJob job;
        job.trackIndex = 0;
        job.startSample = start;
        job.endSample = end;
        job.sourceSampleRate = (float) threadRate;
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
        thread.jobs.push_back (chopNamed (name, 0, (int) threadRate));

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
    thread.jobs = { chopNamed ("A", 0, (int) threadRate), chopNamed ("B", 0, (int) threadRate) };
    thread.trackBuffers[0] = trackAudio();
    thread.format = "wav";
    thread.mode = ChopExport::ChopExportMode::Zip;
    thread.target = folder / "Chops.zip";
    thread.onProgress = [&thread] (int p) { if (p >= 50) thread.signalThreadShouldExit(); };

    EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::cancelled);
    EXPECT_TRUE (folder.names().isEmpty());
}

namespace
{
    // A chop's file as the framework's readers see it: out of the zip, or straight from the folder.
    juce::AudioBuffer<float> readWrittenChop (const juce::File& target, ChopExport::ChopExportMode mode, const juce::String& name,
                                              const TestFolder& scratch, double* readRate)
    {
        if (mode == ChopExport::ChopExportMode::Folder)
            return readAudio (target.getChildFile (name), readRate);

        juce::ZipFile zip (target);
        const auto index = zip.getIndexOfFileName (name);

        if (index < 0 || zip.uncompressEntry (index, scratch.get()).failed())
            return {};

        return readAudio (scratch / name, readRate);
    }

    struct ExportRates { double chop; int exported; };   // exported 0: the chop's own rate

    std::string rateCaseName (const ExportRates& r)
    {
        return "From" + std::to_string ((int) r.chop) + (r.exported != 0 ? "To" + std::to_string (r.exported) : std::string());
    }

    void PrintTo (const ExportRates& r, std::ostream* out) { *out << rateCaseName (r); }

    class ShortChopExport : public ::testing::TestWithParam<ExportRates> {};
}

// A chop shorter than what the render lags by (the stretcher's block and the limiter's lookahead,
// some 125 ms) is written as a long chop is: from its first frame, rising from silence over the
// declick time, with its frames and no more (or its frames and its tail). Every length at three
// rates and at three conversions to another export rate (RateExport: the converted file starts at
// its first frame too, holds the converted length of its frames exactly and ends at silence), the
// limiter on and off, tails asked for or not, packed in a zip and written to a folder; each file
// is compared with the same stretch of a long chop rendered alone.
TEST_P (ShortChopExport, StartsAtItsFirstFrameAndHoldsItsFrames_RateExport)
{
    constexpr float declickSeconds = 0.015f;
    constexpr double lengthsMs[] = { 10.0, 50.0, 86.0, 120.0, 500.0 };
    const ChopExport::ChopExportMode modes[] = { ChopExport::ChopExportMode::Zip, ChopExport::ChopExportMode::Folder };
    const auto rates = GetParam();
    const auto chopRate = rates.chop;
    const auto converted = rates.exported != 0;
    const auto fileRate = converted ? (double) rates.exported : chopRate;
    const auto track = std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, (int) (2.5 * chopRate), chopRate));
    const auto start = (int) (0.3 * chopRate);   // inside the track, away from its first frame
    const auto declick = (int) std::lround (declickSeconds * fileRate);
    const auto tailBlock = (int) std::lround (0.25 * chopRate);

    // What the written file should match: the track's tone at the file's rate.
    const auto heard = ExportTestKit::sine (2, (int) (2.5 * fileRate), fileRate);
    const auto heardStart = (int) (0.3 * fileRate);
    const auto fileFrames = [&] (int chopFrames)
    {
        return (int) ParallelResampler::computeOutputLength (chopFrames, chopRate, fileRate);
    };

    for (const auto limiter : { true, false })
    {
        for (const auto tails : { true, false })
        {
            const auto row = juce::String (chopRate) + " Hz" + (converted ? " to " + juce::String (rates.exported) + " Hz" : juce::String())
                           + ", limiter " + (limiter ? "on" : "off") + ", tails " + (tails ? "on" : "off");

            ChopRenderSettings settings;
            settings.skipLimiter = ! limiter;
            settings.includeEffectTails = tails;
            settings.declickFadeSeconds = declickSeconds;
            settings.targetSampleRate = rates.exported;

            // A short delay: a tail to render when asked, which ends soon after the chop.
            auto chopAt = [&] (int frames, const juce::String& name)
            {
                auto job = chopNamed (name, start, start + frames);
                job.sourceSampleRate = (float) chopRate;
                job.chop.envelope.fadeInSeconds = job.chop.envelope.fadeOutSeconds = 0.0f;
                job.effectsRack.DelayEnabled = true;
                job.effectsRack.DelayTimeMs = 250.0f;
                job.effectsRack.DelayFeedback = 0.3f;
                job.effectsRack.DelayMix = 0.2f;
                return job;
            };

            // The long chop: it lies where the track's audio does, to within one frame.
            const auto reference = renderChop (chopAt ((int) (1.5 * chopRate), "long"), track.get(), settings, nullptr, {});
            ASSERT_EQ (reference.outcome, ChopRenderResult::Outcome::rendered) << row;
            EXPECT_LE (std::abs (bestLag (reference.audio, heard, heardStart, declick, 2000, 5)), 1) << row;
            EXPECT_NEAR (reference.audio.getSample (0, 0), 0.0f, converted ? 1.0e-3f : 0.0f) << row << ": the declick starts from silence";

            for (const auto mode : modes)
            {
                const TestFolder folder, scratch;
                const auto zip = mode == ChopExport::ChopExportMode::Zip;
                ChopExportThread thread;
                thread.trackBuffers[0] = track;
                thread.renderSettings = settings;
                thread.format = "wav";
                thread.targetBitDepth = 32;
                thread.mode = mode;
                thread.target = zip ? folder / "Chops.zip" : folder.get();

                for (const auto ms : lengthsMs)
                    thread.jobs.push_back (chopAt ((int) std::lround (ms * 0.001 * chopRate), juce::String (ms, 0) + " ms"));

                ASSERT_EQ (runToEnd (thread), ExportWorker::Outcome::succeeded) << row;

                for (const auto& job : thread.jobs)
                {
                    const auto what = row + ", " + (zip ? "zip" : "folder") + ", " + job.fileBaseName;
                    const auto frames = job.endSample - job.startSample;
                    double writtenRate = 0.0;
                    const auto audio = readWrittenChop (thread.target, mode, job.fileBaseName + ".wav", scratch, &writtenRate);
                    ASSERT_GT (audio.getNumSamples(), 0) << what;
                    EXPECT_EQ (writtenRate, fileRate) << what;

                    if (tails)
                    {
                        // In the chop's own frames: its frames, then whole tail blocks.
                        const auto rendered = (int) std::lround (audio.getNumSamples() * chopRate / fileRate);
                        const auto blocks = (int) std::lround ((rendered - frames) / (double) tailBlock);
                        EXPECT_GE (blocks, 8) << what << ": two quiet seconds at least";
                        EXPECT_EQ (audio.getNumSamples(), fileFrames (frames + blocks * tailBlock)) << what << ": its frames, then whole tail blocks";
                    }
                    else
                    {
                        EXPECT_EQ (audio.getNumSamples(), fileFrames (frames)) << what << ": its frames exactly";
                        EXPECT_NEAR (audio.getSample (0, audio.getNumSamples() - 1), 0.0f, 1.0e-3f) << what << ": its end reaches silence";
                    }

                    // Up to the declick at its end, the chop is what the long chop holds there:
                    // the same first frame, the same rise.
                    const auto fadeOut = juce::jmin (fileFrames (frames) / 2, declick);
                    const auto compared = juce::jmin (fileFrames (frames) - fadeOut, audio.getNumSamples());
                    float largest = 0.0f;
                    int at = -1;

                    for (int i = 0; i < compared; ++i)
                        if (const auto d = std::abs (audio.getSample (0, i) - reference.audio.getSample (0, i)); d > largest)
                            largest = d, at = i;

                    EXPECT_LT (largest, 1.0e-3f) << what << ": differs from the long chop by " << largest << " at frame " << at;
                    EXPECT_NEAR (audio.getSample (0, 0), 0.0f, converted ? 1.0e-3f : 0.0f) << what;
                    EXPECT_GT (audio.getMagnitude (0, 0, compared), 0.05f) << what << ": it sounds";
                }
            }
        }
    }
}

// One case a rate, so that the six run side by side.
INSTANTIATE_TEST_SUITE_P (EveryRate, ShortChopExport,
                          ::testing::Values (ExportRates { 44100.0, 0 }, ExportRates { 48000.0, 0 }, ExportRates { 96000.0, 0 },
                                             ExportRates { 48000.0, 44100 }, ExportRates { 44100.0, 48000 }, ExportRates { 96000.0, 44100 }),
                          [] (const ::testing::TestParamInfo<ExportRates>& rateCase) { return rateCaseName (rateCase.param); });

// A short chop in every format, decoded by ffmpeg: each lies where the track's audio does to within
// one frame, rises from silence as the WAV file read by the framework does, and lasts as long as
// the chop. ffmpeg ends an Ogg Vorbis file 128 frames early (at any length; the framework's reader
// reads them all), which is all the slack a length gets.
TEST (ChopExportThread, AShortChopInEveryFormatReadsBackByFfmpegFromItsFirstFrame)
{
    REQUIRE_TOOL ("ffmpeg");

    constexpr double chopRate = 48000.0;
    constexpr float declickSeconds = 0.015f;
    const auto start = (int) (0.3 * chopRate);
    const auto frames = (int) std::lround (0.086 * chopRate);   // 4,128 frames
    const auto declick = (int) std::lround (declickSeconds * chopRate);
    const auto window = declick / 4;
    const auto track = std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, (int) chopRate, chopRate));

    struct Case { const char* format; int lengthSlack; float levelSlack; };
    const Case cases[] = { { "wav", 0, 1.0e-4f }, { "aiff", 0, 1.0e-4f }, { "flac", 0, 1.0e-4f },
                           { "ogg", 128, 0.01f }, { "opus", 0, 0.01f }, { "mp3", 0, 0.01f } };

    juce::AudioBuffer<float> framework;   // the WAV file as the framework's reader sees it

    for (const auto& c : cases)
    {
        const TestFolder folder;
        ChopExportThread thread;
        thread.trackBuffers[0] = track;
        thread.renderSettings.declickFadeSeconds = declickSeconds;
        thread.format = c.format;
        thread.mode = ChopExport::ChopExportMode::Folder;
        thread.target = folder.get();
        auto job = chopNamed ("Short", start, start + frames);
        job.sourceSampleRate = (float) chopRate;
        job.chop.envelope.fadeInSeconds = job.chop.envelope.fadeOutSeconds = 0.0f;
        thread.jobs = { job };
        ASSERT_EQ (runToEnd (thread), ExportWorker::Outcome::succeeded) << c.format;

        const auto written = folder / (juce::String ("Short.") + c.format);
        const auto decoded = folder / "decoded.wav";
        const auto ran = ExportTestKit::runTool ("ffmpeg", { "-v", "error", "-i", written.getFullPathName(), "-ar", juce::String ((int) chopRate),
                                                             "-c:a", "pcm_f32le", decoded.getFullPathName() });
        ASSERT_EQ (ran.exitCode, 0) << c.format << ": " << ran.text;
        const auto audio = readAudio (decoded);

        if (framework.getNumSamples() == 0)
            framework = readAudio (written);

        ASSERT_GE (audio.getNumSamples(), 4 * declick) << c.format;
        EXPECT_NEAR (audio.getNumSamples(), frames, c.lengthSlack) << c.format;
        EXPECT_LE (std::abs (bestLag (audio, *track, start, declick, 2000, 5)), 1) << c.format;

        for (int w = 0; w < 8; ++w)
            EXPECT_NEAR (audio.getRMSLevel (0, w * window, window), framework.getRMSLevel (0, w * window, window), c.levelSlack)
                << c.format << ", " << w * window << " to " << (w + 1) * window;
    }
}
