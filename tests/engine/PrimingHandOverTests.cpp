#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr int trackLength = 48000;
constexpr int audioBlocks = 400;

// The priming sweep on an audio thread of its own and the builder on the message thread: the build
// requests and the slots they fill change hands between the two while both run.
class PrimingHandOverTest : public EngineRigTest
{
protected:
    static constexpr int tracks[] = { 0, 1, 2 };

    PrimingHandOverTest()
    {
        rig.prepare (48000.0, blockSize);
        session.activePage = 0;
        status.playbackStopped = true;

        // A polyphonic track, one the chop slice plays, and a duplicate of the first, whose states
        // wait for the content hashes the message thread works out; each with saved chops to prime.
        // Installed as imports are, so that the message thread can read them.
        for (int t : tracks)
        {
            juce::AudioBuffer<float> audio (2, trackLength);

            for (int i = 0; i < trackLength; ++i)
                for (int c = 0; c < 2; ++c)
                    audio.setSample (c, i, 0.4f * std::sin (0.013f * (float) (i * (t % 2 + 1) + 7 * c)));

            parts().voice().sharedAudio.sweep();
            {
                const auto mark = engine().markAudioThread();
                parts().jobs().audioSwaps.swapTrackAudio (t, audio);
                parts().voice().freeBins.park (audio);
            }

            auto& track = parts().voice().tracks[(size_t) t];
            track.recordedPosition = trackLength;
            session.tracks[(size_t) t].polyphony.isPolyphonic = t != 1;

            auto& tables = track.tables;

            for (int k = 0; k < 6; ++k)
            {
                auto& chop = tables.savedChops[(size_t) tables.savedChopCount++];
                chop = {};
                chop.startPercent = 15.0 * k;
                chop.endPercent = 15.0 * k + 10.0;
            }
        }

        rig.runBlock (2, blockSize);
        parts().voice().messageThreadQueue.drain();   // the cache's storage
    }

    // The saved chops of every track through the model, as an edit stores them: each store is a
    // new chop set, which the audio thread holds back until the builder has built its states.
    void storeSavedChops (float volumeDb)
    {
        for (int t : tracks)
        {
            Model::SavedChops chops;
            chops.count = 6;

            for (int k = 0; k < 6; ++k)
            {
                auto& chop = chops.chops[(size_t) k];
                chop.id = k + 1;
                chop.startPercent = 15.0 * k;
                chop.endPercent = 15.0 * k + 10.0;
                chop.volumeDbOffset = volumeDb;
            }

            session.tracks[(size_t) t].savedChops.store (chops);
        }
    }

    void runBothThreads (bool storeChopSets);
};
}

TEST_F (PrimingHandOverTest, TheSweepAndTheBuilderHandRequestsAndSlotsOverAcrossThreads)
{
    runBothThreads (false);
}

TEST_F (PrimingHandOverTest, HeldChopSetsAndTheBuilderHandRequestsAndSlotsOverAcrossThreads)
{
    runBothThreads (true);
}

// The build workers take the requests beside the message thread's builder.
TEST_F (PrimingHandOverTest, TheWorkersBuildBesideTheMessageThreadAndEndJoined)
{
    parts().voice().primedWorkers.enabled = true;
    runBothThreads (true);
}

void PrimingHandOverTest::runBothThreads (bool storeChopSets)
{
    std::atomic<bool> audioDone { false };

    std::thread audio ([&]
    {
        for (int b = 0; b < audioBlocks; ++b)
        {
            rig.runBlock (2, blockSize);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        audioDone = true;
    });

    // The message thread: builds what waits and now and then retunes every track, so that the
    // sweep keeps asking for states while earlier ones are being built.
    float pitch = 0.0f;

    for (int pump = 0; ! audioDone.load(); ++pump)
    {
        parts().voice().messageThreadQueue.drain();

        if (pump % 40 == 39)
        {
            pitch = (float) ((pump / 40) % 5);

            for (int t : tracks)
                session.tracks[(size_t) t].pitch.pitchSemitone = pitch;
        }

        if (storeChopSets && pump % 40 == 19)
            storeSavedChops ((pump / 40) % 2 == 0 ? -1.0f : 0.0f);

        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    audio.join();

    auto& cache = parts().voice().primedStates;
    EXPECT_GT (cache.counters.built.load(), 0) << "states built while the audio thread ran";

    // One audio thread again: the sweep settles with states of both voice kinds at the last tuning.
    // It gives its verdict at the end of a pass, so only a pass begun after the last retune counts:
    // the one running now may have looked at some chops before it. The build workers, which give
    // way to every other thread, may still hold requests on a loaded machine: past 400 blocks the
    // blocks leave them time, for up to a minute (a guard against a hang).
    const auto firstFreshPass = cache.pass + 2;
    const auto guardEnd = juce::Time::getMillisecondCounter() + 60'000u;
    bool settled = false;

    for (int b = 0; ! settled && (b < 400 || juce::Time::getMillisecondCounter() < guardEnd); ++b)
    {
        rig.runBlock (2, blockSize);
        parts().voice().messageThreadQueue.drain();
        settled = cache.pass >= firstFreshPass && cache.counters.settled.load();

        if (b >= 400)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_TRUE (settled);
    int sliceStates = 0;
    std::set<int> polyChops;

    for (const auto& slot : cache.slots)
        if (slot.state.load() == PrimedStateSlot::ready && slot.key.pitchSemitones == pitch)
        {
            if (slot.key.kind == 0)
                ++sliceStates;
            else
                polyChops.insert (slot.key.chopStart);
        }

    EXPECT_EQ (sliceStates, 6) << "the chop slice's saved chops";

    // The duplicate takes over a state its source made when that state is ready by the time the
    // sweep looks at it; one it met earlier it had built for itself. Either way every chop is primed.
    EXPECT_EQ (polyChops.size(), 6u) << "the polyphonic track's saved chops, and its duplicate's";
}

// The builders reserve slots at once while the audio thread takes prepared ones: each slot is
// reserved by one builder, and never more are prepared than the cache keeps.
TEST (PrimedStateReservation, BuildersReserveSlotsAtOnceAndKeepNoMoreThanTheCacheKeeps)
{
    PrimedStateCache cache;
    cache.prepareStorage (48000.0f, 0);

    const auto count = [&cache] (int state)
    {
        return (int) std::count_if (cache.slots.begin(), cache.slots.end(),
                                    [state] (const PrimedStateSlot& s) { return s.state.load() == state; });
    };

    ASSERT_EQ (count (PrimedStateSlot::prepared), 0) << "the message thread left the slots to the builders";

    std::atomic<bool> stop { false };
    std::vector<std::thread> builders;

    for (int b = 0; b < 3; ++b)
        builders.emplace_back ([&]
        {
            while (! stop.load())
                if (cache.reserveSlots (4) == 0)
                    std::this_thread::yield();
        });

    // The audio thread fills each prepared slot it takes, as a capture does, until all are used.
    int taken = 0, mostPrepared = 0;

    for (int spins = 0; taken < PrimedStateCache::numSlots && spins < 20'000'000; ++spins)
    {
        mostPrepared = std::max (mostPrepared, count (PrimedStateSlot::prepared));

        if (auto* slot = cache.takeSlot (48000.0f, [] (const PrimedStateSlot&) { return false; }))
        {
            slot->state.store (PrimedStateSlot::ready, std::memory_order_release);
            ++taken;
        }
    }

    stop = true;

    for (auto& builder : builders)
        builder.join();

    EXPECT_EQ (taken, PrimedStateCache::numSlots) << "every slot was reserved and handed over";
    EXPECT_LE (mostPrepared, PrimedStateCache::slotsKeptPrepared);
    EXPECT_EQ (count (PrimedStateSlot::empty), 0);
    EXPECT_EQ (cache.reserveSlots (4), 0) << "nothing is left to reserve";
}
