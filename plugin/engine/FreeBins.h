#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

// Where the audio thread drops memory it no longer needs, so that the message thread frees it.
// A bin is free (0) until the audio thread hands memory to it (1), and free again once the
// message thread's reaper has freed that memory.
//
// Writer: the audio thread (park). Reader: the message thread (reap). The state of each bin hands
// its contents across with release/acquire order.
class FreeBins
{
public:
    static constexpr int numBins = 32;

    // Audio thread. Swaps the buffer into the lowest free bin; the caller is left with an empty
    // buffer. True also for a buffer that holds nothing; false when every bin is taken (the caller
    // still holds the buffer). Copies and allocates nothing.
    bool park (juce::AudioBuffer<float>& buffer) noexcept;
    bool park (std::vector<float>& storage) noexcept;

    // Audio thread. Parks the buffer, or frees it in place when every bin is taken.
    void parkOrRelease (juce::AudioBuffer<float>& buffer) noexcept;

    // Message thread. Frees what every handed-off bin holds and makes it free again.
    void reap();

    int getNumHandedOff() const noexcept;

private:
    struct FreeBin
    {
        juce::AudioBuffer<float> buffer;
        std::vector<float> array;
        std::atomic<int> state { 0 };
    };

    FreeBin* claimFreeBin() noexcept;

    std::array<FreeBin, numBins> bins;
};
