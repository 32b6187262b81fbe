#pragma once

#include "ChopPoints.h"
#include "StemCacheRecord.h"

#include <array>
#include <cmath>

// The four stems, in the order a separation hands them out, the cache writes and reports them, and
// the stem buttons and the hints list them (vocals, drums, bass, other). Every mapping of a stem to
// its selection code, its name, its descriptor's node in the saved state or its field in the cache
// record reads this table, and every walk over the stems walks it (in this order) or
// stemsInCodeOrder; the codes and names are stored formats (Model::StemMode, file names, state
// nodes) and never change.
struct StemInfo
{
    int code;                                        // its selection (Model::StemMode): 1 vocals, 2 drums, 3 other, 4 bass
    const char* name;                                // "Vocals": its cache file's name, its button's text and the reports
    const char* hintName;                            // "vocals", "other instruments": the stem in the hints' sentences
    const char* entryNode;                           // "VocalsFile": its descriptor's node in the saved state
    StemFileDescriptor StemCacheRecord::* entry;     // its descriptor in the cache record

    // Its place in code order (0 vocals, 1 drums, 2 other, 3 bass): its slot in a combination's
    // per-stem arrays and in the chop layout's stem rankings.
    constexpr size_t codeIndex() const noexcept { return (size_t) (code - 1); }

    // Its bit in a combination's mask (a combination's code is stemCombinationBase + the mask).
    constexpr int maskBit() const noexcept { return 1 << (code - 1); }

    const StemFileDescriptor& entryOf (const StemCacheRecord& record) const noexcept { return record.*entry; }
    StemFileDescriptor& entryOf (StemCacheRecord& record) const noexcept { return record.*entry; }
};

inline constexpr std::array<StemInfo, 4> stemTable { {
    { 1, "Vocals", "vocals",            "VocalsFile", &StemCacheRecord::VocalsFile },
    { 2, "Drums",  "drums",             "DrumsFile",  &StemCacheRecord::DrumsFile },
    { 4, "Bass",   "bass",              "BassFile",   &StemCacheRecord::BassFile },
    { 3, "Other",  "other instruments", "OtherFile",  &StemCacheRecord::OtherFile },
} };

constexpr int numStems = (int) stemTable.size();

static_assert (Model::ChopPoints::numStems == numStems, "the chop layout keeps one ranking of each stem");

// Whether code selects one stem: the table's codes are 1..numStems, each once (checked below).
constexpr bool isSingleStemCode (int code) noexcept
{
    return code >= 1 && code <= numStems;
}

// Checked on the codes themselves, not through pointers into the table: under GCC's undefined-
// behaviour checks a pointer comparison is no constant expression.
static_assert ([]
{
    std::array<bool, numStems> seen {};

    for (const auto& stem : stemTable)
    {
        if (! isSingleStemCode (stem.code) || seen[stem.codeIndex()])
            return false;

        seen[stem.codeIndex()] = true;
    }

    return true;
}(), "the stems' codes are 1..numStems, each once");

// The stems in code order (vocals, drums, other, bass): the order a combination lists its stems in
// and sums them in, its mask's bits from the lowest.
inline constexpr std::array<const StemInfo*, numStems> stemsInCodeOrder = []
{
    std::array<const StemInfo*, numStems> inOrder {};

    for (const auto& stem : stemTable)
        inOrder[stem.codeIndex()] = &stem;

    return inOrder;
}();

// The mask of every stem; a combination's mask holds two or three of its bits.
constexpr int allStemsMask = (1 << numStems) - 1;

// A combination's selection code is this base plus its mask (a stored format: Model::StemMode).
constexpr int stemCombinationBase = 16;

static_assert (stemCombinationBase > numStems, "a combination's code is never a single stem's");

// How many stems a mask names (bits beyond the stems' count for nothing).
constexpr int countStemsInMask (int mask) noexcept
{
    int count = 0;

    for (const auto* stem : stemsInCodeOrder)
        count += (mask & stem->maskBit()) != 0 ? 1 : 0;

    return count;
}

// The stem of lowest code that a mask names; null for a mask that names none.
constexpr const StemInfo* lowestStemInMask (int mask) noexcept
{
    for (const auto* stem : stemsInCodeOrder)
        if ((mask & stem->maskBit()) != 0)
            return stem;

    return nullptr;
}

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
constexpr const StemInfo* stemOfCode (int code) noexcept
{
    return isSingleStemCode (code) ? stemsInCodeOrder[(size_t) (code - 1)] : nullptr;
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
