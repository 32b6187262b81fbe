// The helper's job thread against a scripted backend: its lines, its regions and how each failure
// ends it, with real shared-memory regions made the way the plug-in makes them.
#include "StemJobRegions.h"

#include "stem_helper/JobThread.h"

#include "platform/linux/PrivateFiles.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

using namespace StemSeparation;

namespace
{
// Reports the given progress values, then fails with failureText, throws, or hands out stems of
// the given geometry whose samples are the source's first channel scaled by the stem's number.
struct ScriptedBackend : StemSeparationBackend
{
    enum class Outcome { stems, failure, outOfMemory, exception };

    // Whatever is set here is reported in full before the outcome takes effect, so a failing
    // script still produces its progress lines.
    std::vector<int> progressValues { 1, 4, 8, 52, 95, 98, 100 };
    Outcome outcome = Outcome::stems;
    juce::String failureText;
    int stemChannels = 2;
    // Added to the expected stem length: -1 turns 1000 expected frames into 999.
    int stemFramesAdjustment = 0;
    double stemRate = 44100.0;

    // These two point into the fixture, since the backend belongs to the job and may be gone when
    // a test looks at what it received. They must be set before separateConsumingSource, which
    // writes through them unchecked.
    juce::AudioBuffer<float>* receivedSource = nullptr;
    double* receivedRate = nullptr;
    juce::String lastError;

    bool isAvailable (juce::String&) const override { return true; }
    StemProcessingIdentity getIdentity() const override { return makeDemucsOpenVinoIdentity ({}, {}); }

    // The job must hand its source over by move. Landing in this overload records a test failure,
    // and the false ends the job unsuccessfully as well.
    bool separate (const juce::AudioBuffer<float>&, double, StemSeparationResult&,
                   const ProgressCallback&, const CancelCallback&) override
    {
        ADD_FAILURE() << "the job separates with separateConsumingSource";
        return false;
    }

    bool separateConsumingSource (juce::AudioBuffer<float>&& source, double rate, StemSeparationResult& result,
                                  const ProgressCallback& progress, const CancelCallback& cancelled) override
    {
        EXPECT_FALSE (cancelled());
        *receivedSource = std::move (source);
        *receivedRate = rate;

        for (auto value : progressValues)
            progress (value);

        // The two throws are kept apart because the job gives them different endings: outOfMemory
        // for bad_alloc, separationFailed for other exceptions.
        if (outcome == Outcome::outOfMemory)
            throw std::bad_alloc();
        if (outcome == Outcome::exception)
            throw std::runtime_error ("no");
        if (outcome == Outcome::failure)
        {
            // Set before returning false, because the job gets the text through the callable that
            // start() pairs with this backend.
            lastError = failureText;
            return false;
        }

        // Measured on receivedSource, as source has been moved from by now. 48000 frames at 48 kHz
        // give 44100; 1000 frames at 44.1 kHz give 1000 before the adjustment.
        const auto frames = (int) stemFramesFor (receivedSource->getNumSamples(), rate) + stemFramesAdjustment;
        int number = 0;

        // This order sets the numbers: vocals 1, drums 2, bass 3, other 4. The whole-job test
        // counts its regions in the same order.
        for (auto* stem : { &result.vocals, &result.drums, &result.bass, &result.other })
        {
            ++number;
            stem->setSize (stemChannels, frames);

            // The value depends on stem, channel and frame, not on the source. Drums, channel 1,
            // frame 22050 is 21 + 0.02205 = 21.02205. Over 44100 frames the frame part stays below
            // 0.045, so stems and channels cannot be mistaken for each other.
            for (int channel = 0; channel < stemChannels; ++channel)
                for (int frame = 0; frame < frames; ++frame)
                    stem->setSample (channel, frame, (float) (number * 10 + channel) + (float) frame * 1.0e-6f);
        }

        // Independent of the frame count, so a script can report a wrong rate on stems of the
        // right length.
        result.sampleRate = stemRate;
        return true;
    }
};

class StemJobThreadTest : public ::testing::Test
{
protected:
    // The default shape, two channels of 1000 frames at 44.1 kHz, is what the tests that start the
    // job without runJobOn size their regions for; at this rate the stems have 1000 frames too.
    StemJobThreadTest()
    {
        job.jobId = regions->getJobId();
        job.modelXmlFile = folder.getFolder().getChildFile ("model.xml");
        job.modelBinFile = folder.getFolder().getChildFile ("model.bin");
        job.numThreads = 3;
        job.sourceSampleRate = 44100.0;
        job.sourceChannels = 2;
        job.sourceFrames = 1000;
    }

    // A new job id with no regions yet, and nothing heard from a job.
    void freshJob()
    {
        regions = std::make_unique<StemJobRegions> (StemJobRegions::makeJobId());
        job.jobId = regions->getJobId();
        // Cleared without the lock: waitForEnding has already destroyed the previous job's thread,
        // so nothing else touches these.
        lines.clear();
        endings.clear();
        finished.reset();
    }

    // Starts the job with the scripted backend; lines and the ending are collected.
    void start()
    {
        JobThread::Services services;
        services.emitLine = [this] (const juce::String& line)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            lines.add (line);
        };
        services.finish = [this] (const JobThread::Ending& ending)
        {
            // The ending is stored before the signal, so whoever wakes finds it. Endings go into a
            // vector so that a job ending twice would show up in the count.
            const std::lock_guard<std::mutex> lock (mutex);
            endings.push_back (ending);
            finished.signal();
        };
        services.requests = &requests;
        services.gateLockFile = folder.getFolder().getChildFile ("gate").getChildFile ("gate.lock");
        services.runtimeFolder = folder.getFolder().getChildFile ("runtime");
        // The job gets a copy of the script, so backend has to be set up before start(); what the
        // copy receives comes back through the two pointers.
        services.makeBackend = [this] (const DemucsBackendConfig& config)
        {
            receivedConfig = config;
            auto made = std::make_unique<ScriptedBackend> (backend);
            made->receivedSource = &receivedSource;
            made->receivedRate = &receivedRate;
            // Taken before made is moved away. The callable reads lastError from the backend held
            // in the same StemJobBackend, so it must not be called after that backend is gone.
            auto* scripted = made.get();
            return StemJobBackend { std::move (made), [scripted] { return scripted->lastError; } };
        };

        thread = std::make_unique<JobThread> (job, std::move (services));
        thread->startThread();
    }

    // The ending, once the job has one (within a few seconds).
    JobThread::Ending waitForEnding()
    {
        EXPECT_TRUE (finished.wait (10000)) << "the job did not end; lines: " << linesSoFar().joinIntoString (" | ");
        // The thread goes before the endings are counted and before the caller can set up another
        // job.
        thread.reset();
        const std::lock_guard<std::mutex> lock (mutex);
        EXPECT_EQ (endings.size(), 1u);
        return endings.empty() ? JobThread::Ending { StemHelperExitCode::peerGone, "none" } : endings.front();
    }

    // Returns a copy made under the lock, so callers can search or join it while the job goes on
    // writing.
    juce::StringArray linesSoFar()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }

    // Waits until the job has written line (within a few seconds).
    bool waitForLine (const juce::String& line)
    {
        // 1000 attempts 5 ms apart, so about five seconds. The whole line has to match, not a part
        // of it.
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            if (linesSoFar().contains (line))
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    }

    // The plug-in's part up to "run": regions made, source in, names removed after "mapped".
    void shareSourceAndRun (const juce::AudioBuffer<float>& source)
    {
        // A failed ASSERT leaves this helper but not the test calling it: runJobOn still returns
        // its source, and waitForEnding then reports the job that did not end.
        ASSERT_TRUE (regions->createAll (source.getNumChannels(), source.getNumSamples(),
                                        stemFramesFor (source.getNumSamples(), job.sourceSampleRate)));
        regions->writeSource (source);
        requests.mapRequested.signal();
        ASSERT_TRUE (waitForLine ("mapped"));
        // The names are needed until the job has opened the regions; after that, both sides'
        // mappings stay valid without them.
        regions->unlinkNames();
        requests.runRequested.signal();
    }

    // A whole job over a numbered source of that shape; returns the source.
    juce::AudioBuffer<float> runJobOn (int channels, int frames, double rate)
    {
        // The shape must be in job before start() passes it to the thread, and must agree with the
        // regions made from the same source.
        job.sourceChannels = channels;
        job.sourceFrames = frames;
        job.sourceSampleRate = rate;
        auto source = makeNumberedSource (channels, frames);
        start();
        shareSourceAndRun (source);
        return source;
    }

    PrivateTemporaryFolder folder { "stem-job-test-" };
    std::unique_ptr<StemJobRegions> regions = std::make_unique<StemJobRegions> (StemJobRegions::makeJobId());
    Job job;
    StemHelperRequests requests;
    ScriptedBackend backend;

    // Guards lines and endings. The received values below are not guarded, so tests read them
    // after waitForEnding.
    std::mutex mutex;
    juce::StringArray lines;
    std::vector<JobThread::Ending> endings;
    juce::WaitableEvent finished;

    DemucsBackendConfig receivedConfig;
    juce::AudioBuffer<float> receivedSource;
    double receivedRate = 0.0;
    // Declared last and so destroyed first, while the requests, mutex and other members its
    // callbacks use still exist.
    std::unique_ptr<JobThread> thread;
};
}

TEST_F (StemJobThreadTest, AWholeJobSharesTheSourceAndWritesPlanarStems)
{
    const auto source = runJobOn (2, 48000, 48000.0);

    const auto ending = waitForEnding();
    EXPECT_EQ (ending.code, StemHelperExitCode::success);
    EXPECT_EQ (linesSoFar().joinIntoString (" | "),
               "ready | mapped | consumed | progress 1 | progress 4 | progress 8 | progress 52 | progress 95 | "
               "progress 98 | progress 100 | done");

    // The backend got the source as the plug-in wrote it, and the job's configuration.
    ASSERT_EQ (receivedSource.getNumChannels(), 2);
    ASSERT_EQ (receivedSource.getNumSamples(), 48000);
    // Compared bit for bit at the source's own 48 kHz: the job passes the samples on without
    // converting them.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (receivedSource.getReadPointer (channel), source.getReadPointer (channel), 48000 * sizeof (float)), 0);
    EXPECT_EQ (receivedRate, 48000.0);
    EXPECT_EQ (receivedConfig.runtimeFolder, folder.getFolder().getChildFile ("runtime"));
    EXPECT_EQ (receivedConfig.modelXmlFile, job.modelXmlFile);
    EXPECT_EQ (receivedConfig.modelBinFile, job.modelBinFile);
    EXPECT_EQ (receivedConfig.numThreads, 3);
    EXPECT_TRUE (receivedConfig.modelDigest1.isEmpty() && receivedConfig.modelDigest2.isEmpty());

    // 48000 frames at 48 kHz make stems of 44100 frames, in the order vocals, drums, bass, other.
    int number = 0;
    // Read through the plug-in's own mappings, as the names were removed during the run. The
    // frames checked include the first and last of each channel.
    for (auto region : { StemHelperRegion::vocals, StemHelperRegion::drums, StemHelperRegion::bass, StemHelperRegion::other })
    {
        ++number;
        const auto stem = regions->readStem (region, 44100);
        for (int channel = 0; channel < 2; ++channel)
            for (int frame : { 0, 1, 22050, 44099 })
                EXPECT_EQ (stem.getSample (channel, frame), (float) (number * 10 + channel) + (float) frame * 1.0e-6f)
                    << "stem " << number << " channel " << channel << " frame " << frame;
    }
}

TEST_F (StemJobThreadTest, RegionsAreCheckedAgainstTheJobsSizesBeforeMapped)
{
    struct Case
    {
        const char* name;
        juce::int64 inputBytesAdjustment;
        bool makeDrums;
        mode_t bassMode;
        bool mapped;
    };

    const Case cases[] = {
        { "input of exactly the size", 0, true, 0600, true },
        { "input larger than needed", 4096, true, 0600, true },
        { "input one byte short", -1, true, 0600, false },
        { "drums missing", 0, false, 0600, false },
        { "bass readable by others", 0, true, 0640, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshJob();

        // Two channels of 1000 four-byte floats are 8000 bytes, so the rows give 8000, 12096 and
        // 7999. The sum is signed because an adjustment can be negative.
        const auto inputBytes = (size_t) ((juce::int64) 2 * 1000 * 4 + c.inputBytesAdjustment);
        ASSERT_TRUE (regions->create (StemHelperRegion::input, inputBytes));
        for (auto region : { StemHelperRegion::vocals, StemHelperRegion::drums, StemHelperRegion::bass, StemHelperRegion::other })
        {
            if (region != StemHelperRegion::drums || c.makeDrums)
            {
                // A stem needs 1000 frames of two four-byte floats, 8 bytes a frame.
                ASSERT_TRUE (regions->create (region, 1000 * 8));
            }
        }
        ASSERT_TRUE (regions->setMode (StemHelperRegion::bass, c.bassMode));

        start();
        // Both requests are given at once, so a refused job ends because of its regions and not
        // for want of a request.
        requests.mapRequested.signal();
        requests.runRequested.signal();
        const auto ending = waitForEnding();

        if (c.mapped)
        {
            EXPECT_EQ (ending.code, StemHelperExitCode::success);
        }
        else
        {
            EXPECT_EQ (ending.code, StemHelperExitCode::sharedMemoryFailed);
            EXPECT_EQ (ending.message, "could not map the shared memory regions");
            EXPECT_EQ (linesSoFar().joinIntoString (" | "), "ready");
        }

        // The helper never removes a region's name.
        EXPECT_TRUE (regions->nameExists (StemHelperRegion::input));
        EXPECT_TRUE (regions->nameExists (StemHelperRegion::other));
    }
}

TEST_F (StemJobThreadTest, RunBeforeMapWaitsForMapAndThenGoesOnAtOnce)
{
    ASSERT_TRUE (regions->createAll (2, 1000, 1000));
    regions->writeSource (makeNumberedSource (2, 1000));
    // Signalled before the thread exists, so the request has to be kept until the job gets to it.
    requests.runRequested.signal();
    start();

    ASSERT_TRUE (waitForLine ("ready"));
    // Gives a job that wrongly took "run" for "map" time to write a further line.
    juce::Thread::sleep (100);
    EXPECT_EQ (linesSoFar().joinIntoString (" | "), "ready");   // "run" alone maps nothing

    requests.mapRequested.signal();
    EXPECT_EQ (waitForEnding().code, StemHelperExitCode::success);
    // An index past the end yields an empty string in a juce::StringArray, so too few lines fail
    // the comparison instead of crashing.
    EXPECT_EQ (linesSoFar()[1], "mapped");
    EXPECT_EQ (linesSoFar()[2], "consumed");
}

TEST_F (StemJobThreadTest, EachFailureEndsWithItsCodeAndText)
{
    using Outcome = ScriptedBackend::Outcome;

    struct Case
    {
        const char* name;
        std::vector<int> progress;
        Outcome outcome;
        int stemChannels;
        int stemFramesAdjustment;
        double stemRate;
        StemHelperExitCode code;
        juce::String message;
    };

    // The first three rows fix the border between the failure codes: 1 alone still counts as
    // loading, while 4 counts as separating even if a smaller value follows. The last three let
    // the backend succeed, and the job must refuse its stems.
    const Case cases[] = {
        { "model load fails after 1", { 1 }, Outcome::failure, 2, 0, 44100.0,
          StemHelperExitCode::modelLoadFailed, "could not load libopenvino_c.so.2460" },
        { "separation fails after 4", { 1, 4 }, Outcome::failure, 2, 0, 44100.0,
          StemHelperExitCode::separationFailed, "ov_infer_request_infer failed" },
        { "a smaller value after 4 still counts as past the load", { 1, 4, 2 }, Outcome::failure, 2, 0, 44100.0,
          StemHelperExitCode::separationFailed, "late" },
        { "memory runs out", { 1 }, Outcome::outOfMemory, 2, 0, 44100.0,
          StemHelperExitCode::outOfMemory, "out of memory" },
        { "another exception", { 1, 4, 8 }, Outcome::exception, 2, 0, 44100.0,
          StemHelperExitCode::separationFailed, "unexpected exception" },
        { "a mono stem", {}, Outcome::stems, 1, 0, 44100.0,
          StemHelperExitCode::sharedMemoryFailed, "a stem does not have the geometry the plugin expects" },
        { "a stem one frame short", {}, Outcome::stems, 2, -1, 44100.0,
          StemHelperExitCode::sharedMemoryFailed, "a stem does not have the geometry the plugin expects" },
        { "stems at another rate", {}, Outcome::stems, 2, 0, 48000.0,
          StemHelperExitCode::sharedMemoryFailed, "a stem does not have the geometry the plugin expects" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshJob();

        backend.progressValues = c.progress;
        backend.outcome = c.outcome;
        // The expected message doubles as the backend's error text, which must reach the ending
        // unchanged. In rows that throw or make stems the backend does not use it, so there the
        // text is the job's own.
        backend.failureText = c.message;
        backend.stemChannels = c.stemChannels;
        backend.stemFramesAdjustment = c.stemFramesAdjustment;
        backend.stemRate = c.stemRate;

        runJobOn (2, 1000, 44100.0);
        const auto ending = waitForEnding();

        EXPECT_EQ (ending.code, c.code);
        EXPECT_EQ (ending.message, c.message);
        EXPECT_FALSE (linesSoFar().contains ("done"));
        // For example, progress { 1, 4, 8 } makes six lines and an empty list three; a failure
        // adds no line of its own.
        EXPECT_EQ (linesSoFar().size(), 3 + (int) c.progress.size());   // ready, mapped, consumed, the progress
    }
}

TEST_F (StemJobThreadTest, AMonoSourceOfTwoFramesIsSharedAsIs)
{
    // The source stays mono on its way to the backend, yet the scripted stems have two channels
    // and the job succeeds: the stems' channel count does not follow the source's.
    const auto source = runJobOn (1, 2, 44100.0);

    EXPECT_EQ (waitForEnding().code, StemHelperExitCode::success);
    ASSERT_EQ (receivedSource.getNumChannels(), 1);
    ASSERT_EQ (receivedSource.getNumSamples(), 2);
    EXPECT_EQ (receivedSource.getSample (0, 1), source.getSample (0, 1));
}
