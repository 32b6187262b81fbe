#pragma once

#include "StemCacheRecord.h"

#include <array>
#include <cmath>

// The four stems, in the order a separation hands them out and the cache writes and reports them
// (vocals, drums, bass, other). Every mapping of a stem to its selection code, its name, its
// descriptor's node in the saved state or its field in the cache record reads this table; the
// codes and names are stored formats (Model::StemMode, file names, state nodes) and never change.
struct StemInfo
{
    int code;                                        // its selection (Model::StemMode): 1 vocals, 2 drums, 3 other, 4 bass
    const char* name;                                // "Vocals": its cache file's name and the texts
    const char* entryNode;                           // "VocalsFile": its descriptor's node in the saved state
    StemFileDescriptor StemCacheRecord::* entry;     // its descriptor in the cache record

    // Its bit in a combination's mask (a combination's code is 16 + the mask).
    int maskBit() const noexcept { return 1 << (code - 1); }

    const StemFileDescriptor& entryOf (const StemCacheRecord& record) const noexcept { return record.*entry; }
    StemFileDescriptor& entryOf (StemCacheRecord& record) const noexcept { return record.*entry; }
};

inline const std::array<StemInfo, 4> stemTable { {
    { 1, "Vocals", "VocalsFile", &StemCacheRecord::VocalsFile },
    { 2, "Drums",  "DrumsFile",  &StemCacheRecord::DrumsFile },
    { 4, "Bass",   "BassFile",   &StemCacheRecord::BassFile },
    { 3, "Other",  "OtherFile",  &StemCacheRecord::OtherFile },
} };

// The largest peak a stem may have: +24 dBFS, the bound beyond which the import takes samples as
// damage (SampleRepair::ceiling).
constexpr float largestStemPeak = 16.0f;

// A scale the cache writer can have applied to a stem (StemFileDescriptor::peakScale): a normal
// float in [0.999 / largestStemPeak, 1], the writer's 0.999 over a peak it takes. Dividing by
// anything smaller would lift a stem beyond that bound (or, for a denormal, make its samples
// infinite), so the state reader and the cache reader take such a scale as 1.
inline bool isWrittenStemScale (float scale) noexcept
{
    return std::isnormal (scale) && scale >= 0.999f / largestStemPeak && scale <= 1.0f;
}

// The stem of a single-stem selection code (1..4); null for any other code.
inline const StemInfo* stemOfCode (int code) noexcept
{
    for (const auto& stem : stemTable)
        if (stem.code == code)
            return &stem;

    return nullptr;
}

// Where stem stands in stemTable (0 for vocals .. 3 for other).
inline size_t stemIndexOf (const StemInfo& stem) noexcept
{
    return (size_t) (&stem - stemTable.data());
}

// The field of stem in a record of four stems named vocals, drums, bass and other (a separation's
// or a stem job's buffers, a cache write's).
template <typename Stems>
auto& stemFieldOf (Stems& stems, const StemInfo& stem) noexcept
{
    return *std::array { &stems.vocals, &stems.drums, &stems.bass, &stems.other }[stemIndexOf (stem)];
}
