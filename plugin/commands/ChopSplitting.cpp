/*
 * Cuts a saved chop in two or places a locked marker at a position given as a fraction of the
 * track. Both convert the position to percent, change a copy of the track's pool or layout, and
 * record that copy as one undo step. findSplittableSavedChop() makes the decision for a split and
 * writes the hint when it refuses. placeLockedChop() hands over to splitSavedChop() as soon as the
 * position lies inside a saved chop.
 */
#include "ChopSplitting.h"

#include "ChopPointQueries.h"
#include "SavedChopEdits.h"
#include "SavedChopNames.h"
#include "SavedChopPool.h"

#include "core/UndoableStateCommand.h"

#include <algorithm>
#include <limits>

namespace
{
    // Both halves of a split keep at least this much of the track, compared in single precision
    // widened, as the waveform measures it.
    const double shortestHalf = (double) 0.05f;

    // A placed point is the last one a later placement moves again.
    constexpr double placedPointWeight = std::numeric_limits<double>::max();

    bool isInside (const SavedChop& chop, double positionPercent) noexcept
    {
        return chop.startPercent < positionPercent && positionPercent < chop.endPercent;
    }
}

float ChopSplitting::positionToPercent (float position) noexcept
{
    // For example 0.425 becomes 42.5 and 1.2 becomes 100.
    return juce::jlimit (0.0f, 100.0f, juce::jlimit (0.0f, 1.0f, position) * 100.0f);
}

int ChopSplitting::findSplittableSavedChop (const Model::SavedChops& pool, int preferredIndex, double positionPercent)
{
    const auto numInUse = std::clamp (pool.count, 0, Model::SavedChops::capacity);
    auto candidate = -1;

    // The preferred index is only a wish: when it is out of range or its chop does not contain the
    // position, the first chop that does is taken.
    if (preferredIndex >= 0 && preferredIndex < numInUse && isInside (pool.chops[(size_t) preferredIndex], positionPercent))
        candidate = preferredIndex;

    for (int i = 0; i < numInUse && candidate < 0; ++i)
        if (isInside (pool.chops[(size_t) i], positionPercent))
            candidate = i;

    if (candidate < 0)
        return -1;

    // Tested only once a chop has been found, so a click outside the saved chops brings up no hint
    // about a full pool.
    if (pool.count >= Model::SavedChops::capacity)
    {
        context.hintText.setStatus (SavedChopPool::poolFullHint());
        return -1;
    }

    const auto& chop = pool.chops[(size_t) candidate];

    // A chop from 10 to 10.08 cannot be split anywhere, because one half would always be shorter
    // than 0.05.
    if (positionPercent - chop.startPercent < shortestHalf || chop.endPercent - positionPercent < shortestHalf)
    {
        context.hintText.setStatus ("Too close to the edge to split this chop");
        return -1;
    }

    return candidate;
}

void ChopSplitting::splitSavedChop (int preferredIndex, float position)
{
    const auto track = context.shownTrack();
    const auto p = (double) positionToPercent (position);
    auto pool = context.session.getTrack (track).savedChops.get();
    const auto chosen = findSplittableSavedChop (pool, preferredIndex, p);

    if (chosen < 0)
        return;

    auto& firstHalf = pool.chops[(size_t) chosen];
    // A valid chosen index means that the pool has an entry and is not full, so this slot is the
    // first unused one and lies inside the array.
    const auto secondIndex = pool.count;
    auto& secondHalf = pool.chops[(size_t) secondIndex];
    // Copied before either edge changes, so the second half keeps the old end and the chop's other
    // settings. Splitting 20 to 60 at 35 gives 20 to 35 and 35 to 60.
    secondHalf = firstHalf;
    firstHalf.endPercent = p;
    secondHalf.startPercent = p;
    ++pool.count;
    // Until here the copy carries the first half's id and name; both are replaced, with the pool
    // already counting the new entry.
    secondHalf.id = smallestFreeSavedChopId (pool, secondIndex);
    writeSavedChopName (secondHalf, makeDefaultSavedChopName (pool));

    SavedChopEdits::recordPool (context, track, pool, "Split Saved Chop");
    context.hintText.setStatus ("Split into " + savedChopName (firstHalf) + " and " + savedChopName (secondHalf));
}

void ChopSplitting::placeLockedChop (int preferredIndex, float position)
{
    const auto track = context.shownTrack();
    const auto p = (double) positionToPercent (position);
    const auto& record = context.session.getTrack (track);
    const auto& pool = record.savedChops.get();
    const auto numSaved = std::clamp (pool.count, 0, Model::SavedChops::capacity);

    if (std::any_of (pool.chops.begin(), pool.chops.begin() + numSaved, [p] (const SavedChop& chop) { return isInside (chop, p); }))
    {
        splitSavedChop (preferredIndex, position);
        return;
    }

    auto layout = record.chopPoints.get();
    ChopPoint* chosen = nullptr;

    // The free point placed longest ago (or never); then the one the chop count reveals last; then
    // the lowest slot.
    for (auto& point : layout.points)
    {
        if (point.locked || point.frozen)
            continue;

        // Of two free points with weight 0 and priorities 5 and 9, the one with 9 is taken. The
        // strict comparisons leave the earlier slot chosen on a full tie.
        if (chosen == nullptr || point.placementWeight < chosen->placementWeight
            || (point.placementWeight == chosen->placementWeight && point.priority > chosen->priority))
            chosen = &point;
    }

    if (chosen == nullptr)
    {
        context.hintText.setStatus ("All chops are locked; unlock one first");
        return;
    }

    chosen->positionPercent = p;
    // The original position moves too, so removeLockedChop() has this place to fall back on when
    // the ranking has no entry of the point's priority.
    chosen->originalPositionPercent = p;
    chosen->locked = true;
    chosen->placementWeight = placedPointWeight;
    // The chosen pointer must not be used after this, as its slot may now hold another point.
    sortChopPointsForEditor (layout.points.data(), layout.points.data() + layout.points.size());

    UndoableStateCommand::performEdit (context.session, context.undoManager, "Place Locked Chop",
                                       UndoableStateCommand::makeChopPointsAction (context.session, track, layout));
}
