/*
 * Replaces the global allocation functions of the test executable and expects the stretcher's
 * playback calls to leave the count at 0. Signals, voices and states are all built before the
 * counter is armed, so only the calls under test are seen. The sequence runs whole and split
 * voices side by side, then hands over, saves and restores primed states and changes channel
 * count, split mode and pitch between blocks. A last block allocates once on purpose, which shows
 * that a count of 0 means something.
 */
#include "audio/PrimedStretchState.h"
#include "audio/VoiceTimeStretcher.h"
#include "StretchTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counting global allocation functions for this test executable; they count only while armed.
namespace
{
std::atomic<bool> countingAllocations { false };
std::atomic<long> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countingAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    // malloc (0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counts the allocations made while it lives.
struct AllocationCounter
{
    // The count is cleared before counting is switched on; the other order could wipe out an
    // allocation already counted.
    AllocationCounter() { allocationCount = 0; countingAllocations = true; }
    ~AllocationCounter() { countingAllocations = false; }
    long count() const { return allocationCount.load(); }
};
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
// Each replaced operator new takes its memory from malloc, so each form of delete must give it
// back with free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace StretchTestSignals;

TEST (StretchAllocationTest, RealtimeOperationsAllocateNothing)
{
    juce::AudioBuffer<float> source (2, 44100 * 2);
    const auto tone = sine (source.getNumSamples(), 0.013);
    for (int c = 0; c < 2; ++c)
        source.copyFrom (c, 0, tone.data(), source.getNumSamples());
    auto view = [&source] (int start, int length)
    {
        // Refers to source's samples without copying them, so source has to outlive preroll and
        // block.
        return juce::AudioBuffer<float> (source.getArrayOfWritePointers(), 2, start, length);
    };
    juce::AudioBuffer<float> out (2, 512);
    const auto preroll = view (0, 8000);
    const auto block = view (8000, 400);

    VoiceTimeStretcher whole (1), split (2), target (3), handing (4);
    split.setSplitComputation (true);
    handing.setSplitComputation (true);
    PrimedStretchState wholeState, splitState, handedState;
    // Reserving ahead of the counter keeps whatever this allocates out of the count.
    wholeState.reserveFor (whole);
    splitState.reserveFor (split);
    handedState.reserveFor (handing);

    // Declared outside the counted scope so that the expectation, which may allocate itself, runs
    // after the counter is gone.
    long allocations = 0;
    {
        AllocationCounter counter;

        for (auto* voice : { &whole, &split, &handing })
        {
            voice->setPitchSemitones (5.0f, 1.3f);
            voice->reset();
            voice->seek (preroll);
            voice->warmUp();
        }
        whole.savePrimedState (wholeState);
        split.savePrimedState (splitState);

        // Twelve blocks give 12 * 512 = 6144 output samples, enough to cross several hop
        // boundaries, since a hop is 1323 samples at 44.1 kHz.
        for (int b = 0; b < 12; ++b)
        {
            whole.process (block, out);
            split.runNextStep();
            split.process (block, out);
        }
        split.finishSteps();

        // A hand-over gives the stretcher the state's storage, which must serve every channel
        // count the stretcher may switch to.
        handing.handOverPrimedState (handedState);
        for (int b = 0; b < 4; ++b)
            handing.process (block, out);
        handing.prepare (1, handing.sampleRate);
        handing.prepare (2, handing.sampleRate);
        handing.process (block, out);

        target.restorePrimedState (wholeState);
        target.process (block, out);
        target.restorePrimedState (splitState);
        for (int b = 0; b < 4; ++b)
            target.process (block, out);
        // The split voice's state is restored once more, then split computation goes off and pitch
        // and ratio change before the next block, so switching mode right after a restore is
        // counted too.
        target.restorePrimedState (splitState);
        target.continuePendingStateLoad (1, 1);
        target.setSplitComputation (false);
        target.setPitchSemitones (-7.0f, 3.0f);
        for (int b = 0; b < 6; ++b)
            target.process (block, out);

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);

    // The counter itself works. (The allocation function is called by name: a new-expression whose
    // result is deleted at once may be left out by the optimiser.)
    {
        AllocationCounter counter;
        auto* p = ::operator new (sizeof (int));
        ::operator delete (p);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 1);
}
