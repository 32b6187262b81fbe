#include "ChopLayoutEdits.h"

#include "ChopPointQueries.h"
#include "StemSelection.h"

#include "core/UndoableStateCommand.h"

const juce::String ChopLayoutEdits::chopCountTransactionName ("Chop Count Change");
const juce::String ChopLayoutEdits::chopModeTransactionName ("Chop Mode Change");

ChopLayoutEdits::ChopLayoutEdits (SessionModel& sessionModel, juce::UndoManager& undo)
    : session (sessionModel), undoManager (undo)
{
}

void ChopLayoutEdits::rehomeForChopCount (Model::ChopPoints& points, int count) noexcept
{
    if (! points.analysisValid)
        return;

    // Frozen points are not kept: only a lock holds a point that falls out of use where it is.
    for (auto& point : points.points)
        if (! point.locked && point.priority > count)
            point.positionPercent = point.originalPositionPercent;

    sortChopPointsByPosition (points.points);
}

void ChopLayoutEdits::storeLive (int track, int count, const Model::ChopPoints& points)
{
    auto& record = session.getTrack (track);
    record.chopCount.chopCount = count;
    record.chopPoints.store (points);
}

void ChopLayoutEdits::commitChopCount (int track, int count, const Model::ChopPoints& points)
{
    Model::ChopCount value;
    value.chopCount = count;
    UndoableStateCommand::performEdit (session, undoManager, chopCountTransactionName,
                                       UndoableStateCommand::makeChopCountAction (session, track, value, points));
}

void ChopLayoutEdits::setChopCount (int track, int count)
{
    count = juce::jlimit (0, maxChopCount, count);
    const auto& record = session.getTrack (track);

    if (count == record.chopCount.chopCount.load())
        return;

    auto points = record.chopPoints.get();
    rehomeForChopCount (points, count);
    commitChopCount (track, count, points);
}

void ChopLayoutEdits::beginChopCountDrag (int track)
{
    const auto& record = session.getTrack (track);
    drag.active = true;
    drag.track = SessionModel::clampTrack (track);
    drag.count = record.chopCount.chopCount.load();
    drag.points = record.chopPoints.get();
}

void ChopLayoutEdits::dragChopCount (int count)
{
    if (! drag.active)
        return;

    count = juce::jlimit (0, maxChopCount, count);
    const auto& record = session.getTrack (drag.track);

    if (count == record.chopCount.chopCount.load())
        return;

    // Each step starts from the points the last one left, so a point rehomed on the way down stays
    // home when the count comes back up.
    auto points = record.chopPoints.get();
    rehomeForChopCount (points, count);
    storeLive (drag.track, count, points);
}

void ChopLayoutEdits::endChopCountDrag()
{
    if (! drag.active)
        return;

    drag.active = false;
    const auto& record = session.getTrack (drag.track);
    const auto count = record.chopCount.chopCount.load();
    const auto points = record.chopPoints.get();

    if (count == drag.count && chopLayoutsEqual (points, drag.points))
        return;

    // The undo step runs from the state before the drag to the state at its end; the audio thread
    // hears only the end, never the state before the drag again on the way.
    Model::ChopCount finalCount, countBefore;
    finalCount.chopCount = count;
    countBefore.chopCount = drag.count;
    UndoableStateCommand::performEdit (session, undoManager, chopCountTransactionName,
                                       UndoableStateCommand::makeChopCountAction (session, drag.track, finalCount, points,
                                                                                  countBefore, drag.points));
}

void ChopLayoutEdits::toggleChopMode (int track)
{
    const auto& record = session.getTrack (track);
    using Mode = Model::ChopMode;
    const auto newMode = record.chopMode.chopMode.load() == Mode::spacey ? Mode::transient : Mode::spacey;
    auto points = record.chopPoints.get();

    if (points.analysisValid)
        points.points = StemSelection::markersForStemMode (points, newMode, record.stemMode.stemMode.load());

    Model::ChopMode mode;
    mode.chopMode = newMode;
    UndoableStateCommand::performEdit (session, undoManager, chopModeTransactionName,
                                       UndoableStateCommand::makeChopModeAction (session, track, mode, points));
}
