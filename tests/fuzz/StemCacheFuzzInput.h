#pragma once

#include "core/StemCacheRecord.h"

#include <juce_core/juce_core.h>

// One input of the stem cache reader's fuzzers: a cache file and the record that names it.
//
//   bytes 0..7   the record's frame count (little-endian)
//   8..15        its sample rate (a double's bits, little-endian)
//   16..19       its peak scale (a float's bits, little-endian)
//   20           bit 0: the file is named as FLAC (else as WAV); bit 1: the record's digest is not
//                the file's (else it is, so that an input reaches the decoding); bits 2-3: how
//                the input is used (Use)
//   21           bits 0-2: the track's channels (1 to 8); bits 3-7: a point of the run (below)
//   22..         the file
//
// A read (Use::read) writes the file into a track folder of a session's stem cache of its own
// and reads it through the cache's reader, then checks what the reader holds to whatever the
// input says: a taken stem has exactly the recorded frames, its track's channels or fewer, finite
// samples within +24 dBFS; a refused one says why and leaves nothing; no single allocation exceeds
// what the record and the file's size both allow. Use::link reads it through a link at the stem's
// name, which is refused; Use::swap renames another file over the name at the point's ask of the
// reader's cancel callback, and a stem taken must then be the very audio the file alone gives.
//
// A write (Use::write) takes the file's bytes as 16-bit samples of four stereo stems, times the
// record's scale field, and writes them through the cache's writer with the disk full after the
// record's frame count of bytes (negative: never), under one of five link shapes chosen by the
// point (none; a linked root; a linked track folder; a dangling link, or one to a file outside, at
// a stem's name). Nothing outside the cache changes; a stem above +24 dBFS or any link fails it
// with a reason; a failed write leaves no file of its own; a written one reads back, sample for
// sample within the 24-bit step, through the reader.
namespace StemCacheFuzzInput
{
    constexpr size_t headerBytes = 22;

    enum class Use { read = 0, link = 1, swap = 2, write = 3 };

    juce::MemoryBlock make (const StemFileDescriptor& entry, bool flac, const juce::MemoryBlock& file,
                            Use use = Use::read, int point = 0);

    struct Outcome
    {
        bool taken = false;
        juce::String problem;          // empty when the reader held to the rules
        size_t largestAllocation = 0;

        bool holds() const noexcept { return problem.isEmpty(); }
    };

    Outcome run (const juce::uint8* data, size_t size);
}
