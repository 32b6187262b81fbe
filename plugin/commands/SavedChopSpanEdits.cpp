/*
 * Each edit takes a copy of the shown track's pool, changes the copy and hands it whole to record,
 * which makes the undo step; nothing is written into the session's pool directly. Positions arrive
 * as fractions and are turned into percent first, the unit the pool keeps. Whether an edge moved,
 * or two edges meet, is decided in single precision.
 */
#include "SavedChopSpanEdits.h"

#include "SavedChopEdits.h"
#include "SavedChopNames.h"

#include <algorithm>

namespace
{
    // The shortest saved chop, in single precision widened, as the waveform measures it.
    const double shortestChop = (double) 0.05f;

    // A position outside the track counts as its nearer end: 0.25 gives 25, 1.2 gives 100.
    double toPercent (float position) noexcept { return (double) juce::jlimit (0.0f, 1.0f, position) * 100.0; }

    bool sameInSinglePrecision (double a, double b) noexcept { return juce::approximatelyEqual ((float) a, (float) b); }

    // Keeps a stored count within the array, so index checks and loops that use it cannot run past
    // the last slot.
    int numInUse (const Model::SavedChops& pool) noexcept { return std::clamp (pool.count, 0, Model::SavedChops::capacity); }
}

bool SavedChopSpanEdits::record (int track, const Model::SavedChops& pool, const juce::String& transactionName)
{
    SavedChopEdits::recordPool (context, track, pool, transactionName);
    return true;
}

bool SavedChopSpanEdits::moveSavedChop (int index, float newStart)
{
    const auto track = context.shownTrack();
    auto pool = context.session.getTrack (track).savedChops.get();

    if (index < 0 || index >= numInUse (pool))
        return false;

    auto& chop = pool.chops[(size_t) index];
    const auto length = chop.endPercent - chop.startPercent;
    // The upper limit leaves room for the length: a chop 30 percent long dragged to 0.9 starts at
    // 70. The inner max keeps that limit from falling below the lower one, which std::clamp does
    // not allow.
    const auto start = std::clamp (toPercent (newStart), 0.0, std::max (100.0 - length, 0.0));

    if (sameInSinglePrecision (start, chop.startPercent))
        return false;

    chop.startPercent = start;
    chop.endPercent = std::min (start + length, 100.0);
    return record (track, pool, "Move Saved Chop");
}

bool SavedChopSpanEdits::resizeSavedChop (int index, bool startEdge, float newPos)
{
    const auto track = context.shownTrack();
    auto pool = context.session.getTrack (track).savedChops.get();

    if (index < 0 || index >= numInUse (pool))
        return false;

    auto& chop = pool.chops[(size_t) index];
    // For a chop from 20 to 30, the start edge may go from 0 to about 29.95 and the end edge from
    // about 20.05 to 100.
    const auto lo = startEdge ? 0.0 : chop.startPercent + shortestChop;
    const auto hi = startEdge ? chop.endPercent - shortestChop : 100.0;

    // A chop lying within the shortest length of a track end can leave no room for the edge, and
    // std::clamp needs ordered limits.
    if (lo > hi)
        return false;

    const auto v = std::clamp (toPercent (newPos), lo, hi);
    auto& edge = startEdge ? chop.startPercent : chop.endPercent;

    if (sameInSinglePrecision (v, edge))
        return false;

    edge = v;
    return record (track, pool, "Resize Saved Chop");
}

void SavedChopSpanEdits::mergeSavedChopsAt (float boundaryPos)
{
    const auto track = context.shownTrack();
    auto pool = context.session.getTrack (track).savedChops.get();
    const auto n = numInUse (pool);
    const auto boundary = (float) toPercent (boundaryPos);

    const auto first = [&] (double SavedChop::* edge)
    {
        for (int i = 0; i < n; ++i)
            if (juce::approximatelyEqual ((float) (pool.chops[(size_t) i].*edge), boundary))
                return i;

        return -1;
    };

    const auto f = first (&SavedChop::endPercent), g = first (&SavedChop::startPercent);

    if (f < 0 || g < 0 || f == g)
    {
        context.hintText.setStatus ("Nothing to merge at this boundary");
        return;
    }

    // Read before the entries close up: when g is below f, the surviving chop moves down one slot
    // and index f no longer names it.
    const auto name = savedChopName (pool.chops[(size_t) f]);
    pool.chops[(size_t) f].endPercent = pool.chops[(size_t) g].endPercent;
    // With n = 5 and g = 2, entries 3 and 4 move to 2 and 3, then slot 4 is reset so no stale copy
    // stays behind the count.
    std::move (pool.chops.begin() + g + 1, pool.chops.begin() + n, pool.chops.begin() + g);
    pool.chops[(size_t) (n - 1)] = {};
    --pool.count;
    record (track, pool, "Merge Saved Chops");
    context.hintText.setStatus ("Merged into " + name);
}
