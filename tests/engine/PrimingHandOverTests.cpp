#include "support/EngineRig.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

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

            parts().sharedAudio.sweep();
            {
                const auto mark = engine().markAudioThread();
                parts().audioSwaps.swapTrackAudio (t, audio);
                parts().freeBins.park (audio);
            }

            auto& track = parts().tracks[(size_t) t];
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
        parts().messageThreadQueue.drain();   // the cache's storage
    }
};
}

TEST_F (PrimingHandOverTest, TheSweepAndTheBuilderHandRequestsAndSlotsOverAcrossThreads)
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
        parts().messageThreadQueue.drain();

        if (pump % 40 == 39)
        {
            pitch = (float) ((pump / 40) % 5);

            for (int t : tracks)
                session.tracks[(size_t) t].pitch.pitchSemitone = pitch;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    audio.join();

    auto& cache = parts().primedStates;
    EXPECT_GT (cache.counters.built.load(), 0) << "states built while the audio thread ran";

    // Single-threaded again: the sweep settles with states of both voice kinds at the last tuning.
    // It gives its verdict at the end of a pass, so only a pass begun after the last retune counts:
    // the one running now may have looked at some chops before it.
    const auto firstFreshPass = cache.pass + 2;
    bool settled = false;

    for (int b = 0; b < 400 && ! settled; ++b)
    {
        rig.runBlock (2, blockSize);
        parts().messageThreadQueue.drain();
        settled = cache.pass >= firstFreshPass && cache.counters.settled.load();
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
