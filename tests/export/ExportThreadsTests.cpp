/*
 * Runs export workers on real threads and checks what the program sees of them: the flags,
 * percentage and texts in SessionStatus, the outcome, the revealed file and the files left on
 * disk. A worker is either handed to ExportThreads::start, after which this thread has to call
 * poll until exportRunning falls, or started directly, watched through getOutcome and joined with
 * stopThread. A cancel goes the other way: the test raises exportCancelRequested and the next poll
 * acts on it. Stem separation is replaced by a backend that merely scales the source, so its
 * results are quick and repeatable.
 */
#include "RenderTestKit.h"

#include "core/ThreadReaper.h"
#include "engine/jobs/ExportThreads.h"
#include "export/ChopExportThread.h"
#include "export/FullExportZipThread.h"
#include "export/StudioExportingThread.h"
#include "support/NothingLeftBehind.h"

#include <gtest/gtest.h>

using ExportTestKit::TestFolder;
using namespace RenderTestKit;

// The export threads' owner (flags, progress, completion and cancel without the audio thread), and
// the full export's six parts over a stand-in stem separation.
namespace
{
    // Doubles as a length: cast to int it is 44100 frames, one second of the tone.
    constexpr double exportRate = 44100.0;

    // Returns the worker unstarted, so a test can still alter its jobs before handing it to
    // start(). The jobs share one buffer and one end sample and differ in name alone, "Chop 1",
    // "Chop 2" and so on, which keeps their files apart in the zip.
    std::unique_ptr<ChopExportThread> chopExport (const TestFolder& folder, int chops, int framesEach)
    {
        auto thread = std::make_unique<ChopExportThread>();

        for (int i = 0; i < chops; ++i)
        {
            ChopExport::ChopExportJob job;
            job.endSample = framesEach;
            job.sourceSampleRate = (float) exportRate;
            job.fileBaseName = "Chop " + juce::String (i + 1);
            thread->jobs.push_back (job);
        }

        // Slot 0 is the one track given audio, and its buffer is exactly framesEach long, so each
        // job's endSample falls on the buffer's end and not past it.
        thread->trackBuffers[0] = std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, framesEach));
        thread->format = "wav";
        thread->mode = ChopExport::ChopExportMode::Zip;
        thread->target = folder / "Pool.zip";
        return thread;
    }

    // Polls as the owner's timer would until the export's flag falls.
    void pollUntilEnded (ExportThreads& threads, const SessionStatus& status)
    {
        // The flag is lowered from within poll(), on this thread, so waiting without polling would
        // not see the export end.
        while (status.jobs.exportRunning.load())
        {
            threads.poll();
            juce::Thread::sleep (2);
        }
    }

    // Splits the audio into four stems: the whole signal at four levels.
    struct FakeStemBackend : StemSeparation::StemSeparationBackend
    {
        // Makes separate() return false after it has reported its progress, as a separation that
        // breaks down late would.
        bool fail = false;
        bool noStems = false;   // succeeds, but hands out no stems

        bool isAvailable (juce::String&) const override { return true; }
        StemSeparation::StemProcessingIdentity getIdentity() const override { return {}; }

        // Takes the caller's samples over and passes them on to separate(), so both entry points
        // give the same stems and obey the same two switches.
        bool separateConsumingSource (juce::AudioBuffer<float>&& source, double sampleRate,
                                      StemSeparation::StemSeparationResult& result, const ProgressCallback& progress,
                                      const CancelCallback& cancelled) override
        {
            // The move leaves the samples in a local that lives until separate() has returned,
            // which takes its source by reference.
            const auto taken = std::move (source);
            return separate (taken, sampleRate, result, progress, cancelled);
        }

        bool separate (const juce::AudioBuffer<float>& source, double sampleRate, StemSeparation::StemSeparationResult& result,
                       const ProgressCallback& progress, const CancelCallback& cancelled) override
        {
            // Progress comes before the failure checks, so even a failing run has reported 100 by
            // the time it returns false.
            for (int p : { 0, 50, 100 })
                progress (p);

            if (fail || cancelled())
                return false;

            // Leaves before the result is touched: the caller gets true together with the empty
            // buffers and the sample rate it passed in.
            if (noStems)
                return true;

            result.sampleRate = sampleRate;
            // The order fixes the gains: vocals 0.2, drums 0.4, bass 0.6, other 0.8.
            const std::array<juce::AudioBuffer<float>*, 4> stems { &result.vocals, &result.drums, &result.bass, &result.other };

            for (size_t s = 0; s < stems.size(); ++s)
            {
                // Copy first, then scale: makeCopyOf also gives the stem the source's channels and
                // length, and the source itself stays unscaled for the next stem.
                stems[s]->makeCopyOf (source);
                stems[s]->applyGain (0.2f * (float) (s + 1));
            }

            return true;
        }
    };

    // One second of stereo tone, exported under the base name "Beat". Mode 0 takes destination as
    // the zip file to write, mode 1 as the folder that receives the parts.
    std::unique_ptr<FullExportZipThread> fullExport (int mode, const juce::File& destination, bool separationFails = false)
    {
        auto thread = std::make_unique<FullExportZipThread>();
        thread->source = std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, (int) exportRate));
        thread->sourceSampleRate = exportRate;
        thread->exportMode = mode;
        thread->destination = destination;
        thread->baseName = "Beat";
        thread->render.formatName = "wav";
        thread->render.skipLimiter = true;
        // The flag is captured by value because the worker calls this after fullExport has
        // returned, when the parameter no longer exists.
        thread->makeBackend = [separationFails]
        {
            auto backend = std::make_unique<FakeStemBackend>();
            backend->fail = separationFails;
            return backend;
        };
        return thread;
    }
}

TEST (ExportThreads, AnExportRaisesItsFlagsReportsProgressAndLowersThemWhenDone)
{
    // Declared first and so destroyed last, after threads and folder have gone.
    const NothingLeftBehind nothingLeft;   // no export thread outlives its test
    const TestFolder folder;
    SessionStatus status;
    juce::File revealed;
    // The callback stands in for the file manager. It records the file and returns true, meaning
    // that it could be shown; status and revealed are declared earlier, so they outlive the object
    // that refers to them.
    ExportThreads threads (status, [&revealed] (const juce::File& f) { revealed = f; return true; });

    threads.start (chopExport (folder, 3, 4410));
    // Read before any poll, so the flag has to be raised by start() itself.
    EXPECT_TRUE (status.jobs.exportRunning.load());

    pollUntilEnded (threads, status);
    EXPECT_EQ (threads.getLastOutcome(), ExportWorker::Outcome::succeeded);
    EXPECT_EQ (status.jobs.exportProgressPercent.load(), 100);
    EXPECT_FALSE (status.jobs.exportCancelRequested.load());
    EXPECT_FALSE (threads.isRunning());
    EXPECT_EQ (revealed, folder / "Pool.zip") << "shown on the message thread once it is written";
    EXPECT_EQ (folder.names(), juce::StringArray ("Pool.zip"));
}

// A failed export leaves its text for the producer and still shows what it kept; the next export
// starts without it.
TEST (ExportThreads, AFailedExportSaysWhatFailedAndShowsWhatItKept)
{
    const TestFolder folder;
    SessionStatus status;
    juce::File revealed;
    ExportThreads threads (status, [&revealed] (const juce::File& f) { revealed = f; return true; });

    // chopExport fills track 0 alone, so pointing the second job at track 4 leaves that job
    // without a source while the first can still be written. That gives the "1 of 2" in the text
    // below.
    auto thread = chopExport (folder, 2, 4410);
    thread->jobs[1].trackIndex = 4;   // a track without audio
    threads.start (std::move (thread));
    pollUntilEnded (threads, status);

    EXPECT_EQ (threads.getLastOutcome(), ExportWorker::Outcome::failed);
    EXPECT_TRUE (status.jobs.exportFailure.get().startsWith ("1 of 2 chops could not be written (Chop 2)")) << status.jobs.exportFailure.get();
    EXPECT_EQ (revealed, folder / "Pool.zip") << "the zip holds the chop that was written";

    threads.start (chopExport (folder, 1, 4410));
    // Checked before the second export is polled, so it is the start that clears the old text, not
    // the later success.
    EXPECT_TRUE (status.jobs.exportFailure.get().isEmpty());
    pollUntilEnded (threads, status);
    EXPECT_TRUE (status.jobs.exportFailure.get().isEmpty()) << "a success says nothing";
}

// Where no file manager can be opened, the producer is told where the export was written.
TEST (ExportThreads, AnExportNoFileManagerCouldShowSaysWhereItWasWritten)
{
    struct Case { bool opened; bool told; };

    // Two runs that differ only in what the reveal callback returns. The export succeeds in both;
    // just the notice changes.
    for (const auto c : { Case { true, false }, Case { false, true } })
    {
        const TestFolder folder;
        SessionStatus status;
        // Capturing c by reference is sound because threads is destroyed at the end of each pass,
        // before c is.
        ExportThreads threads (status, [&c] (const juce::File&) { return c.opened; });
        threads.start (chopExport (folder, 1, 4410));
        pollUntilEnded (threads, status);

        ASSERT_EQ (threads.getLastOutcome(), ExportWorker::Outcome::succeeded);
        EXPECT_EQ (status.jobs.writtenNotice.get(),
                   c.told ? "Written to " + (folder / "Pool.zip").getFullPathName() + " (no file manager could be opened to show it)" : juce::String());
    }
}

// A worker stuck where it cannot see the exit flag (a file system, an encoder) does not hold the
// message thread: the cancel lowers the flags at once and the reaper deletes the worker once it ends.
TEST (ExportThreads, ACancelDoesNotWaitForAStuckWorker)
{
    // Waits on an event and never looks at its exit flag, so only the test can let it go.
    struct StuckWorker : ExportWorker
    {
        StuckWorker (juce::WaitableEvent& e) : ExportWorker ("Stuck export"), unstuck (e) {}
        bool doExport() override { unstuck.wait(); return false; }
        juce::WaitableEvent& unstuck;
    };

    SessionStatus status;
    ExportThreads threads (status, {});
    juce::WaitableEvent unstuck;
    threads.start (std::make_unique<StuckWorker> (unstuck));

    // A single poll has to do it all: the worker cannot end before unstuck is signalled further
    // down, so a poll that waited for it would hang here.
    status.jobs.exportCancelRequested = true;
    threads.poll();

    EXPECT_FALSE (status.jobs.exportRunning.load()) << "lowered while the worker is still stuck";
    EXPECT_FALSE (status.jobs.exportCancelRequested.load());
    EXPECT_EQ (threads.getLastOutcome(), ExportWorker::Outcome::cancelled);
    EXPECT_TRUE (status.jobs.exportFailure.get().isEmpty()) << "a cancel is no failure";
    // The count comes from a static function and not from this test's threads object, so exactly 1
    // also relies on earlier tests having left no worker pending.
    EXPECT_EQ (ThreadReaper::getNumPendingThreads(), 1) << "the reaper holds it";

    unstuck.signal();
    // The worker refers to unstuck, a local of this test, so the test may not return until the
    // worker is gone.
    EXPECT_TRUE (ThreadReaper::waitForPendingThreads (10000));
}

TEST (ExportThreads, ACancelStopsTheThreadLowersTheFlagsAndLeavesNoZip)
{
    const NothingLeftBehind nothingLeft;   // no export thread outlives its test
    const TestFolder folder;
    SessionStatus status;
    juce::File revealed;
    ExportThreads threads (status, [&revealed] (const juce::File& f) { revealed = f; return true; });

    // 200 chops of one second each, 8,820,000 frames in all, so that the cancel lands while there
    // is still work to do.
    threads.start (chopExport (folder, 200, (int) exportRate));

    // There is no poll in this loop, so the percentage has to reach status without one.
    while (status.jobs.exportProgressPercent.load() == 0)   // it has begun its work
        juce::Thread::sleep (1);

    status.jobs.exportCancelRequested = true;
    threads.poll();

    // True at once after the poll, although the worker itself may still be winding down in the
    // reaper.
    EXPECT_FALSE (threads.isRunning());
    EXPECT_EQ (threads.getLastOutcome(), ExportWorker::Outcome::cancelled);
    EXPECT_FALSE (status.jobs.exportRunning.load());
    EXPECT_FALSE (status.jobs.exportCancelRequested.load());
    EXPECT_EQ (revealed, juce::File());
    // Has to come before the look into the folder: until the worker has ended, its unfinished zip
    // may still be there.
    EXPECT_TRUE (ThreadReaper::waitForPendingThreads (10000)) << "the worker ends by itself";
    EXPECT_TRUE (folder.names().isEmpty());
}

TEST (FullExport, AZipHoldsTheSixParts)
{
    const NothingLeftBehind nothingLeft;   // no export thread outlives its test
    const TestFolder folder;
    SessionStatus status;
    ExportThreads threads (status, {});

    threads.start (fullExport (0, folder / "Beat.zip"));
    pollUntilEnded (threads, status);

    ASSERT_EQ (threads.getLastOutcome(), ExportWorker::Outcome::succeeded);
    // The zip is the sole entry, so no part or temporary file was left beside it.
    EXPECT_EQ (folder.names(), juce::StringArray ("Beat.zip"));

    juce::ZipFile zip (folder / "Beat.zip");
    juce::StringArray names;

    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);

    // The arrays are compared in order, so this fixes the sequence of the entries as well as their
    // names.
    EXPECT_EQ (names, (juce::StringArray { "Beat (Effected).wav", "Beat (Original).wav", "Beat (Vocals).wav",
                                           "Beat (Drums).wav", "Beat (Bass).wav", "Beat (Other).wav" }));
}

// One existing part is enough to take a base name: "Beat (Effected).wav" rules out "Beat" and
// "Beat 2 (Drums).wav" rules out "Beat 2", so all six parts go out as "Beat 3". That keeps a set
// under one name and overwrites nothing.
TEST (FullExport, AFolderExportTakesTheFirstFreeBaseName)
{
    const NothingLeftBehind nothingLeft;   // no export thread outlives its test
    const TestFolder folder;
    (folder / "Beat (Effected).wav").replaceWithText ("older");
    (folder / "Beat 2 (Drums).wav").replaceWithText ("older");

    auto thread = fullExport (1, folder.get());
    ProgressLog log;
    // Set before the thread starts, or the first value, 2, could be missed.
    thread->onProgress = log.recorder();
    thread->startThread();

    while (thread->getOutcome() == ExportWorker::Outcome::running)
        juce::Thread::sleep (2);

    // The outcome can be set shortly before the thread function returns. A timeout of -1 waits for
    // that return without limit, so the thread object is not destroyed while it runs.
    thread->stopThread (-1);
    ASSERT_EQ (thread->getOutcome(), ExportWorker::Outcome::succeeded);

    for (int part = 0; part < FullExportZipThread::numParts; ++part)
    {
        const auto suffix = FullExportZipThread::partSuffix (part);
        EXPECT_TRUE ((folder / ("Beat 3" + suffix + ".wav")).existsAsFile()) << suffix;
    }

    EXPECT_EQ ((folder / "Beat (Effected).wav").loadFileAsString(), "older");

    // Not cached: 2, the separation up to 60, the render from 62 to 80, then 85, 95 and 100.
    EXPECT_EQ (log.values.front(), 2);
    // The backend's own 100 arrives here as 60, the end of the separation's share of the whole.
    EXPECT_TRUE (log.contains (60) && log.contains (80) && log.contains (85) && log.contains (95));
    EXPECT_EQ (log.values.back(), 100);
    EXPECT_TRUE (log.neverFalls());
}

// Even the two parts that need no stems, the effected and the original, are held back when the
// separation fails, so the folder stays empty.
TEST (FullExport, AFailedSeparationWritesNothingAndFails)
{
    const NothingLeftBehind nothingLeft;   // no export thread outlives its test
    const TestFolder folder;
    auto thread = fullExport (1, folder.get(), true);
    thread->startThread();

    while (thread->getOutcome() == ExportWorker::Outcome::running)
        juce::Thread::sleep (2);

    thread->stopThread (-1);
    EXPECT_EQ (thread->getOutcome(), ExportWorker::Outcome::failed);
    EXPECT_TRUE (folder.names().isEmpty());
}

// A separation that reports success but hands out no stems fails as a failed one does, before any
// part is written.
TEST (FullExport, ASeparationWithoutStemsWritesNothingAndFails)
{
    const NothingLeftBehind nothingLeft;   // no export thread outlives its test
    const TestFolder folder;
    auto thread = fullExport (1, folder.get());
    // Replaces the backend that fullExport set, which has to happen before startThread.
    thread->makeBackend = []
    {
        auto backend = std::make_unique<FakeStemBackend>();
        backend->noStems = true;
        return backend;
    };

    thread->startThread();

    while (thread->getOutcome() == ExportWorker::Outcome::running)
        juce::Thread::sleep (2);

    thread->stopThread (-1);
    EXPECT_EQ (thread->getOutcome(), ExportWorker::Outcome::failed);
    // A success without stems gets the text of a failed separation, so the producer is not left
    // with silent or missing parts.
    EXPECT_EQ (thread->getFailureText(), "The stems could not be separated. Nothing was kept.");
    EXPECT_TRUE (folder.names().isEmpty());
}

// A second of the tone, faded out over its last 10 ms, at each source rate; converted to another
// rate (RateExport) it starts at its first frame, holds the converted length exactly and its end
// reaches the source's silence.
TEST (StudioExport, TheTrackIsWrittenAtTheExportRateOrItsOwn_RateExport)
{
    const NothingLeftBehind nothingLeft;   // no export thread outlives its test
    // A target of 0 keeps the source's rate. frames is the length expected in the file, one second
    // at the written rate: 96000 source frames at 96 kHz become 44100 at 44.1 kHz.
    struct Case { int target; double source; double rate; int frames; };

    for (const auto c : { Case { 0, exportRate, 44100.0, 44100 }, Case { 44100, exportRate, 44100.0, 44100 }, Case { 48000, exportRate, 48000.0, 48000 },
                          Case { 44100, 48000.0, 44100.0, 44100 }, Case { 44100, 96000.0, 44100.0, 44100 } })
    {
        const auto row = juce::String (c.source) + " Hz to " + juce::String (c.target);
        const auto frames = (int) c.source;
        auto source = ExportTestKit::sine (2, frames, c.source);
        // 441 frames at 44.1 kHz, 480 at 48 kHz and 960 at 96 kHz.
        const auto fade = (int) (0.01 * c.source);

        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            source.applyGainRamp (ch, frames - fade, fade, 1.0f, 0.0f);

        const TestFolder folder;
        SessionStatus status;
        ExportThreads threads (status, {});
        auto thread = std::make_unique<StudioExportingThread>();
        thread->source = std::make_shared<const juce::AudioBuffer<float>> (source);
        thread->sourceSampleRate = c.source;
        thread->targetSampleRate = c.target;
        thread->render.formatName = "wav";
        thread->render.outputPath = (folder / "Track.wav").getFullPathName();
        // Counted in source frames, not in frames of the written file: 96000 in the last row,
        // though that file holds 44100.
        thread->render.endSample = frames;
        threads.start (std::move (thread));
        pollUntilEnded (threads, status);

        ASSERT_EQ (threads.getLastOutcome(), ExportWorker::Outcome::succeeded) << row;
        double written = 0.0;
        const auto audio = readAudio (folder / "Track.wav", &written);
        EXPECT_EQ (written, c.rate) << row;
        // Fatal on a wrong length, because the last sample is read by index below.
        ASSERT_EQ (audio.getNumSamples(), c.frames) << row;
        EXPECT_EQ (status.jobs.exportProgressPercent.load(), 100);

        // The same tone made directly at the written rate. A best lag of 0 against it shows that
        // the conversion neither delayed the audio nor cut its start.
        const auto heard = ExportTestKit::sine (2, c.frames, c.rate);
        EXPECT_EQ (bestLag (audio, heard, 0, 200, 4000, 30), 0) << row << ": starts at its first frame";
        // Without the fade the tone would fail this: at 44.1 kHz its last left sample is about
        // -0.031, well beyond the 0.001 allowed.
        EXPECT_NEAR (audio.getSample (0, c.frames - 1), 0.0f, 1.0e-3f) << row << ": its end reaches the fade's silence";
    }
}

// The output's parent, "taken", is an ordinary file, so no folder can be made there and the writer
// cannot open its output, whatever rights the test runs with.
TEST (StudioExport, AFileThatCannotBeWrittenSaysSo)
{
    const TestFolder folder;
    (folder / "taken").replaceWithText ("a file where the folder would be");
    SessionStatus status;
    ExportThreads threads (status, {});
    auto thread = std::make_unique<StudioExportingThread>();
    thread->source = std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, (int) exportRate));
    thread->sourceSampleRate = exportRate;
    thread->render.formatName = "wav";
    thread->render.outputPath = (folder / "taken").getChildFile ("Track.wav").getFullPathName();
    thread->render.endSample = (int) exportRate;
    threads.start (std::move (thread));
    pollUntilEnded (threads, status);

    EXPECT_EQ (threads.getLastOutcome(), ExportWorker::Outcome::failed);
    // The text names the file without its path, and the worker's failure reaches status through
    // the polling above.
    EXPECT_EQ (status.jobs.exportFailure.get(), "\"Track.wav\" could not be written: the disk may be full, or the folder read-only. Nothing was kept.");
}
