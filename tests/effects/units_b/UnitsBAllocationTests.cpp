#include "UnitRig.h"
#include "effects/EffectsRackProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

// Counting allocation functions for this executable: operator new and JUCE's heap blocks both end
// in malloc, so counting the malloc family sees every allocation while the counter is armed.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void note (void* p) noexcept
{
    if (p != nullptr && counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}
}

extern "C" void* malloc (size_t size) { auto* p = __libc_malloc (size); note (p); return p; }
extern "C" void* calloc (size_t count, size_t size) { auto* p = __libc_calloc (count, size); note (p); return p; }
extern "C" void* realloc (void* old, size_t size) { auto* p = __libc_realloc (old, size); note (p); return p; }

TEST (UnitsBAllocationTest, ProcessingAllocatesNothingAfterPrepare)
{
    for (const int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        EffectsRackProcessor rack;
        Model::EffectsRack settings;
        for (int type = Model::effectPhaser; type <= Model::effectNoise; ++type)
        {
            settings.ShownKeys[(std::size_t) type] = true;
            *settings.getEnabledFlag (type) = true;
        }
        settings.FreqShiftHz = 50.0f;
        settings.AirEnhancerMidAmount = settings.AirEnhancerHighAmount = 0.5f;
        settings.BitCrushAmount = 0.5f;
        settings.FormantSemitones = 4.0f;
        settings.NoiseWhite = settings.NoiseDust = settings.NoiseStatic = 1.0f;
        rack.prepare (48000.0, 512, 2);
        rack.setParameters (settings);

        const auto source = UnitSignals::noise (channels, 48000, 0.3f);
        juce::AudioBuffer<float> work (channels, 48000);

        allocations = 0;
        counting = true;
        for (int round = 0; round < 4; ++round)
        {
            work.makeCopyOf (source, true);
            rack.process (work); // ramps in and out, holds, hops, events and idle clears on the way
            settings.BitCrushAmount = round == 1 ? 0.0f : 0.5f;
            settings.FormantSemitones = round == 2 ? 0.0f : -6.0f;
            settings.PhaserEnabled = round != 2;
            rack.setParameters (settings);
            rack.reset();
        }
        counting = false;
        EXPECT_EQ (allocations.load(), 0);
    }
}
