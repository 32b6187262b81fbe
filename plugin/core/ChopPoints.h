#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

// One chop marker or ranked candidate.
struct ChopPoint
{
    double positionPercent = 0.0;          // percent of the track's length
    int priority = 0;                      // rank in its ranking; smaller is stronger
    double originalPositionPercent = 0.0;  // where the analysis placed it; a moved point keeps it
    bool locked = false;                   // stays a marker whatever the chop count
    bool frozen = false;                   // likewise
    double placementWeight = 0.0;          // set by a locked placement: a placed point is reused last; not saved
};

// A list of points, kept sorted by ascending position (ties by ascending priority), all entries
// included. Writers sort before storing; readers rely on the order.
using ChopPointList = std::array<ChopPoint, 64>;

// The one chop-point order: ascending position, ties by ascending priority. A position that is not
// a number sorts after every number, so the comparison stays a strict weak order whatever a list
// holds.
inline bool chopPointComesBefore (const ChopPoint& a, const ChopPoint& b) noexcept
{
    const auto aNan = std::isnan (a.positionPercent);
    const auto bNan = std::isnan (b.positionPercent);

    if (aNan || bNan)
        return ! aNan && bNan;

    if (a.positionPercent != b.positionPercent)
        return a.positionPercent < b.positionPercent;

    return a.priority < b.priority;
}

// Puts a run of points into that order.
inline void sortChopPointsByPosition (ChopPoint* begin, ChopPoint* end) noexcept
{
    std::stable_sort (begin, end, chopPointComesBefore);
}

inline void sortChopPointsByPosition (ChopPointList& list) noexcept
{
    sortChopPointsByPosition (list.data(), list.data() + list.size());
}

// Rankings of a set of stems, built on demand. `mask` 0 marks a free record.
struct StemComboRanking
{
    int mask = 0;                  // bit n-1 for stem n
    ChopPointList transientRanking {};
    ChopPointList spaceyRanking {};
    int numRealTransients = 0;
    int numRealSpaceyPoints = 0;
    unsigned int lastUse = 0;      // use stamp; larger is more recent
};

namespace Model
{
    // One track's chop layout: the markers it plays and the ranked candidates they are placed
    // from, for the full mix, each stem and up to four stem sets. Default: every entry, count and
    // flag zero. Fixed capacity and no pointers, so copies are plain memory copies.
    struct ChopPoints
    {
        static constexpr int capacity = 64;
        static constexpr int numStems = 4;     // stem s is stem s+1 of the Model::StemMode numbering
        static constexpr int numCombos = 4;

        ChopPointList points {};
        ChopPointList transientRanking {};
        ChopPointList spaceyRanking {};
        int numRealTransients = 0;
        int numRealSpaceyPoints = 0;
        bool analysisValid = false;
        std::array<ChopPointList, numStems> stemTransientRankings {};
        std::array<ChopPointList, numStems> stemSpaceyRankings {};
        std::array<int, numStems> stemNumRealTransients {};
        std::array<int, numStems> stemNumRealSpacey {};
        std::array<bool, numStems> stemRankingValid {};
        std::array<StemComboRanking, numCombos> stemCombos {};   // occupied records in ascending lastUse
        int comboStamp = 0;                                     // the last use stamp handed out
        bool mirroredForReverse = false;
        int revision = 0;
    };

    static_assert (std::is_trivially_copyable_v<ChopPoints>);
}
