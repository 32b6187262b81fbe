#include "effects/CompressorEffect.h"
#include "effects/FilteredReverbUnit.h"
#include "effects/ReverbUnit.h"
#include "EffectUnitRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

// Counting allocation functions for this executable: operator new and JUCE's heap blocks both end
// in malloc, so counting the malloc family sees every allocation while the counter is armed.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void noteAllocation (void* p) noexcept
{
    if (p != nullptr && counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

struct AllocationCounter
{
    AllocationCounter() { allocations = 0; counting = true; }
    ~AllocationCounter() { counting = false; }
    long count() const { return allocations.load(); }
};
}

extern "C" void* malloc (size_t size)
{
    auto* p = __libc_malloc (size);
    noteAllocation (p);
    return p;
}

extern "C" void* calloc (size_t count, size_t size)
{
    auto* p = __libc_calloc (count, size);
    noteAllocation (p);
    return p;
}

extern "C" void* realloc (void* old, size_t size)
{
    auto* p = __libc_realloc (old, size);
    noteAllocation (p);
    return p;
}

extern "C" void free (void* p)
{
    __libc_free (p);
}

using namespace effect_test;

// Every unit of types 0 to 7 on, with the parameter changes that rebuild coefficients, switch
// reverb characters (with crossfades), glide the delay and move the meter: nothing allocates once
// the rack is prepared.
TEST (EffectUnitAllocationTest, ProcessingAndParameterChangesAllocateNothing)
{
    EffectUnitRig rig;
    auto& s = rig.settings;
    s.FilterEnabled = s.DistortionEnabled = s.ChorusEnabled = s.DelayEnabled = true;
    s.ReverbEnabled = s.EqEnabled = s.CompressorEnabled = s.TapeSatEnabled = true;
    s.tail.TailApplyToDelay = s.tail.TailApplyToReverb = true;
    rig.prepare (48000.0, 512, 2);

    CompressorActivityMeter meter;
    meter.bucketLength = 64;
    meter.sampleLimit = 1 << 20;
    rig.unit<CompressorEffect> (Model::effectCompressor).setActivityMeter (&meter);

    auto source = noise (2, 4096, 5);
    juce::AudioBuffer<float> work (2, 4096);

    {
        AllocationCounter control;
        juce::AudioBuffer<float> probe (2, 64);
        ASSERT_GT (control.count(), 0) << "the counter sees allocations";
    }

    long counted = 0;
    {
        AllocationCounter counter;

        for (int round = 0; round < 12; ++round)
        {
            s.ReverbType = round % 5;
            s.DelayTimeMs = 100.0f + 50.0f * (float) round;
            s.DelayLowCutHz = round % 2 == 0 ? 20.0f : 300.0f;
            s.FilterMode = round % 3;
            s.DistortionType = round % 2;
            s.EqLowBandSlope = round % 2;
            s.EqBand5GainDb = (float) round;
            s.EqHighBandType = round % 3;
            s.CompressorRatio = 2.0f + (float) round;
            s.ReverbShimmerShift = round - 6;
            s.ReverbSpringCount = 1 + round % 3;
            s.CompressorEnabled = round != 7;
            s.ChorusMix = round < 6 ? 0.5f : 1.0f;
            rig.apply();
            rig.rack.tailSourceActive = round % 3 == 0;

            for (int length : { 512, 100, 4096 })
            {
                work.makeCopyOf (source, true);
                juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), 2, 0, length);
                rig.rack.process (view);
            }
        }

        rig.rack.reset();
        counted = counter.count();
    }

    EXPECT_EQ (counted, 0);
}

TEST (EffectUnitAllocationTest, EngineReverbUnitsResetWithoutAllocating)
{
    ReverbUnit plain;
    FilteredReverbUnit filtered;
    plain.prepare (512, 2, 48000.0);
    filtered.prepare (512, 2, 48000.0);

    long counted = 0;
    {
        AllocationCounter counter;
        plain.reset();
        filtered.reset();
        plain.prepare (256, 2, 48000.0); // smaller: the wet buffer keeps its storage
        counted = counter.count();
    }

    EXPECT_EQ (counted, 0);
}
