/*
 * Tests handing buffers and vectors over to FreeBins, which holds their storage until reap() frees
 * it. park() takes the storage and leaves the caller's object empty, or returns false and leaves
 * it untouched when no bin is free; parkOrRelease() empties it either way.
 */
#include "engine/voice/FreeBins.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> bufferOf (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    return buffer;
}
}

TEST (FreeBins, AnEmptyBufferIsParkedWithoutTakingABin)
{
    FreeBins bins;
    juce::AudioBuffer<float> empty;

    EXPECT_TRUE (bins.park (empty));
    EXPECT_EQ (bins.getNumHandedOff(), 0);

    // True here means that nothing is left for the caller to free, not that a bin was used.
    std::vector<float> noStorage;
    EXPECT_TRUE (bins.park (noStorage));
    EXPECT_EQ (bins.getNumHandedOff(), 0);
}

TEST (FreeBins, BinsFillFromTheLowestAndThe33rdBufferStaysWithTheCaller)
{
    FreeBins bins;

    for (int i = 0; i < FreeBins::numBins; ++i)
    {
        auto buffer = bufferOf (100 + i);
        const auto* samples = buffer.getReadPointer (0);
        ASSERT_TRUE (bins.park (buffer)) << i;
        EXPECT_EQ (buffer.getNumSamples(), 0);
        EXPECT_EQ (buffer.getNumChannels(), 0);
        EXPECT_NE (samples, nullptr);
        EXPECT_EQ (bins.getNumHandedOff(), i + 1);
    }

    auto extra = bufferOf (64);
    EXPECT_FALSE (bins.park (extra));
    EXPECT_EQ (extra.getNumSamples(), 64) << "the caller still holds it";

    // With all bins taken, the storage is released on the spot.
    bins.parkOrRelease (extra);
    EXPECT_EQ (extra.getNumSamples(), 0);
    EXPECT_EQ (extra.getNumChannels(), 0);

    bins.reap();
    EXPECT_EQ (bins.getNumHandedOff(), 0);

    auto again = bufferOf (10);
    EXPECT_TRUE (bins.park (again));
    EXPECT_EQ (bins.getNumHandedOff(), 1);
}

TEST (FreeBins, ReapFreesVectorsToo)
{
    FreeBins bins;
    std::vector<float> storage (1000, 1.0f);

    EXPECT_TRUE (bins.park (storage));
    // Capacity, not size, shows that the storage itself has moved out; a cleared vector would keep
    // it.
    EXPECT_EQ (storage.capacity(), 0u);
    EXPECT_EQ (bins.getNumHandedOff(), 1);

    bins.reap();
    EXPECT_EQ (bins.getNumHandedOff(), 0);
}

// The audio thread parks while the message thread reaps.
TEST (FreeBins, ParkingAndReapingConcurrently)
{
    FreeBins bins;
    std::atomic<bool> done { false };
    // Plain ints are enough: only the audio thread writes them, and they are read after the join.
    int parked = 0;
    int releasedInPlace = 0;

    std::thread audio ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            auto buffer = bufferOf (16);

            if (bins.park (buffer))
                ++parked;
            else
            {
                bins.parkOrRelease (buffer);
                ++releasedInPlace;
            }
        }

        done = true;
    });

    while (! done)
        bins.reap();

    audio.join();
    // Buffers parked after the loop's last pass are still in their bins, so one more reap is
    // needed before the count can be 0.
    bins.reap();

    EXPECT_EQ (parked + releasedInPlace, 20000);
    EXPECT_EQ (bins.getNumHandedOff(), 0);
}
