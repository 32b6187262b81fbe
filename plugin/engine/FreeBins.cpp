/*
 * Passes memory between two threads through a fixed set of bins, where each bin's state says which
 * side may touch its contents.
 */
#include "FreeBins.h"

FreeBins::FreeBin* FreeBins::claimFreeBin() noexcept
{
    // Nothing is reserved here: the bin stays 0 until park stores 1, which relies on a single
    // parking thread.
    for (auto& bin : bins)
        if (bin.state.load (std::memory_order_acquire) == 0)
            return &bin;

    return nullptr;
}

bool FreeBins::park (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() == 0 && buffer.getNumSamples() == 0)
        return true;

    auto* bin = claimFreeBin();

    if (bin == nullptr)
        return false;

    std::swap (bin->buffer, buffer);
    // Must follow the swap, so that reap sees the swapped contents once it reads 1.
    bin->state.store (1, std::memory_order_release);
    return true;
}

bool FreeBins::park (std::vector<float>& storage) noexcept
{
    // Tests capacity, not size, because a cleared vector can still own memory.
    if (storage.capacity() == 0)
        return true;

    auto* bin = claimFreeBin();

    if (bin == nullptr)
        return false;

    bin->array.swap (storage);
    bin->state.store (1, std::memory_order_release);
    return true;
}

void FreeBins::parkOrRelease (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! park (buffer))
        buffer = juce::AudioBuffer<float>();   // frees the samples here; allocates nothing
}

void FreeBins::reap()
{
    for (auto& bin : bins)
    {
        if (bin.state.load (std::memory_order_acquire) != 1)
            continue;

        auto released = std::move (bin.buffer);
        bin.buffer = juce::AudioBuffer<float>();
        std::vector<float>().swap (bin.array);
        // Stored after both members are emptied, since park may swap into the bin at once and
        // hands its old contents to the caller.
        bin.state.store (0, std::memory_order_release);
    }
}

int FreeBins::getNumHandedOff() const noexcept
{
    int count = 0;

    for (auto& bin : bins)
        count += bin.state.load (std::memory_order_acquire) == 1 ? 1 : 0;

    return count;
}
