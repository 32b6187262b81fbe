/*
 * Passes the kernel a large-page hint for the part of a buffer that fills whole 2 MiB pages, and
 * ignores the call's result.
 */
#include "LargeBufferPages.h"

#include <sys/mman.h>

#include <cstdint>

namespace LargeBufferPages
{
void advise (void* data, std::size_t bytes) noexcept
{
    constexpr std::uintptr_t largePage = (std::uintptr_t) 2 << 20;
    const auto begin = (std::uintptr_t) data;
    // The start rounds up and the end rounds down: 8 MiB at address 3 MiB gives 4 to 10 MiB. A
    // buffer without one whole page leaves end <= first.
    const auto first = (begin + largePage - 1) & ~(largePage - 1);
    const auto end = (begin + bytes) & ~(largePage - 1);

    if (data != nullptr && end > first)
        madvise ((void*) first, end - first, MADV_HUGEPAGE);
}

void advise (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();

    // Through the read pointers: asking for write pointers would mark a cleared buffer as written.
    if (channels > 0 && frames > 0)
        advise (const_cast<float*> (buffer.getArrayOfReadPointers()[0]),
                (std::size_t) channels * (std::size_t) frames * sizeof (float));
}
}
