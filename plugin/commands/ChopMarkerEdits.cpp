/*
 * Turns marker gestures on the shown track into undoable edits of its chop points. Each edit first
 * maps the marker index to a slot with editablePoint(), then changes a copy of the layout and
 * hands it to record(), which sorts it and performs the undo step. The live layout is therefore
 * never written here. A drop that lands inside a saved chop leaves the points alone and goes to
 * ChopSplitting instead.
 */
#include "ChopMarkerEdits.h"

#include "ChopPointQueries.h"
#include "StemSelection.h"

#include "core/UndoableStateCommand.h"

#include <algorithm>

int ChopMarkerEdits::editablePoint (int track, int markerIndex) const
{
    const auto point = chopPointOfMarker (context.session, track, markerIndex);

    if (point < 0 || context.session.getTrack (track).chopPoints.get().points[(size_t) point].frozen)
        return -1;

    return point;
}

void ChopMarkerEdits::record (int track, Model::ChopPoints& layout, const juce::String& transactionName)
{
    // Sorting can move points to other slots, so a reference a caller took into layout may name a
    // different point afterwards.
    sortChopPointsForEditor (layout.points.data(), layout.points.data() + layout.points.size());
    UndoableStateCommand::performEdit (context.session, context.undoManager, transactionName,
                                       UndoableStateCommand::makeChopPointsAction (context.session, track, layout));
}

void ChopMarkerEdits::dropChopMarker (int markerIndex, float pos, int targetSavedIndex)
{
    const auto track = context.shownTrack();
    // Checked before the split as well, so dropping a frozen marker on a saved chop does nothing.
    const auto i = editablePoint (track, markerIndex);

    if (i < 0)
        return;

    const auto& record = context.session.getTrack (track);
    const auto v = ChopSplitting::positionToPercent (pos);
    const auto& pool = record.savedChops.get();
    const auto numSaved = std::clamp (pool.count, 0, Model::SavedChops::capacity);

    // A drop inside a saved chop splits it there; the marker itself stays.
    if (std::any_of (pool.chops.begin(), pool.chops.begin() + numSaved,
                     [v] (const SavedChop& chop) { return chop.startPercent < v && v < chop.endPercent; }))
    {
        splitting.splitSavedChop (targetSavedIndex, pos);
        return;
    }

    auto layout = record.chopPoints.get();
    auto& point = layout.points[(size_t) i];

    // The stored double is narrowed to float first, because v is a float: a marker dropped back on
    // its own place compares equal and leaves no empty undo step.
    if ((float) point.positionPercent == v)
        return;

    point.positionPercent = v;
    // The local reference named record hides the method, hence this->.
    this->record (track, layout, "Move Chop");
}

void ChopMarkerEdits::toggleChopLock (int markerIndex)
{
    const auto track = context.shownTrack();
    const auto i = editablePoint (track, markerIndex);

    if (i < 0)
        return;

    auto layout = context.session.getTrack (track).chopPoints.get();
    auto& point = layout.points[(size_t) i];
    point.locked = ! point.locked;
    // The name is picked from the new lock state before record() runs and sorts the copy.
    record (track, layout, point.locked ? "Lock Chop" : "Unlock Chop");
}

void ChopMarkerEdits::removeLockedChop (int markerIndex)
{
    const auto track = context.shownTrack();
    const auto i = editablePoint (track, markerIndex);
    const auto& trackRecord = context.session.getTrack (track);

    if (i < 0 || ! trackRecord.chopPoints.get().points[(size_t) i].locked)
        return;

    auto layout = trackRecord.chopPoints.get();
    auto& point = layout.points[(size_t) i];
    const auto& ranking = StemSelection::rankingForStemMode (layout, trackRecord.chopMode.chopMode.load(),
                                                             trackRecord.stemMode.stemMode.load());
    // Matched by priority, since the position may have been changed by hand: a point of priority 3
    // moved to 42 percent returns to wherever the entry of priority 3 stands.
    const auto ranked = std::find_if (ranking.begin(), ranking.end(), [&point] (const ChopPoint& entry) { return entry.priority == point.priority; });

    // Back where the analysis ranked it, or where it was before it was moved.
    if (ranked != ranking.end())
    {
        point.positionPercent = ranked->positionPercent;
        point.originalPositionPercent = ranked->positionPercent;
    }
    else
    {
        point.positionPercent = point.originalPositionPercent;
    }

    point.locked = false;
    // With weight 0, placeLockedChop() treats the point as never placed and may pick it early
    // again.
    point.placementWeight = 0.0;
    record (track, layout, "Delete Chop");
}
