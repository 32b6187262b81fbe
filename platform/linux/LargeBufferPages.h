#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

// Asks the system to back a large buffer that has been allocated but not yet written with large
// pages. A whole 5-minute track's samples otherwise arrive one 4 KiB page fault at a time, which
// cost an import about a fifth of its time; in large pages they take a few hundred faults. Only a
// hint: where the system keeps large pages to itself, nothing changes and nothing fails.
namespace LargeBufferPages
{
// The whole 2 MiB pages inside [data, data + bytes).
void advise (void* data, std::size_t bytes) noexcept;

// Every channel of a buffer just sized (its channels lie one after another in one block).
void advise (const juce::AudioBuffer<float>& buffer) noexcept;
}
