#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Storage the audio thread writes, written once where it is reserved (off the audio thread). A
// fresh allocation's pages are mapped only at their first write, each a page fault: on the audio
// thread a kernel entry, and a few hundred of them (one build request's audio at 96 kHz) took a
// whole 128-sample block.
namespace WrittenPages
{
    inline void clear (float* data, size_t count) noexcept
    {
        std::fill (data, data + count, 0.0f);
    }

    // Sizes a juce::AudioBuffer<float> as its setSize does (keeping its allocation when that is
    // large enough) and writes every sample of it.
    template <typename AudioBuffer>
    void setSize (AudioBuffer& buffer, int channels, int samples)
    {
        buffer.setSize (channels, samples, false, false, true);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            clear (buffer.getWritePointer (c), (size_t) buffer.getNumSamples());
    }

    // Reserves room for `size` elements, written once, and leaves `v` empty.
    template <typename T>
    void reserve (std::vector<T>& v, size_t size)
    {
        v.reserve (size);
        v.resize (v.capacity());
        v.clear();
    }
}
