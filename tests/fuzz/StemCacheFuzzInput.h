#pragma once

#include "core/StemCacheRecord.h"

#include <juce_core/juce_core.h>

// One input of the stem cache reader's fuzzers: a cache file and the record that names it.
//
//   bytes 0..7   the record's frame count (little-endian)
//   8..15        its sample rate (a double's bits, little-endian)
//   16..19       its peak scale (a float's bits, little-endian)
//   20           bit 0: the file is named as FLAC (else as WAV); bit 1: the record's digest is not
//                the file's (else it is, so that an input reaches the decoding)
//   21           the track's channels (1 to 8)
//   22..         the file
//
// run writes the file into a folder of its own and reads it through the cache's reader, then
// checks what the reader holds to whatever the input says: a taken stem has exactly the recorded
// frames, its track's channels or fewer, and finite samples; a refused one says why and leaves
// nothing; no single allocation exceeds what the record and the file's size both allow.
namespace StemCacheFuzzInput
{
    constexpr size_t headerBytes = 22;

    juce::MemoryBlock make (const StemFileDescriptor& entry, bool flac, const juce::MemoryBlock& file);

    struct Outcome
    {
        bool taken = false;
        juce::String problem;          // empty when the reader held to the rules
        size_t largestAllocation = 0;

        bool holds() const noexcept { return problem.isEmpty(); }
    };

    Outcome run (const juce::uint8* data, size_t size);
}
