/*
 * Checks how the engine hands work between the audio thread, the message thread and background
 * workers, and how it prepares its processors and picks up session settings. A typical test acts
 * through onAudioThread, looks at the engine's inner state through parts(), and then pumps
 * messages so that the deferred half of the work can happen. That order matters, because the
 * checks made before the pump show what the audio thread left for others to do. The import and
 * resample fixtures replace the step that creates the real worker with a hook that records the
 * request and supplies a FakeWorker. The shared destroyed counter then tells whether a worker has
 * been deleted or merely handed over.
 */
#include "FakeWorker.h"

#include "core/ThreadReaper.h"
#include "engine/voice/CompressorMeterRecord.h"
#include "support/EngineRig.h"
#include "support/HangGuard.h"
#include "support/JuceTestEnvironment.h"
#include "support/ProcessorEngineTest.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// The bound the engine's teardown gives each of its workers before the reaper takes it.
constexpr int teardownWorkerBoundMs = 5000;

// A last guard against a hang, never a measure of speed: far past any bound of the teardown.
constexpr int hangGuardMs = 60000;

class EngineTest : public EngineRigTest
{
protected:
    // Held by reference by each FakeWorker, some of which outlive the engine in the reaper, so it
    // lives in the fixture and not in a test's engine. A test that leaves a worker behind has to
    // wait for its deletion before the fixture goes.
    std::atomic<int> destroyed { 0 };
};
}

TEST_F (ProcessorEngineTest, TheProcessorOwnsOneEngine)
{
    ASSERT_NE (processor->engine, nullptr);
    // The engine's session and status are the processor itself, seen through two base classes. The
    // casts are needed because with several bases each subobject can sit at a different address.
    EXPECT_EQ (&parts().session(), static_cast<SessionModel*> (processor.get()));
    EXPECT_EQ (&parts().status(), static_cast<SessionStatus*> (processor.get()));
    EXPECT_EQ (parts().voice().activeTrack, 0);
    EXPECT_EQ (parts().trigger().keyMap.page, 1);
    EXPECT_EQ (parts().jobs().resampling.resamplingTrack, -1);
}

TEST_F (EngineTest, TasksReportWhetherTheRingTookThem)
{
    int ran = 0;

    // The ring takes 127 tasks while nothing drains it, and the next one is refused instead of
    // overwriting an older task.
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE (engine().queueTask ([&ran] (RealtimeManager&) { ++ran; }));

    // Adds 1000 where the accepted tasks add 1, so a refused task that ran anyway would show up
    // below as 1127 and not as a miscount by one.
    EXPECT_FALSE (engine().queueTask ([&ran] (RealtimeManager&) { ran += 1000; }));

    onAudioThread ([&] { parts().runPendingTasks(); });
    EXPECT_EQ (ran, 127);
}

// A task that posts a task: the follow-up waits in the audio thread's own ring (the task ring and
// its producers' lock are for the other threads) and runs at the start of the next block.
TEST_F (EngineTest, ATaskPostedFromTheAudioThreadRunsAtTheNextBlock)
{
    rig.prepare (48000.0, 256);

    int block = 0;
    std::vector<std::pair<char, int>> ran;   // task, block it ran in
    // Neither 99 nor the -1 below is an expected result, so the checks at the end also fail if the
    // first task never ran.
    size_t taskRingGrowth = 99;
    int audioRingPending = -1;

    ASSERT_TRUE (engine().queueTask ([&] (RealtimeManager& e)
    {
        ran.emplace_back ('a', block);
        // Only the difference between this count and the later one is tested, so it does not
        // matter whether the running task still counts as pending.
        const auto taskRingBefore = EngineParts (e).voice().taskScheduler.getNumPending();
        const auto posted = e.queueTask ([&] (RealtimeManager& e2)
        {
            ran.emplace_back ('b', block);
            e2.queueTask ([&] (RealtimeManager&) { ran.emplace_back ('c', block); });
        });

        // Noted right after the post returns: a '+' that stands before 'b' shows that the post
        // succeeded and did not run the follow-up on the spot.
        ran.emplace_back (posted ? '+' : '-', block);
        taskRingGrowth = EngineParts (e).voice().taskScheduler.getNumPending() - taskRingBefore;
        audioRingPending = EngineParts (e).voice().audioThreadTasks.getNumPending();
    }));

    // The tasks hold block by reference, so each records the block it really ran in. Block 1 runs
    // a, which posts b; block 2 runs b, which posts c; block 3 runs c. Block 4 shows that nothing
    // runs twice.
    for (block = 1; block <= 4; ++block)
        onAudioThread ([&] { engine().beginAudioBlock(); });

    const std::vector<std::pair<char, int>> expected { { 'a', 1 }, { '+', 1 }, { 'b', 2 }, { 'c', 3 } };
    EXPECT_EQ (ran, expected);
    EXPECT_EQ (taskRingGrowth, 0u) << "the follow-up never entered the task ring";
    EXPECT_EQ (audioRingPending, 1);
    EXPECT_EQ (parts().voice().audioThreadTasks.getNumPending(), 0);
}

TEST_F (EngineTest, JobsFromTheAudioThreadGoThroughTheDrainedQueue)
{
    bool ran = false;

    onAudioThread ([&] { EXPECT_TRUE (engine().postToMessageThread ([&ran] (RealtimeManager&) { ran = true; })); });

    // Read before any messages are pumped, while the job still sits in the queue. Only posts from
    // the audio thread go this way.
    EXPECT_EQ (parts().voice().messageThreadQueue.getNumPending(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ran; }, 2000));
    EXPECT_EQ (parts().voice().messageThreadQueue.getNumPending(), 0);
}

TEST_F (EngineTest, JobsFromOtherThreadsAreAsynchronousMessages)
{
    bool ran = false;

    // Posted from the test's own thread, so the job bypasses messageThreadQueue and the count
    // below stays at 0 even though the job is still to come.
    EXPECT_TRUE (engine().postToMessageThread ([&ran] (RealtimeManager&) { ran = true; }));
    EXPECT_EQ (parts().voice().messageThreadQueue.getNumPending(), 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ran; }, 2000));
}

TEST_F (EngineTest, NothingRunsOnceTheEngineIsGone)
{
    bool asyncRan = false;
    bool queuedRan = false;
    // The queued job holds a copy of this pointer, so the use count falls back to 1 only when the
    // job itself has been destroyed. A job that was merely never run would keep it at 2.
    auto queuedState = std::make_shared<int> (0);

    engine().postToMessageThread ([&asyncRan] (RealtimeManager&) { asyncRan = true; });
    // One job waits in each of the two paths, since the message above and this queued job are held
    // in different places and must both be cancelled.
    onAudioThread ([&] { engine().postToMessageThread ([&queuedRan, queuedState] (RealtimeManager&) { queuedRan = true; }); });

    // The engine goes before any message is pumped, so both jobs are still pending at this point.
    // The pump that follows gives a surviving message the time to arrive and fail the test.
    rig.engine.reset();
    pumpMessagesFor (100);

    EXPECT_FALSE (asyncRan);
    EXPECT_FALSE (queuedRan);
    EXPECT_EQ (queuedState.use_count(), 1) << "the pending job was destroyed unrun";
}

TEST_F (EngineTest, AGuardedCallbackDoesNothingOnceTheEngineIsGone)
{
    int received = 0;
    const std::function<void (int)> callback = parts().voice().posts.guard ([&received] (int value) { received = value; });

    // A first call while the engine lives proves that the guard passes the value through; without
    // it, a guard that blocked everything would go unnoticed.
    callback (3);
    rig.engine.reset();
    callback (4);

    EXPECT_EQ (received, 3);
}

TEST_F (EngineTest, ParkedBuffersAreFreedByTheReaper)
{
    juce::AudioBuffer<float> buffer (2, 1000);

    onAudioThread ([&] { EXPECT_TRUE (parts().voice().freeBins.park (buffer)); });

    // Parking takes the storage out of the caller's buffer and leaves it empty, so the audio
    // thread frees no memory. The handed-off count stays at 1 until the message loop has run.
    EXPECT_EQ (buffer.getNumSamples(), 0);
    EXPECT_EQ (parts().voice().freeBins.getNumHandedOff(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return parts().voice().freeBins.getNumHandedOff() == 0; }, 2000));
}

TEST_F (EngineTest, AWorkerStoppedOnTheAudioThreadIsStoppedByTheMessageThread)
{
    std::unique_ptr<juce::Thread> worker = std::make_unique<FakeWorker> (destroyed);
    worker->startThread();

    // Takes the pointer by reference and leaves it null at once, so the caller can store a new
    // worker there while the old one is still being stopped elsewhere.
    onAudioThread ([&] { parts().stopWorker (worker, 5000); });

    EXPECT_EQ (worker, nullptr);
    EXPECT_EQ (destroyed, 0) << "the audio thread neither waits nor deletes";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return destroyed == 1; }, 2000));
}

TEST_F (EngineTest, TeardownWithAStuckWorkerKeepsItsBoundAndNeverDeletesTheRunningThread)
{
    auto stuck = std::make_unique<FakeWorker> (destroyed, true);
    // Stays usable after the move below only as long as nobody deletes the worker. That holds
    // until released is set, after which the reaper may delete it at any moment.
    auto* raw = stuck.get();
    stuck->startThread();
    parts().jobs().reverseThread = std::move (stuck);

    // Kept its bound: the teardown returned while the worker is still stuck, handed to the reaper.
    // Read on the counter the reaper's deadline reads, the teardown also waited the whole bound.
    // Only the hang guard, long past the bound, releases the worker should the teardown not return.
    const auto started = juce::Time::getMillisecondCounter();
    // The second callback is the way out of a hang: it releases the worker so that a teardown
    // still waiting for it can return and the test can fail instead of blocking the run.
    const auto returned = returnsBeforeTheHangGuard ([this] { rig.engine.reset(); }, [raw] { raw->released = true; }, hangGuardMs);
    // Unsigned subtraction gives the right span even if the millisecond counter wraps round in
    // between.
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    ASSERT_TRUE (returned) << "hang guard: the teardown waited for the stuck worker";
    EXPECT_GE (elapsed, (juce::uint32) teardownWorkerBoundMs);
    EXPECT_TRUE (raw->isThreadRunning());
    EXPECT_EQ (destroyed, 0);
    // The reaper's count is shared by the whole process, so the test asks for at least one thread
    // and not exactly one.
    EXPECT_GE (ThreadReaper::getNumPendingThreads(), 1);

    // The last use of raw. From here the reaper owns the only claim on the worker, and waiting for
    // it also keeps destroyed alive until the worker has finished with it.
    raw->released = true;
    EXPECT_TRUE (ThreadReaper::waitForPendingThreads (5000));
    EXPECT_EQ (destroyed, 1);
}

TEST_F (EngineTest, TeardownWithoutWorkersDoesNotWait)
{
    // A teardown that waited for a worker would sit out at least the bound it gives one; read on the
    // counter the reaper's deadline reads.
    const auto started = juce::Time::getMillisecondCounter();
    rig.engine.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) teardownWorkerBoundMs);
}

//==============================================================================
namespace
{
class ImportQueueTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // Replaces the real start of an import. Returning false means the import could not start,
        // and it happens before anything is recorded, so a refused path never appears in started.
        parts().jobs().importQueue.startImport = [this] (const EngineParts::ImportRequest& request)
        {
            if (request.path.startsWith ("bad"))
                return false;

            started.add (request.path + "@" + juce::String (request.track));
            // The pointer is empty here, at first because nothing has run and later because
            // finishImport has stopped the previous worker. Otherwise the assignment would delete
            // a running thread.
            worker = std::make_unique<FakeWorker> (destroyed);
            worker->startThread();
            status.jobs.importRunning = true;
            return true;
        };
    }

    // What the import's install or failure path does when an import ends.
    void finishImport()
    {
        onAudioThread ([&]
        {
            // The worker is given up and the running flag cleared before the next import is asked
            // for, so the hook finds an empty pointer. The last call only posts the start, which
            // is why a test needs another runBlock to see it.
            parts().stopWorker (worker, 5000);
            status.jobs.importRunning = false;
            parts().launchNextQueuedImport();
        });
    }

    // Runs only the pending tasks, with no audio; rig.runBlock is the one that processes a buffer.
    void runBlock()
    {
        onAudioThread ([&] { parts().runPendingTasks(); });
    }

    juce::StringArray started;
    std::unique_ptr<juce::Thread> worker;   // the running import's stand-in
};
}

TEST_F (ImportQueueTest, ImportsRunOneAtATimeInArrivalOrder)
{
    ASSERT_TRUE (engine().queueHandleFileDialogImport ("a.wav", 0, false));
    ASSERT_TRUE (engine().queueHandleFileDialogImport ("b.wav", 1, false));
    ASSERT_TRUE (engine().queueHandleFileDialogImport ("a.wav", 12, false));   // the same file twice: both run
    runBlock();

    EXPECT_EQ (started.joinIntoString (","), "a.wav@0");
    // All three requests were handled in the one block: the first started and the other two went
    // into the waiting queue.
    EXPECT_EQ (parts().jobs().importQueue.waiting.size(), 2u);

    finishImport();
    EXPECT_EQ (started.size(), 1) << "the next import starts in the following block";
    runBlock();
    EXPECT_EQ (started.joinIntoString (","), "a.wav@0,b.wav@1");

    finishImport();
    runBlock();
    // The request for track 12 reaches the hook as track 8.
    EXPECT_EQ (started.joinIntoString (","), "a.wav@0,b.wav@1,a.wav@8");
    EXPECT_TRUE (parts().jobs().importQueue.waiting.isEmpty());

    // Finishing with nothing left to wait for must be harmless and start nothing.
    finishImport();
    runBlock();
    EXPECT_EQ (started.size(), 3);
}

TEST_F (ImportQueueTest, AnImportThatCannotStartMovesOnToTheNext)
{
    engine().queueHandleFileDialogImport ("a.wav", 0, false);
    engine().queueHandleFileDialogImport ("bad.wav", 1, false);
    engine().queueHandleFileDialogImport ("c.wav", 2, true);
    runBlock();

    // Called only once although two requests are left: the failed start has no worker to finish,
    // so the queue has to move on by itself or c.wav would wait for ever.
    finishImport();
    runBlock();   // bad.wav fails to start and posts c.wav
    runBlock();

    EXPECT_EQ (started.joinIntoString (","), "a.wav@0,c.wav@2");
}

TEST_F (ImportQueueTest, AFullQueueDropsFurtherRequests)
{
    engine().queueHandleFileDialogImport ("first.wav", 0, false);
    runBlock();

    // Calls the handler directly instead of going through the task ring, so the ring's own limit
    // plays no part. The first import never finishes, so nothing leaves the queue and the last
    // three requests are dropped.
    for (size_t i = 0; i < EngineParts::importQueueCapacity + 3; ++i)
        onAudioThread ([&] { parts().handleFileDialogImport ("more.wav", 1, false); });

    EXPECT_EQ (parts().jobs().importQueue.waiting.size(), EngineParts::importQueueCapacity);
}

//==============================================================================
namespace
{
class ResampleTest : public EngineTest
{
protected:
    void SetUp() override
    {
        parts().voice().sampleRate = 48000.0f;

        // These five tracks hold audio at 44100 against a session rate of 48000, so each has
        // something to resample. A track left out, such as 1, counts as having no audio.
        for (auto track : { 0, 2, 3, 5, 7 })
            parts().voice().tracks[(size_t) track].audioSampleRate = 44100.0f;

        // Records the job and hands back a worker that is not started here, so no samples are
        // converted. The recorded jobs show what the real thread would have been given.
        parts().jobs().resampling.makeResampleThread = [this] (const TrackResampling::ResampleJob& job)
        {
            jobs.push_back (job);
            return std::make_unique<FakeWorker> (destroyed);
        };
    }

    bool resample (int track)
    {
        // Written by reference on the audio thread and read straight after, which relies on
        // onAudioThread not returning before its callback has finished.
        bool result = false;
        onAudioThread ([&] { result = parts().handleResample (track); });
        return result;
    }

    std::vector<int> queued()
    {
        std::vector<int> tracks;
        for (size_t i = 0; i < parts().jobs().resampling.resampleQueue.size(); ++i)
            tracks.push_back (parts().jobs().resampling.resampleQueue[i]);
        return tracks;
    }

    std::vector<TrackResampling::ResampleJob> jobs;
};
}

TEST_F (ResampleTest, OneTrackResamplesAndTheOthersWaitInOrder)
{
    parts().voice().tracks[3].isReversed = true;

    EXPECT_TRUE (resample (3));
    // The track and both running flags are set during the request itself, before any thread
    // exists. That is what makes the requests below queue up behind track 3.
    EXPECT_EQ (parts().jobs().resampling.resamplingTrack, 3);
    EXPECT_TRUE (status.jobs.resampleRunning);
    EXPECT_TRUE (parts().jobs().resampling.resampleRunning);

    struct Step { int track; bool result; std::vector<int> queue; const char* name; };
    // The rows share one queue and build on each other, so their order matters: each expected
    // queue is what the earlier rows left plus the effect of its own request.
    const Step steps[] = {
        { 5, true, { 5 }, "queued behind the running one" },
        { 0, true, { 5, 0 }, "queued in arrival order" },
        { 5, true, { 5, 0 }, "already queued: unchanged" },
        { 3, true, { 5, 0 }, "the running track is neither queued nor restarted" },
        { 1, false, { 5, 0 }, "a track without audio" },
        { 12, true, { 5, 0 }, "track 12 is track 8, which has no audio" },
    };

    parts().voice().tracks[8].audioSampleRate = 0.0f;

    for (const auto& s : steps)
    {
        if (s.track == 12)
        {
            EXPECT_FALSE (resample (s.track)) << s.name;
            continue;
        }

        EXPECT_EQ (resample (s.track), s.result) << s.name;
        EXPECT_EQ (queued(), s.queue) << s.name;
    }

    // The thread is made on the message thread, so the job appears only after pumping. There is
    // one job despite two queued tracks, because those wait for track 3 to end.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return jobs.size() == 1; }, 2000));
    EXPECT_EQ (jobs[0].track, 3);
    EXPECT_EQ (jobs[0].sourceRate, 44100.0);
    EXPECT_EQ (jobs[0].targetRate, 48000.0);
    EXPECT_TRUE (jobs[0].reversed);
    ASSERT_NE (parts().jobs().resampling.resampleThread, nullptr);

    // Stopping drops the waiting tracks as well as the running one, and clears the state at once.
    // The worker itself is deleted later, by way of the message thread.
    onAudioThread ([&] { parts().jobs().resampling.stop(); });
    EXPECT_TRUE (queued().empty());
    EXPECT_EQ (parts().jobs().resampling.resamplingTrack, -1);
    EXPECT_FALSE (status.jobs.resampleRunning);
    EXPECT_FALSE (parts().jobs().resampling.resampleRunning);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return destroyed == 1; }, 2000));
}

TEST_F (ResampleTest, WithoutASessionRateNothingStarts)
{
    parts().voice().sampleRate = 0.0f;
    EXPECT_FALSE (resample (0));
    EXPECT_EQ (parts().jobs().resampling.resamplingTrack, -1);
    EXPECT_FALSE (status.jobs.resampleRunning);
}

TEST_F (ResampleTest, AStartThatCannotBePostedLeavesNoResamplingBehind)
{
    onAudioThread ([&]
    {
        // Fills the queue until it refuses. This has to happen on the audio thread, since only its
        // posts use this bounded queue.
        while (engine().postToMessageThread ([] (RealtimeManager&) {})) {}
    });

    EXPECT_FALSE (resample (2));
    // The state has to be taken back when the post fails. If track 2 stayed marked as running,
    // later requests would queue behind a resampling that never ends.
    EXPECT_EQ (parts().jobs().resampling.resamplingTrack, -1);
    EXPECT_FALSE (status.jobs.resampleRunning);
    EXPECT_FALSE (parts().jobs().resampling.resampleRunning);

    parts().voice().messageThreadQueue.drain();   // the message thread runs the filler jobs
    EXPECT_TRUE (resample (2)) << "a later request starts normally";
    EXPECT_EQ (parts().jobs().resampling.resamplingTrack, 2);
}

//==============================================================================
TEST_F (EngineTest, OnlyUnkeptTrackFoldersLeaveTheStemCache)
{
    const auto root = home.getHome().getChildFile ("Session 1/Stems.nosync");
    // Named like a removable folder, so only its place outside the root can save it.
    const auto outside = home.getHome().getChildFile ("Elsewhere/Track 5");

    struct Case { int track; juce::String folder; int stemMode; bool requested; bool removed; const char* name; };
    // Row 0 meets every condition for removal, and each other row breaks just one of them, so a
    // folder that is wrongly removed points at the check that failed.
    const Case cases[] = {
        { 0, "Track 1", 0, false, true, "full mix, nothing requested" },
        { 1, "Track 2", 2, false, false, "a stem plays" },
        { 2, "Track 3", 0, true, false, "stems requested" },
        { 3, "Cache 4", 0, false, false, "name does not begin with Track" },
        { 4, "track 5", 0, false, false, "names compare case-sensitively" },
        { 5, outside.getFullPathName(), 0, false, false, "outside the root" },
        { 6, "", 0, false, false, "no folder recorded" },
        { 7, "Track 8", 0, false, false, "a saved project or session names it" },
    };

    session.savedStemCacheFolders = { root.getChildFile ("Track 8").getFullPathName() };

    for (const auto& c : cases)
    {
        auto folder = juce::File::isAbsolutePath (c.folder) ? juce::File (c.folder) : root.getChildFile (c.folder);

        // An empty name resolves to the root itself, so without this test the row would put a file
        // in the root and record the root as the track's folder.
        if (c.folder.isNotEmpty())
        {
            // Creates the missing parent folders too, and leaves a file inside, so the removal has
            // to deal with a folder that is not empty.
            folder.getChildFile ("Vocals.wav").create();
            session.stemCacheTable[(size_t) c.track].folderPath = folder.getFullPathName();
        }

        session.tracks[(size_t) c.track].stemMode.stemMode = c.stemMode;
        status.jobs.stemsRequested[(size_t) c.track] = c.requested;
    }

    engine().removeUnsavedStemCacheFolders (root);

    for (const auto& c : cases)
        if (c.folder.isNotEmpty())
        {
            const auto folder = juce::File::isAbsolutePath (c.folder) ? juce::File (c.folder) : root.getChildFile (c.folder);
            EXPECT_EQ (! folder.exists(), c.removed) << c.name;
        }

    EXPECT_TRUE (root.isDirectory()) << "the root still holds kept folders";
}

TEST_F (EngineTest, AnEmptiedStemCacheRootIsRemoved)
{
    const auto root = home.getHome().getChildFile ("Session 1/Stems.nosync");
    root.getChildFile ("Track 1/Drums.wav").create();
    // With no path in the table, the folder is named only by the stem job's writingFolder, and it
    // must still be removed.
    session.stemCacheTable[0].folderPath.clear();
    parts().jobs().stemJobs.writingTrack = 0;
    parts().jobs().stemJobs.writingFolder = root.getChildFile ("Track 1").getFullPathName();

    engine().removeUnsavedStemCacheFolders (root);

    // Once its last folder is gone the root goes too, but the session folder above it stays.
    EXPECT_FALSE (root.exists());
    EXPECT_TRUE (root.getParentDirectory().isDirectory());
}

TEST_F (EngineTest, BlockStartPicksUpTheLatestModelOfEveryTrack)
{
    auto& record = session.tracks[2];
    // Works on a copy: a change to these records reaches the engine only once the whole value is
    // stored back.
    auto saved = record.savedChops.get();
    saved.count = 3;
    record.savedChops.store (saved);

    auto points = record.chopPoints.get();
    points.analysisValid = true;
    // Slots 0 to 4 get a 1 in the second field and the rest a 99. The engine's copy counts 5
    // points, so the 99 slots are left out, and the first counted point lies at 10.0 + 0.
    for (int i = 0; i < Model::ChopPoints::capacity; ++i)
        points.points[(size_t) i] = { 10.0 + i, i < 5 ? 1 : 99, 0.0, false, false };
    record.chopPoints.store (points);
    record.polyphony.isPolyphonic = true;
    record.velocityToVolume.enabled = false;
    status.lastClickedGapSpan[2].startPercent = 40.0;

    onAudioThread ([&] { parts().pickUpTrackModels(); });

    const auto& copy = parts().trigger().keyMap.tracks[2];
    EXPECT_EQ (copy.savedChopCount, 3);
    EXPECT_EQ (copy.chopPointCount, 5);
    EXPECT_EQ (copy.firstChopPointPercent, 10.0);
    EXPECT_TRUE (copy.polyphonic);
    EXPECT_FALSE (copy.velocityToVolume);
    EXPECT_EQ (parts().voice().tracks[2].tables.gapSpanStart, 40.0);
    // A track nobody touched keeps its zero, which shows that the values went to index 2 alone.
    EXPECT_EQ (parts().trigger().keyMap.tracks[0].savedChopCount, 0);
}

//==============================================================================
TEST_F (EngineTest, TheFirstBlockEntryBuildsEveryProcessorForThePreparedShape)
{
    rig.prepare (48000.0, 512);
    const auto& dsp = parts().voice().processors;

    for (const auto& track : parts().voice().tracks)
    {
        EXPECT_EQ (track.recordedBuffer.getNumChannels(), 2);
        // Ten seconds at 48000.
        EXPECT_EQ (track.recordedBuffer.getNumSamples(), 480000);
        ASSERT_NE (track.timeStretcher, nullptr);
        ASSERT_NE (track.effectsRack, nullptr);
        ASSERT_NE (track.reverb, nullptr);
        ASSERT_NE (track.filteredReverb, nullptr);
        EXPECT_EQ (track.reverb->getSampleRate(), 48000.0);
        EXPECT_TRUE (track.filteredReverb->hasCoefficients());
        EXPECT_EQ (track.effectsRack->getPreparedBlockSize(), 512);
        EXPECT_EQ (track.effectsRack->getSampleRate(), 48000.0);
    }

    for (const auto& record : dsp.meterRecords)
        EXPECT_EQ (record.columnLength, 240);

    for (const auto& stretcher : dsp.voiceStretchers)
        ASSERT_NE (stretcher, nullptr);

    EXPECT_EQ (dsp.postStop.getNumChannels(), 2);
    // 50 ms at 48000, which is 2400 samples, plus one block of the largest size.
    EXPECT_EQ (dsp.postStop.getNumSamples(), 2400 + 512);
    EXPECT_EQ (dsp.wideScratch.getNumChannels(), 16);
    // Four times the largest block: 4 x 512 = 2048.
    EXPECT_EQ (dsp.wideScratch.getNumSamples(), 2048);
    EXPECT_EQ (dsp.trackInput.getNumSamples(), 2048);
    EXPECT_EQ (dsp.blockScratch[3].getNumSamples(), 512);
    EXPECT_EQ (dsp.outputLimiters->getLookaheadMs(), 5.0);
    EXPECT_EQ (dsp.secondLimiters->getLookaheadMs(), 0.0);
    // 5760 + 1440 = 7200 samples. The two spans are cut to whole samples separately, and at other
    // rates that can differ from cutting their sum.
    EXPECT_EQ (dsp.voiceLatency.getNumSamples(), (int) (0.12 * 48000) + (int) (0.03 * 48000));
    EXPECT_FALSE (parts().block().dspConstructionPending);
}

TEST (CompressorMeterColumns, FiveMillisecondsOfTheRate)
{
    struct Case { double rate; int columnLength; };
    // The length is cut to whole samples, so 44100 gives 220 from 220.5. A rate of 0 gets the
    // length for 44100, and 100, which would come to half a sample, is raised to 1 so that a
    // column is never empty.
    const Case cases[] = { { 48000.0, 240 }, { 44100.0, 220 }, { 96000.0, 480 }, { 0.0, 220 }, { 100.0, 1 } };

    for (const auto& c : cases)
    {
        CompressorMeterRecord record;
        record.initialise (c.rate);
        EXPECT_EQ (record.columnLength, c.columnLength) << c.rate;
        EXPECT_EQ (record.gains[127], 1.0f);
    }
}

TEST_F (EngineTest, OnlyARealChangeOfShapePreparesAgain)
{
    rig.prepare (48000.0, 512);
    // Addresses are kept to tell reuse from rebuilding: equal sizes alone would not show that an
    // object had been replaced.
    const auto* rack = parts().voice().tracks[0].effectsRack.get();
    const auto* scratch = parts().voice().processors.wideScratch.getReadPointer (0);

    rig.prepare (48000.0, 512);
    EXPECT_EQ (parts().voice().tracks[0].effectsRack.get(), rack) << "processors are built once";
    EXPECT_EQ (parts().voice().processors.wideScratch.getReadPointer (0), scratch);

    rig.prepare (48000.0, 256);   // a smaller largest block reuses the allocation
    EXPECT_EQ (parts().voice().processors.wideScratch.getNumSamples(), 1024);
    EXPECT_EQ (parts().voice().processors.wideScratch.getReadPointer (0), scratch);
    EXPECT_EQ (parts().voice().tracks[0].effectsRack->getPreparedBlockSize(), 256);

    rig.prepare (96000.0, 256);
    // A new rate has to reach everything that depends on it, the spare processors included: 5 ms
    // is now 480 samples.
    EXPECT_EQ (parts().voice().processors.meterRecords[0].columnLength, 480);
    EXPECT_EQ (parts().voice().tracks[2].reverb->getSampleRate(), 96000.0);
    EXPECT_EQ (parts().voice().processors.spareReverbs[8]->getSampleRate(), 96000.0);
    EXPECT_EQ (parts().voice().tracks[4].effectsRack->getSampleRate(), 96000.0);
}

TEST_F (EngineTest, ShapeChangesSeenInTheCallbackWaitForThePreparation)
{
    rig.prepare (48000.0, 256);
    // Audio that matches the first rate, so the later change to 44100 is what makes this track
    // need resampling.
    parts().voice().tracks[3].audioSampleRate = 48000.0f;

    juce::AudioBuffer<float> larger (2, 1024);
    juce::MidiBuffer midi;
    rig.runBlock (larger, midi);   // a block larger than prepared

    // The callback only notes the change. The new sizes need larger buffers, and these are left to
    // the next prepare.
    EXPECT_TRUE (parts().block().shapeChangePending);
    EXPECT_EQ (parts().voice().shape.maxBlockSize, 256);
    EXPECT_EQ (parts().voice().processors.wideScratch.getNumSamples(), 1024) << "still the prepared 4 x 256";

    juce::AudioBuffer<float> smaller (2, 64);
    rig.runBlock (smaller, midi);   // shorter blocks change nothing
    // blockSize follows each callback, while maxBlockSize keeps the prepared limit that the
    // buffers were sized for.
    EXPECT_EQ (parts().voice().shape.blockSize, 64);
    EXPECT_EQ (parts().voice().shape.maxBlockSize, 256);

    rig.prepare (44100.0, 1024);
    EXPECT_FALSE (parts().block().shapeChangePending);
    EXPECT_EQ (parts().voice().shape.maxBlockSize, 1024);
    EXPECT_EQ (parts().voice().processors.wideScratch.getNumSamples(), 4096);
    EXPECT_TRUE (parts().voice().tracks[3].needsResample) << "a track with audio at the old rate";
    EXPECT_FALSE (parts().voice().tracks[5].needsResample) << "a track without audio";
}

TEST_F (EngineTest, RackSettingsReachBothRacksOnlyOnANewRevision)
{
    rig.prepare (48000.0, 256);
    auto& record = session.tracks[6];
    // Read after the preparation, so the check below counts only the store made by this test.
    const auto firstRevision = parts().voice().tracks[6].rackRevisionSeen;

    auto rack = record.effectsRack.get();
    // Storing an unchanged copy still raises the revision by one: it counts stores, not
    // differences in the settings.
    record.effectsRack.store (rack);
    onAudioThread ([&] { engine().beginAudioBlock(); });

    EXPECT_EQ (parts().voice().tracks[6].rackRevisionSeen, firstRevision + 1);
    EXPECT_EQ (parts().voice().tracks[6].effectsRack->getSettings().revision, firstRevision + 1);
    // The spare rack is updated in the same block as the track's own, so the two do not drift
    // apart.
    EXPECT_EQ (parts().voice().processors.spareRacks[6]->getSettings().revision, firstRevision + 1);
}
