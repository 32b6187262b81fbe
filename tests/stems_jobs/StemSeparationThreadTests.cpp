/*
 * Runs separation jobs against a scripted backend and checks the stems' shape, direction and
 * gains, the progress and turn reports, and how failed or outdated jobs end. Each test hands a job
 * and a ramp to a StemSeparationThread; all but the delivery test call makeResult directly, so the
 * job runs without the thread being started. The job's handlers write into the fixture's vectors,
 * while its backend works on the fixture's script and its currency is judged by the fixture's
 * generation.
 */
#include "StemJobsTestKit.h"

#include "stems/StemSeparationThread.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// One separation job of a track whose source is a ramp, run on the test thread with the fake
// backend; the live generation stands for the engine's.
class StemSeparationThreadTest : public ::testing::Test
{
protected:
    // The job keeps pointers into the fixture, so it must not outlive the test. Its stemGeneration
    // equals the live generation's starting value, 11; raising the live one makes the job
    // outdated.
    StemSeparationThread::Job makeJob (StemTrackFormat format)
    {
        StemSeparationThread::Job job;
        job.track = 4;
        job.format = format;
        job.stemGeneration = 11;
        job.liveGeneration = &generation;
        job.progressHandler = [this] (int p) { progress.push_back (p); };
        job.turnHandler = [this] (bool waiting) { turns.push_back (waiting); };
        // The backend works on the fixture's own script, not a copy: tests can change the script
        // after building the job and read the count of separations from it afterwards.
        job.backendFactory = [this] { return std::unique_ptr<StemSeparation::StemSeparationBackend> (new FakeStemBackend (script)); };
        return job;
    }

    // Each frame has its own value, so a shifted or reversed stem shows up: frame 500 is 0.5 on
    // the left and -0.5 on the right. The opposite signs make the two channels cancel in a mono
    // mix.
    static juce::AudioBuffer<float> source (int channels, int frames)
    {
        return makeStemBuffer (channels, frames, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * (float) i / 1000.0f; });
    }

    std::atomic<int64_t> generation { 11 };
    FakeStemBackend::Script script;
    std::vector<int> progress;
    std::vector<bool> turns;
};

// A separation that waits for another one's turn (another window's, at the user's gate) tells the
// engine that it waits and when its turn came, before its progress.
TEST_F (StemSeparationThreadTest, WaitingForAnotherSeparationsTurnIsPassedOn)
{
    for (const auto queued : { true, false })
    {
        script.queued = queued;
        // Both passes share the fixture, so the first pass's reports must go before the second.
        turns.clear();
        StemSeparationThread thread (source (2, 1000), 44100.0, makeJob ({ 1000, 2, 44100.0, false }));
        EXPECT_TRUE (thread.makeResult().ok);
        // A separation that never waits makes no report at all, not a lone false.
        const auto told = queued ? std::vector<bool> { true, false } : std::vector<bool>();
        EXPECT_EQ (turns, told) << "queued " << queued;
    }
}

TEST_F (StemSeparationThreadTest, StemsAreConvertedToTheTracksShapeAndDirection)
{
    // The format lists frames, channels, rate and reversal. The 48 kHz row checks shape and
    // metadata only, since resampled values need not equal the source's.
    const struct { const char* name; int sourceChannels; double sourceRate; StemTrackFormat format; } rows[] = {
        { "stereo at 44.1 kHz", 2, 44100.0, { 1000, 2, 44100.0, false } },
        { "a mono track takes the stems' first channel", 2, 44100.0, { 1000, 1, 44100.0, false } },
        { "a reversed track gets reversed stems", 2, 44100.0, { 1000, 2, 44100.0, true } },
        { "a 48 kHz engine", 2, 48000.0, { 1000, 2, 48000.0, false } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        progress.clear();
        StemSeparationThread thread (source (row.sourceChannels, 1000), row.sourceRate, makeJob (row.format));
        const auto result = thread.makeResult();

        ASSERT_TRUE (result.ok);
        EXPECT_EQ (result.track, 4);
        EXPECT_EQ (result.stemGeneration, 11);
        EXPECT_FALSE (result.fromCache);
        EXPECT_EQ (result.identity, makeTestIdentity());
        EXPECT_EQ (result.reversed, row.format.reversed);
        EXPECT_EQ (result.sampleRate, row.format.sampleRate);
        EXPECT_EQ (progress, (std::vector<int> { 10, 50, 98, 98 }));   // never above 98 before the install

        // The three arrays run in the same order, so index s picks one stem's gain, buffer and
        // mono mix.
        const float gains[] = { 0.1f, 0.2f, 0.3f, 0.4f };
        const juce::AudioBuffer<float>* stems[] = { &result.vocals, &result.drums, &result.bass, &result.other };
        const std::vector<float>* monos[] = { &result.vocalsMono, &result.drumsMono, &result.bassMono, &result.otherMono };

        for (int s = 0; s < 4; ++s)
        {
            // These stop the test on a wrong size, because the loop below reads by index.
            ASSERT_EQ (stems[s]->getNumChannels(), row.format.channels);
            ASSERT_EQ (stems[s]->getNumSamples(), row.format.frames);
            ASSERT_EQ (monos[s]->size(), (size_t) row.format.frames);

            // At equal rates the conversion is a copy: frame i of the stem is gain * source frame i.
            if (juce::approximatelyEqual (row.sourceRate, 44100.0))
                for (int i = 0; i < 1000; i += 111)
                {
                    // In the reversed row source frame 111 is expected at 999 - 111 = 888, where
                    // the vocals hold 0.1 * 0.111 = 0.0111.
                    const auto at = row.format.reversed ? 999 - i : i;
                    EXPECT_FLOAT_EQ (stems[s]->getSample (0, at), gains[s] * (float) i / 1000.0f);

                    if (row.format.channels == 2)
                    {
                        // The right channel mirrors the left, so their mix is zero up to rounding.
                        EXPECT_FLOAT_EQ (stems[s]->getSample (1, at), -gains[s] * (float) i / 1000.0f);
                        EXPECT_NEAR ((*monos[s])[(size_t) at], 0.0f, 1.0e-7f);
                    }
                }
        }
    }
}

TEST_F (StemSeparationThreadTest, AJobThatFailsOrIsNoLongerCurrentIsNotOk)
{
    // The last number tells how far the job got: 1 if the backend was run, 0 if the job ended
    // before that.
    const struct { const char* name; std::function<void (StemSeparationThread&)> prepare; bool noBackend; int separations; } rows[] = {
        { "the backend fails", [this] (StemSeparationThread&) { script.fail = true; }, false, 1 },
        { "no backend", [] (StemSeparationThread&) {}, true, 0 },
        { "the track's stems were reset while separating",
          [this] (StemSeparationThread&) { script.duringSeparation = [this] { ++generation; }; }, false, 1 },
        { "reset before the start", [this] (StemSeparationThread&) { ++generation; }, false, 0 },
        { "the thread asked to exit", [] (StemSeparationThread& t) { t.signalThreadShouldExit(); }, false, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Earlier rows raise the generation and leave failures, callbacks and counts in the
        // script; without this reset they would spill into the next row.
        generation = 11;
        script = {};
        auto job = makeJob ({ 1000, 2, 44100.0, false });

        // The factory has to be swapped before the job is moved into the thread.
        if (row.noBackend)
            job.backendFactory = [] { return std::unique_ptr<StemSeparation::StemSeparationBackend>(); };

        StemSeparationThread thread (source (2, 1000), 44100.0, std::move (job));
        // Runs once the thread exists but before its work begins, so a row can outdate the job or
        // ask the thread to exit in between.
        row.prepare (thread);
        const auto result = thread.makeResult();

        EXPECT_FALSE (result.ok);
        EXPECT_FALSE (result.clearCacheRecord || result.separateInstead || result.deferred);
        EXPECT_EQ (result.vocals.getNumSamples(), 0);
        EXPECT_EQ (script.separations, row.separations);
    }
}

// A backend that reports success but hands out no stems has failed: the track gets no silent
// stems to play and cache, and the producer reads that the separation failed.
TEST_F (StemSeparationThreadTest, ABackendThatSucceedsWithoutStemsFailsTheJob)
{
    script.noStems = true;
    StemSeparationThread thread (source (2, 1000), 44100.0, makeJob ({ 1000, 2, 44100.0, false }));
    const auto result = thread.makeResult();

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.vocals.getNumSamples(), 0);
    EXPECT_EQ (result.failure.kind, StemFailure::Kind::other);
    EXPECT_EQ (result.failure.reason, "the separation failed");
}

TEST_F (StemSeparationThreadTest, TheThreadDeliversItsResultOnTheMessageThread)
{
    // Declared before the thread, which it therefore outlives; empty means that nothing has
    // arrived yet.
    std::optional<StemJobResult> delivered;
    auto job = makeJob ({ 500, 2, 44100.0, false });
    job.resultHandler = [&delivered] (StemJobResult r)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        delivered = std::move (r);
    };

    StemSeparationThread thread (source (2, 500), 44100.0, std::move (job));
    thread.startThread();
    // The result comes through the message loop, so this thread must pump it rather than block.
    // The assertion also guards the dereferences below.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delivered.has_value(); }, 10000));
    // The result can arrive while the thread is still finishing, so its end is awaited separately.
    EXPECT_TRUE (thread.waitForThreadToExit (5000));
    EXPECT_TRUE (delivered->ok);
    EXPECT_EQ (delivered->other.getNumSamples(), 500);
}
}
