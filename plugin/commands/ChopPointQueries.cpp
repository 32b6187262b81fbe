/*
 * Answers questions about a track's chop points without changing the session. The equality
 * functions build on each other, from single points through lists to whole layouts. The marker
 * queries all go through getActiveChopPointIndices(), so marker numbers, positions and slots
 * follow one filter and one order. copyVoiceSlots() stands apart and takes plain copies of the
 * atomics that describe the playing voices.
 */
#include "ChopPointQueries.h"

#include <algorithm>

void sortChopPointsForEditor (ChopPoint* begin, ChopPoint* end) noexcept
{
    sortChopPointsByPosition (begin, end);
}

bool chopPointsEqual (const ChopPoint& a, const ChopPoint& b) noexcept
{
    // Exact comparison without a tolerance, so the smallest move of a point counts as a change.
    return a.positionPercent == b.positionPercent && a.priority == b.priority
        && a.originalPositionPercent == b.originalPositionPercent && a.locked == b.locked && a.frozen == b.frozen;
}

namespace
{
    bool listsEqual (const ChopPointList& a, const ChopPointList& b) noexcept
    {
        // This form of std::equal reads as many elements from b as a has, so b must not be
        // shorter.
        return std::equal (a.begin(), a.end(), b.begin(), chopPointsEqual);
    }
}

bool chopPointListsEqual (const std::array<ChopPointList, Model::ChopPoints::numStems>& a,
                          const std::array<ChopPointList, Model::ChopPoints::numStems>& b) noexcept
{
    return std::equal (a.begin(), a.end(), b.begin(), listsEqual);
}

bool stemComboRankingsEqual (const std::array<StemComboRanking, Model::ChopPoints::numCombos>& a,
                             const std::array<StemComboRanking, Model::ChopPoints::numCombos>& b) noexcept
{
    // Compared slot by slot: the same combos stored in another order count as different.
    return std::equal (a.begin(), a.end(), b.begin(), [] (const StemComboRanking& x, const StemComboRanking& y)
    {
        return x.mask == y.mask && listsEqual (x.transientRanking, y.transientRanking)
            && listsEqual (x.spaceyRanking, y.spaceyRanking) && x.numRealTransients == y.numRealTransients
            && x.numRealSpaceyPoints == y.numRealSpaceyPoints;
    });
}

bool chopLayoutsEqual (const Model::ChopPoints& a, const Model::ChopPoints& b) noexcept
{
    return listsEqual (a.points, b.points) && listsEqual (a.transientRanking, b.transientRanking)
        && listsEqual (a.spaceyRanking, b.spaceyRanking)
        && a.numRealTransients == b.numRealTransients && a.numRealSpaceyPoints == b.numRealSpaceyPoints
        && a.analysisValid == b.analysisValid
        && chopPointListsEqual (a.stemTransientRankings, b.stemTransientRankings)
        && chopPointListsEqual (a.stemSpaceyRankings, b.stemSpaceyRankings)
        && a.stemNumRealTransients == b.stemNumRealTransients && a.stemNumRealSpacey == b.stemNumRealSpacey
        && a.stemRankingValid == b.stemRankingValid
        && stemComboRankingsEqual (a.stemCombos, b.stemCombos)
        && a.mirroredForReverse == b.mirroredForReverse;
}

std::vector<int> getActiveChopPointIndices (const SessionModel& session, int track, bool includeInsideSavedChops)
{
    std::vector<int> result;
    const auto& record = session.getTrack (track);
    const auto& layout = record.chopPoints.get();

    if (! layout.analysisValid)
        return result;

    const auto chopCount = record.chopCount.chopCount.load();
    const auto& pool = record.savedChops.get();
    const auto numSaved = std::min (pool.count, Model::SavedChops::capacity);
    // This also guards the search below: with a count of zero or less the lambda is not called, so
    // its end iterator cannot lie before its start.
    const auto hideInsideSaved = ! includeInsideSavedChops && numSaved > 0;

    const auto insideSavedChop = [&] (double position)
    {
        return std::any_of (pool.chops.begin(), pool.chops.begin() + numSaved, [position] (const SavedChop& chop)
        {
            // Both edges are outside. With a saved chop from 20 to 30, a point at 25 is inside,
            // while points at 20 and 30 still show as markers.
            return chop.startPercent < position && position < chop.endPercent;
        });
    };

    result.reserve (Model::ChopPoints::capacity);

    for (int i = 0; i < Model::ChopPoints::capacity; ++i)
    {
        const auto& point = layout.points[(size_t) i];
        const auto pinned = point.locked || point.frozen;

        // With a chop count of 12, priority 12 stays and 13 is skipped. A locked or frozen point
        // passes both tests, even with a high priority or inside a saved chop.
        if (! pinned && (point.priority > chopCount || (hideInsideSaved && insideSavedChop (point.positionPercent))))
            continue;

        result.push_back (i);
    }

    return result;
}

std::vector<ActiveChopPoint> getActiveChopPoints (const SessionModel& session, int track, bool includeInsideSavedChops)
{
    const auto& layout = session.getTrack (track).chopPoints.get();
    std::vector<ActiveChopPoint> result;

    // Keeps the order of the indices, so entry n here and index n there are the same marker when
    // both are asked with the same flag. chopPointOfMarker() relies on this.
    for (const auto i : getActiveChopPointIndices (session, track, includeInsideSavedChops))
    {
        const auto& point = layout.points[(size_t) i];
        result.push_back ({ point.positionPercent, point.locked, point.frozen });
    }

    return result;
}

int chopPointOfMarker (const SessionModel& session, int track, int markerIndex)
{
    const auto indices = getActiveChopPointIndices (session, track, false);
    // If the active slots are 0, 3 and 7, marker 1 is slot 3. A negative index, or one past the
    // last marker, gives -1, as does a track without a valid analysis, whose list is empty.
    return markerIndex >= 0 && markerIndex < (int) indices.size() ? indices[(size_t) markerIndex] : -1;
}

std::vector<double> getActiveChopPositions (const SessionModel& session, int track)
{
    const auto points = getActiveChopPoints (session, track, false);
    std::vector<double> positions;
    positions.reserve (points.size());

    for (const auto& point : points)
        positions.push_back (point.positionPercent);

    return positions;
}

int copyVoiceSlots (const VoiceDisplayStatus& display, std::array<VoiceDisplaySlot, VoiceDisplayStatus::numSlots>& slots) noexcept
{
    auto busy = 0;

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto& source = display.slots[i];
        // Loaded once, so the idle test and the copied track number cannot disagree when the value
        // changes in between.
        const auto track = source.track.load();

        if (track < 0)
        {
            // Resets the slot to its defaults, so nothing from an earlier call stays behind in an
            // idle slot.
            slots[i] = {};
            continue;
        }

        slots[i] = { track, source.isSaved.load() ? 1 : 0, source.savedIndex.load(), source.chopIndex.load(),
                     source.positionPercent.load(), source.fromPercent.load(), source.toPercent.load() };
        ++busy;
    }

    return busy;
}
