/*
 * Runs the chop analysis jobs inside an engine rig and checks what reaches each track's stored
 * chop points. A full-mix request takes the running slot or waits in a queue, and a generation
 * number decides whether a finished result still counts; stem requests have a queue and a running
 * slot of their own. The fixture alternates audio blocks with draining the message queue, and
 * tests wait by stepping until a condition holds. A track's revision shows whether something was
 * stored. Tests of how results are merged skip the analysis and pass made-up rankings straight to
 * the apply method.
 */
#include "engine/jobs/ChopAnalysisJobs.h"
#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Result = TavikChopAnalysis::Result;

// Ten seconds at 48 kHz.
constexpr int trackLength = 480000;

// A result whose transient table has position i * 1.5 + offset and priority i + 1 (so it is sorted
// by position) and whose spacey table is the same shifted by 0.25.
Result makeResult (float offset, int numReal = 40)
{
    Result result;
    result.succeeded = true;

    for (int i = 0; i < TavikChopAnalysis::numRankedPoints; ++i)
    {
        // With offset 0, index 10 lands at 15 % with priority 11 and index 40 at 60 %; the test
        // for locked and frozen points relies on these positions.
        result.transientPoints[i] = { (float) i * 1.5f + offset, i + 1 };
        result.spaceyPoints[i] = { (float) i * 1.5f + offset + 0.25f, i + 1 };
    }

    result.numRealTransients = numReal;
    // Half of the transient count, so a test can tell if the two counts were mixed up: 40 gives
    // 20.
    result.numRealSpaceyPoints = numReal / 2;
    return result;
}

// Equal positions must be ordered by priority, so the order is fully determined even where points
// coincide.
bool isSortedByPosition (const ChopPointList& list)
{
    return std::is_sorted (list.begin(), list.end(), [] (const ChopPoint& a, const ChopPoint& b)
    {
        return a.positionPercent != b.positionPercent ? a.positionPercent < b.positionPercent : a.priority < b.priority;
    });
}

// An engine prepared at 48 kHz whose blocks and message-thread queue the test runs by hand.
class ChopAnalysisJobTest : public EngineRigTest
{
protected:
    void SetUp() override { rig.prepare (48000.0, 256); }
    ChopAnalysisJobs& jobs() { return parts().jobs().chopJobs; }
    // Gives a reference to the stored value. A test that compares before and after copies the
    // value, or just its revision, first.
    const Model::ChopPoints& points (int t) { return session.tracks[(size_t) t].chopPoints.get(); }

    // The block runs first, so messages it posts are handled within the same step.
    void step()
    {
        rig.runBlock (block);
        parts().voice().messageThreadQueue.drain();
    }

    void steps (int count)
    {
        for (int i = 0; i < count; ++i)
            step();
    }

    // Runs blocks and pumps messages until condition holds (at most about 20 s).
    bool runUntil (const std::function<bool()>& condition) { return stepUntil ([this] { step(); }, condition); }

    // Both conditions are needed: the flag must be down and the thread released. Only full-mix
    // jobs are covered; stem jobs have their own thread and leave this flag alone.
    bool idle() { return ! status.jobs.chopAnalysisRunning.load() && jobs().chopAnalysisThread == nullptr; }

    // Installs audio on a track as an install task would, shared with readers: silence with a
    // click at clickFraction.
    void installClick (int t, int length, double clickFraction)
    {
        juce::AudioBuffer<float> audio (2, length);
        audio.clear();

        // A fraction of 0.25 in 480,000 samples puts the click at sample 120,000, which the
        // analysis should report as 25 %.
        const auto at = (int) (clickFraction * length);

        // The click is 64 samples alternating between 0.9 and -0.9, cut short if the buffer ends
        // first.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64 && at + i < length; ++i)
                audio.setSample (c, at + i, i % 2 == 0 ? 0.9f : -0.9f);

        // The swap belongs to the audio thread, so it runs under that role even though the test
        // has a single thread of its own.
        onAudioThread ([&] { parts().jobs().audioSwaps.swapTrackAudio (t, audio); });

        auto& state = parts().voice().tracks[(size_t) t];
        // Length and rate are set after the swap so that they describe the new buffer.
        state.recordedPosition = length;
        state.audioSampleRate = 48000.0f;
        parts().voice().sharedAudio.sweep();
        // Confirms that readers can get the audio, without which a job would skip the track. A
        // failed ASSERT leaves only this helper, not the calling test, but is still recorded.
        ASSERT_TRUE (parts().voice().sharedAudio.snapshot (t).hasPlayableAudio());
    }

    // The position of the priority-1 transient point of a track.
    double strongestTransient (int t)
    {
        // The ranking must contain a point of priority 1, since the search result is dereferenced
        // directly; the tests call this after an analysis has finished.
        const auto& ranking = points (t).transientRanking;
        return std::find_if (ranking.begin(), ranking.end(), [] (const ChopPoint& p) { return p.priority == 1; })->positionPercent;
    }

    juce::AudioBuffer<float> block { 2, 256 };
};
}

//==============================================================================
TEST_F (ChopAnalysisJobTest, StartingATrackTwiceOrWhileItRunsQueuesItOnce)
{
    installClick (0, trackLength, 0.25);
    installClick (1, trackLength, 0.5);

    // The first call starts track 0 at once and the second is ignored because it is running. Track
    // 1 then waits, and its second call is ignored because it is already queued.
    jobs().enqueueChopAnalysis (0);
    jobs().enqueueChopAnalysis (0);
    jobs().enqueueChopAnalysis (1);
    jobs().enqueueChopAnalysis (1);

    EXPECT_EQ (jobs().chopAnalysisTrack, 0);
    EXPECT_EQ (jobs().chopAnalysisQueue, std::deque<int> ({ 1 }));
    EXPECT_TRUE (status.jobs.chopAnalysisRunning.load());
    EXPECT_EQ (status.analysingTrack.load(), 0);

    // Read after the audio is installed and before any messages are pumped, so a rise of exactly
    // one means one stored analysis and no duplicate.
    const auto revisions = std::make_pair (points (0).revision, points (1).revision);
    ASSERT_TRUE (runUntil ([&] { return idle(); }));

    EXPECT_EQ (points (0).revision, revisions.first + 1) << "one analysis stored for track 0";
    EXPECT_EQ (points (1).revision, revisions.second + 1) << "one analysis stored for track 1";
    // Half a percent of ten seconds is 50 ms, or 2,400 samples, on either side of the click.
    EXPECT_NEAR (strongestTransient (0), 25.0, 0.5);
    EXPECT_NEAR (strongestTransient (1), 50.0, 0.5);
    // -1 means that no track is being analysed.
    EXPECT_EQ (status.analysingTrack.load(), -1);
    EXPECT_EQ (jobs().chopAnalysisTrack, -1);
}

TEST_F (ChopAnalysisJobTest, ASuccessfulTrackResultReplacesTheWholeValue)
{
    installClick (0, trackLength, 0.25);

    // Leftovers of every sort are planted first: a locked point, a stem ranking and a stem set. A
    // full-mix result has to clear all of them, since they belong to the earlier analysis.
    Model::ChopPoints before;
    before.points[3].locked = true;
    before.points[3].positionPercent = 70.0;
    before.stemRankingValid[1] = true;
    before.stemCombos[2].mask = 3;
    session.tracks[0].chopPoints.store (before);
    // Mode 1 is the spacey mode, which decides which of the two rankings is copied into the points
    // that play.
    session.tracks[0].chopMode.chopMode = 1;

    jobs().enqueueChopAnalysis (0);
    ASSERT_TRUE (runUntil ([&] { return idle(); }));

    const auto& after = points (0);
    EXPECT_TRUE (after.analysisValid);
    EXPECT_FALSE (after.mirroredForReverse);
    EXPECT_FALSE (after.stemRankingValid[1]);
    EXPECT_EQ (after.stemCombos[2].mask, 0);
    EXPECT_TRUE (std::none_of (after.points.begin(), after.points.end(), [] (const ChopPoint& p) { return p.locked; }));

    for (size_t i = 0; i < after.points.size(); ++i)
        EXPECT_EQ (after.points[i].positionPercent, after.spaceyRanking[i].positionPercent) << "spacey mode plays the spacey ranking";

    EXPECT_TRUE (isSortedByPosition (after.transientRanking));
}

TEST_F (ChopAnalysisJobTest, ATrackWithoutAudioIsSkippedAndTheNextOneStarts)
{
    installClick (1, trackLength, 0.5);
    const auto before = points (0).revision;

    // Track 0 has no audio installed. Its request must neither keep the running slot nor hold up
    // track 1 behind it.
    jobs().enqueueChopAnalysis (0);
    jobs().enqueueChopAnalysis (1);
    ASSERT_TRUE (runUntil ([&] { return idle(); }));

    EXPECT_EQ (points (0).revision, before);
    EXPECT_FALSE (points (0).analysisValid);
    EXPECT_TRUE (points (1).analysisValid);
}

TEST_F (ChopAnalysisJobTest, AnalysesStartedBeforeTheRateIsKnownFailAndChangeNothing)
{
    installClick (0, trackLength, 0.25);
    installClick (1, trackLength, 0.5);
    const auto revisions = std::make_pair (points (0).revision, points (1).revision);
    // Set after the clicks are installed, so the audio is fine and only the missing rate can make
    // the analyses fail.
    parts().voice().sampleRate = 0.0f;

    jobs().enqueueChopAnalysis (0);
    jobs().enqueueChopAnalysis (1);
    // Pumps messages alone; runUntil would also process audio blocks while the rate is zero.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return idle(); }, 20000));

    EXPECT_EQ (points (0).revision, revisions.first);
    EXPECT_EQ (points (1).revision, revisions.second) << "the waiting track ran, and failed too";
}

TEST_F (ChopAnalysisJobTest, WithdrawingAQueuedTrackLeavesTheRunningJob)
{
    installClick (0, trackLength, 0.25);
    installClick (1, trackLength, 0.5);
    installClick (2, trackLength, 0.75);

    jobs().enqueueChopAnalysis (0);
    jobs().enqueueChopAnalysis (1);
    jobs().enqueueChopAnalysis (2);

    // An unchanged generation matters because the running job's result is accepted only under the
    // number it started with.
    const auto generation = jobs().chopAnalysisGeneration;
    jobs().removeQueuedChopAnalyses (1);

    EXPECT_EQ (jobs().chopAnalysisTrack, 0);
    EXPECT_EQ (jobs().chopAnalysisGeneration, generation);
    // Only the withdrawn track leaves the queue; track 2 keeps its turn.
    EXPECT_EQ (jobs().chopAnalysisQueue, std::deque<int> ({ 2 }));

    ASSERT_TRUE (runUntil ([&] { return idle(); }));
    EXPECT_TRUE (points (0).analysisValid);
    EXPECT_FALSE (points (1).analysisValid);
    EXPECT_TRUE (points (2).analysisValid);
}

TEST_F (ChopAnalysisJobTest, WithdrawingTheRunningTrackStartsTheNextAndIgnoresItsLateResult)
{
    installClick (0, trackLength, 0.25);
    installClick (1, trackLength, 0.5);

    jobs().enqueueChopAnalysis (0);
    jobs().enqueueChopAnalysis (1);
    ASSERT_EQ (jobs().chopAnalysisTrack, 0);

    // Saved before the withdrawal, which moves the number on; it is needed below to deliver a
    // result as the old job would have.
    const auto withdrawnGeneration = jobs().chopAnalysisGeneration;
    const auto before = points (0).revision;
    jobs().removeQueuedChopAnalyses (0);

    EXPECT_GT (jobs().chopAnalysisGeneration, withdrawnGeneration);
    EXPECT_TRUE (jobs().chopAnalysisQueue.empty());
    // This thread now belongs to track 1, as the next check shows.
    EXPECT_NE (jobs().chopAnalysisThread, nullptr);
    EXPECT_EQ (jobs().chopAnalysisTrack, 1) << "the waiting track starts at once";
    EXPECT_EQ (status.analysingTrack.load(), 1);

    // Delivers the late result by hand, so the test does not depend on when the old thread would
    // have finished. The outdated generation must make it a complete no-op, because acting on it
    // would also end track 1's job.
    jobs().handleChopAnalysisComplete (0, withdrawnGeneration, makeResult (0.5f));
    EXPECT_EQ (points (0).revision, before) << "a result of the withdrawn job changes nothing";
    EXPECT_NE (jobs().chopAnalysisThread, nullptr) << "nor does it release the running job";

    ASSERT_TRUE (runUntil ([&] { return idle(); }));
    EXPECT_FALSE (points (0).analysisValid);
    EXPECT_TRUE (points (1).analysisValid);
}

TEST_F (ChopAnalysisJobTest, WithdrawingAnAnalysingThreadStopsItAndIgnoresItsResult)
{
    installClick (0, trackLength * 6, 0.25);   // a minute: still analysing when it is withdrawn
    const auto before = points (0).revision;

    jobs().enqueueChopAnalysis (0);
    ASSERT_NE (jobs().chopAnalysisThread, nullptr);

    // The slot, the thread and the flag are all checked straight afterwards with no pumping
    // between, so the withdrawal has to clear them before it returns.
    jobs().removeQueuedChopAnalyses (0);
    EXPECT_EQ (jobs().chopAnalysisThread, nullptr);
    EXPECT_EQ (jobs().chopAnalysisTrack, -1);
    EXPECT_FALSE (status.jobs.chopAnalysisRunning.load());

    // Gives a late result 100 ms to arrive; without this pause the revision check could pass
    // simply because nothing had been delivered yet.
    pumpMessagesFor (100);
    EXPECT_EQ (points (0).revision, before);
}

TEST_F (ChopAnalysisJobTest, AudioThatReadersMayNotShareIsSkipped)
{
    // Audio put on the track without being shared, as the empty recording area is.
    auto& state = parts().voice().tracks[0];
    // Writes into the track's buffer directly instead of going through the swap in installClick,
    // so the track has length and samples but nothing that readers can take a snapshot of.
    state.recordedBuffer.setSize (2, trackLength);
    state.recordedBuffer.clear();
    state.recordedPosition = trackLength;
    installClick (1, trackLength, 0.5);

    jobs().enqueueChopAnalysis (0);
    jobs().enqueueChopAnalysis (1);
    // Checked before any pumping: the unshareable track is passed over within the enqueue calls
    // themselves.
    EXPECT_EQ (jobs().chopAnalysisTrack, 1);
    ASSERT_TRUE (runUntil ([&] { return idle(); }));
    EXPECT_FALSE (points (0).analysisValid);
    EXPECT_TRUE (points (1).analysisValid);
}

TEST_F (ChopAnalysisJobTest, AResampleThatWithdrawsARunningAnalysisQueuesItAgain)
{
    installClick (0, trackLength, 0.25);
    installClick (1, trackLength, 0.5);
    const auto before = points (0).revision;

    jobs().enqueueChopAnalysis (0);
    const auto generation = jobs().chopAnalysisGeneration;

    // The resample completion installs the converted audio, then restarts the job it withdraws.
    installClick (0, trackLength + trackLength / 11, 0.25);

    {
        // Makes this thread count as the audio thread until the brace closes, which has to happen
        // before the message queue is drained.
        const auto mark = engine().markAudioThread();
        ASSERT_TRUE (parts().jobs().chopJobs.queueRestartRunningChopAnalysis (0));
        // True only says that the request was posted. Whether the track has a job to restart is
        // decided when the queue is drained, so this call succeeds for track 1 as well.
        ASSERT_TRUE (parts().jobs().chopJobs.queueRestartRunningChopAnalysis (1));
    }

    parts().voice().messageThreadQueue.drain();

    EXPECT_GT (jobs().chopAnalysisGeneration, generation);
    EXPECT_EQ (jobs().chopAnalysisTrack, 0) << "started again at once on the converted audio";
    EXPECT_FALSE (jobs().isTrackJobPending (1)) << "a track with no job gets none";

    ASSERT_TRUE (runUntil ([&] { return idle(); }));
    // Two analyses were started for track 0, but the withdrawn one must store nothing, so the
    // revision rises by one.
    EXPECT_EQ (points (0).revision, before + 1);
    EXPECT_TRUE (points (0).analysisValid);
    EXPECT_NEAR (strongestTransient (0), 25.0, 0.5);
    EXPECT_FALSE (points (1).analysisValid);
}

TEST_F (ChopAnalysisJobTest, AStartPostedFromTheAudioThreadRuns)
{
    installClick (2, trackLength, 0.5);

    {
        const auto mark = engine().markAudioThread();
        // The audio thread only posts the request; the drain below turns it into a job on the
        // message side.
        ASSERT_TRUE (parts().jobs().chopJobs.queueStartChopAnalysis (2));
    }

    parts().voice().messageThreadQueue.drain();
    EXPECT_TRUE (jobs().isTrackJobPending (2));
    ASSERT_TRUE (runUntil ([&] { return idle(); }));
    EXPECT_TRUE (points (2).analysisValid);
}

//==============================================================================
TEST_F (ChopAnalysisJobTest, StemRequestsAreQueuedOnlyForNewCanonicalSelections)
{
    // A copy is edited and stored back, since points gives read-only access.
    auto current = points (3);
    // Single stems are stored at code minus one, so index 2 answers to stem code 3.
    current.stemRankingValid[2] = true;      // stem 3 has its ranking
    // A set is coded as 16 plus its mask, one bit per stem. Mask 5 is binary 101, so this slot
    // answers to code 21 in the table below.
    current.stemCombos[1].mask = 5;          // stems 1 and 3 have theirs
    session.tracks[3].chopPoints.store (current);

    struct Case
    {
        int stemCode;
        double rate;
        size_t samples;
        bool queued;
        const char* name;
    };

    // The rows run in order against one growing queue: the second is refused only because the
    // first was accepted. Of the set codes, 19 (mask 3) and 30 (mask 14) have two and three bits
    // and are accepted, while 16, 17 and 31 have none, one and four and are refused.
    const Case cases[] = {
        { 1, 48000.0, 100, true, "single stem" },
        { 1, 48000.0, 100, false, "same track and code again" },
        { 3, 48000.0, 100, false, "stem with a valid ranking" },
        { 21, 48000.0, 100, false, "set with a slot" },
        { 19, 48000.0, 100, true, "set of two" },
        { 30, 48000.0, 100, true, "set of three" },
        { 0, 48000.0, 100, false, "full mix" },
        { 5, 48000.0, 100, false, "between the ranges" },
        { 15, 48000.0, 100, false, "just below the sets" },
        { 16, 48000.0, 100, false, "empty mask" },
        { 17, 48000.0, 100, false, "one-bit mask" },
        { 31, 48000.0, 100, false, "all four stems" },
        { 32, 48000.0, 100, false, "above the sets" },
        { 2, 0.0, 100, false, "no sample rate" },
        { 2, 48000.0, 0, false, "no samples" },
    };

    for (const auto& c : cases)
    {
        const auto before = jobs().stemChopAnalysisQueue.size();
        jobs().queueStemChopAnalysis (3, c.stemCode, 7, std::vector<float> (c.samples, 0.1f), c.rate);
        EXPECT_EQ (jobs().stemChopAnalysisQueue.size(), before + (c.queued ? 1 : 0)) << c.name;
    }

    // Every row after "set of three" is refused, so that request is still the last one in the
    // queue.
    EXPECT_EQ (jobs().stemChopAnalysisQueue.back().stemCode, 30);
    EXPECT_EQ (jobs().stemChopAnalysisQueue.back().stemGeneration, 7u);
    EXPECT_EQ (jobs().stemChopAnalysisQueue.back().mono.size(), 100u);
}

TEST_F (ChopAnalysisJobTest, MirroringATrackDropsItsStemRequestsAndCancelsItsStemJob)
{
    // 2,880,000 samples, a minute of audio, so that the first job is still busy when it is
    // withdrawn.
    const std::vector<float> mono ((size_t) trackLength * 6, 0.1f);
    jobs().queueStemChopAnalysis (7, 1, 0, std::vector<float> (mono), 48000.0);
    jobs().queueStemChopAnalysis (8, 1, 0, std::vector<float> (mono), 48000.0);
    jobs().queueStemChopAnalysis (7, 2, 0, std::vector<float> (mono), 48000.0);
    // Queueing alone does not start a stem job. This call moves the first request into the running
    // slot and leaves one for track 8 and one for track 7 waiting.
    jobs().launchNextStemChopAnalysisIfIdle();
    ASSERT_EQ (jobs().stemChopAnalysisTrack, 7);

    jobs().withdrawStemChopAnalyses (7);

    ASSERT_EQ (jobs().stemChopAnalysisQueue.size(), 1u);
    EXPECT_EQ (jobs().stemChopAnalysisQueue.front().track, 8);

    // The cancelled stem job keeps its slot until it has wound down, unlike a withdrawn full-mix
    // job, so the test has to step until track 8 takes over.
    ASSERT_TRUE (runUntil ([&] { return jobs().stemChopAnalysisTrack == 8; })) << "the cancelled job hands over";
    EXPECT_FALSE (points (7).stemRankingValid[0]);
}

TEST_F (ChopAnalysisJobTest, StemSetResultsFillFreeSlotsThenEvictTheLeastRecent)
{
    struct Step
    {
        int stemCode;
        int expectedSlot;
        unsigned int expectedStamp;
        const char* name;
    };

    // After the fifth step the slots carry stamps 5, 2, 3 and 4. Storing set 21 again raises slot
    // 1 to 6, which leaves slot 2 with stamp 3 as the oldest, so set 26 goes there and not into
    // slot 1.
    const Step stepsTable[] = {
        { 19, 0, 1, "first set takes slot 0" },
        { 21, 1, 2, "second set takes the next free slot" },
        { 22, 2, 3, "third" },
        { 23, 3, 4, "fourth fills the last slot" },
        { 25, 0, 5, "a fifth set evicts the oldest slot" },
        { 21, 1, 6, "a set with a slot overwrites it" },
        { 26, 2, 7, "the next eviction takes the now oldest" },
    };

    for (const auto& s : stepsTable)
    {
        // The offset is derived from the stamp, so the first position in a slot tells which step
        // wrote it: step 5 leaves 0.05 there.
        jobs().applyStemChopAnalysisResult (4, s.stemCode, true, makeResult ((float) s.expectedStamp * 0.01f));
        const auto& slot = points (4).stemCombos[(size_t) s.expectedSlot];

        EXPECT_EQ (slot.mask, s.stemCode - 16) << s.name;
        EXPECT_EQ (slot.lastUse, s.expectedStamp) << s.name;
        EXPECT_EQ (points (4).comboStamp, (int) s.expectedStamp) << s.name;
        EXPECT_FLOAT_EQ ((float) slot.transientRanking[0].positionPercent, (float) s.expectedStamp * 0.01f) << s.name;
        EXPECT_EQ (slot.numRealTransients, 40) << s.name;
    }

    // Slot 3 still holds set 23 (mask 7) from the fourth step, as neither eviction chose it.
    EXPECT_EQ (points (4).stemCombos[3].mask, 7);
    EXPECT_FALSE (points (4).analysisValid) << "a stem result never marks the full mix analysed";
}

TEST_F (ChopAnalysisJobTest, AStemResultForThePlayedSelectionKeepsLockedAndFrozenPoints)
{
    Model::ChopPoints current = ChopAnalysisJobs::makeTrackChopPoints (makeResult (0.0f), 0, false);
    current.points[10].locked = true;      // at 15 %
    // Moved off the regular 15 % grid position, so the point can be recognised afterwards and
    // cannot be confused with a freshly ranked one.
    current.points[10].positionPercent = 15.2;
    current.points[40].frozen = true;      // at 60 %
    session.tracks[5].chopPoints.store (current);
    // Matches the stem code of the result below, which makes that stem the selection being played
    // and lets the result change the points as well as the stem's lists.
    session.tracks[5].stemMode.stemMode = 2;

    jobs().applyStemChopAnalysisResult (5, 2, true, makeResult (0.5f));
    const auto& after = points (5);

    EXPECT_TRUE (after.stemRankingValid[1]);
    EXPECT_EQ (after.stemNumRealTransients[1], 40);
    EXPECT_EQ (after.stemNumRealSpacey[1], 20);
    EXPECT_TRUE (isSortedByPosition (after.points));

    int locked = 0, frozen = 0;
    bool hasPriority63 = false, hasPriority64 = false;

    for (const auto& p : after.points)
    {
        // Compared exactly, because a kept point must not move at all, not even by rounding.
        locked += p.locked && p.positionPercent == 15.2 ? 1 : 0;
        frozen += p.frozen && p.positionPercent == 60.0 ? 1 : 0;
        // Kept points are left out, as they carry priorities from the earlier ranking.
        hasPriority63 = hasPriority63 || (! p.locked && ! p.frozen && p.priority == 63);
        hasPriority64 = hasPriority64 || (! p.locked && ! p.frozen && p.priority == 64);
    }

    EXPECT_EQ (locked, 1);
    EXPECT_EQ (frozen, 1);
    // The list has a fixed size, so two kept points cost two entries of the new ranking, and the
    // highest priority numbers, 63 and 64, go first.
    EXPECT_FALSE (hasPriority63) << "the two least important stem entries made way";
    EXPECT_FALSE (hasPriority64);
    // The stem result is offset by 0.5, whereas the old points began at 0.
    EXPECT_EQ (after.points[0].positionPercent, 0.5) << "the rest comes from the stem list";
}

TEST_F (ChopAnalysisJobTest, StemResultsThatDoNotApplyToThePlayedSelection)
{
    struct Case
    {
        int playedStemMode;
        int stemCode;
        bool isCurrent;
        bool stored;
        const char* name;
    };

    // Only the first row stores anything. Code 17 is a set with a one-bit mask, and a lone stem
    // has to be requested by its single code instead.
    const Case cases[] = {
        { 0, 2, true, true, "another selection: only the stem's lists change" },
        { 2, 2, false, false, "stems replaced since: dropped" },
        { 2, 17, true, false, "non-canonical code: dropped" },
    };

    for (const auto& c : cases)
    {
        // Each row starts again from a fresh value, so what the first row stored cannot leak into
        // the next ones.
        session.tracks[6].chopPoints.store (ChopAnalysisJobs::makeTrackChopPoints (makeResult (0.0f), 0, false));
        session.tracks[6].stemMode.stemMode = c.playedStemMode;
        // Taken by value on purpose: a reference would follow the change that the next call makes.
        const auto current = points (6);

        jobs().applyStemChopAnalysisResult (6, c.stemCode, c.isCurrent, makeResult (0.5f));
        const auto& after = points (6);

        EXPECT_EQ (after.stemRankingValid[1], c.stored) << c.name;
        EXPECT_EQ (after.revision, current.revision + (c.stored ? 1 : 0)) << c.name;

        for (size_t i = 0; i < after.points.size(); ++i)
            EXPECT_EQ (after.points[i].positionPercent, current.points[i].positionPercent) << c.name;
    }
}

TEST_F (ChopAnalysisJobTest, AStemJobAppliesItsResultOnlyWhileTheStemsAreCurrent)
{
    std::vector<float> mono ((size_t) trackLength, 0.0f);
    std::fill (mono.begin() + trackLength / 4, mono.begin() + trackLength / 4 + 64, 0.9f);
    // The number that the track's stems carry now. The first request uses it, while the second
    // uses one higher and so stands for stems that are not the current ones.
    const auto generation = (uint64_t) parts().voice().tracks[7].stemGeneration.load();

    jobs().queueStemChopAnalysis (7, 1, generation, std::vector<float> (mono), 48000.0);
    jobs().queueStemChopAnalysis (7, 2, generation + 1, std::vector<float> (mono), 48000.0);
    jobs().launchNextStemChopAnalysisIfIdle();

    EXPECT_EQ (jobs().stemChopAnalysisTrack, 7);
    // Both conditions are needed, because the thread is also released between the two jobs while
    // the second request is still waiting.
    ASSERT_TRUE (runUntil ([&] { return jobs().stemChopAnalysisThread == nullptr && jobs().stemChopAnalysisQueue.empty(); }));
    ASSERT_TRUE (runUntil ([&] { return jobs().stemChopAnalysisThread == nullptr; }));
    // Two further steps let anything still posted take effect before the final state is checked.
    steps (2);

    EXPECT_TRUE (points (7).stemRankingValid[0]);
    EXPECT_FALSE (points (7).stemRankingValid[1]) << "made from stems that have been replaced";
    EXPECT_EQ (jobs().stemChopAnalysisTrack, -1);
    EXPECT_FALSE (status.jobs.chopAnalysisRunning.load()) << "stem jobs set no job flag";
}
