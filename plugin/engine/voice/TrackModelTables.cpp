/*
 * Copies a track's session model into fixed-size tables, comparing each revision with the one last
 * built from. Frames depend on their own revision alone, while the active points also depend on
 * the chop count and the saved chops, so a change to either rebuilds them.
 */
#include "TrackModelTables.h"

#include <algorithm>

TrackModelTables::Changes TrackModelTables::refresh (const Model::ChopFrames& frames, const Model::ChopPoints& points,
                                                     const Model::SavedChops& saved, int newChopCount,
                                                     double newGapStart, double newGapEnd) noexcept
{
    Changes changes;

    if (frames.revision != framesRevisionSeen)
    {
        rebuildFrames (frames);
        changes.frames = true;
    }

    // The gap has no revision and is copied on every call; chopCount must be set before
    // rebuildActivePoints reads it.
    gapSpanStart = newGapStart;
    gapSpanEnd = newGapEnd;
    chopCount = newChopCount;

    const auto savedChanged = saved.revision != savedChopsRevisionSeen;

    if (points.revision != pointsRevisionSeen || chopCount != chopCountSeen || savedChanged)
    {
        rebuildActivePoints (points, saved);
        changes.activePoints = true;
    }

    if (savedChanged)
    {
        rebuildSavedChops (saved);
        changes.savedChops = true;
    }

    return changes;
}

void TrackModelTables::rebuildFrames (const Model::ChopFrames& frames) noexcept
{
    frameCount = std::clamp (frames.count, 0, maxFrames);

    // Runs over the full capacity so that entries past frameCount are zeroed when the count
    // shrinks.
    for (int i = 0; i < maxFrames; ++i)
    {
        const auto inUse = i < frameCount;
        const auto& frame = frames.frames[(size_t) i];
        frameStarts[(size_t) i] = inUse ? frame.startPercent : 0.0;
        // A frame starting at 90 with a span of 15 ends at 100, not 105.
        frameEnds[(size_t) i] = inUse ? std::min (frame.startPercent + frame.spanPercent, 100.0) : 0.0;
    }

    framesRevisionSeen = frames.revision;
}

void TrackModelTables::rebuildActivePoints (const Model::ChopPoints& points, const Model::SavedChops& saved) noexcept
{
    activePointCount = 0;
    const auto savedCount = std::clamp (saved.count, 0, maxSavedChops);

    const auto insideASavedChop = [&] (double position)
    {
        for (int i = 0; i < savedCount; ++i)
        {
            const auto& chop = saved.chops[(size_t) i];

            // Both bounds are exclusive: for a chop from 20 to 30, a point at 20 or 30 stays and
            // one at 25 is inside.
            if (position > chop.startPercent && position < chop.endPercent)
                return true;
        }

        return false;
    };

    if (points.analysisValid)
    {
        for (const auto& point : points.points)
        {
            // Locked or frozen points bypass both tests; with a chopCount of 8, others need
            // priority 8 or lower.
            const auto taken = point.locked || point.frozen
                            || (point.priority <= chopCount && ! insideASavedChop (point.positionPercent));

            if (taken && activePointCount < maxActivePoints)
                activePoints[(size_t) activePointCount++] = point.positionPercent;
        }
    }

    // Recorded even when the analysis is invalid, so the table stays empty until an input changes.
    pointsRevisionSeen = points.revision;
    chopCountSeen = chopCount;
}

void TrackModelTables::rebuildSavedChops (const Model::SavedChops& saved) noexcept
{
    savedChopCount = std::clamp (saved.count, 0, maxSavedChops);

    for (int i = 0; i < savedChopCount; ++i)
    {
        const auto& chop = saved.chops[(size_t) i];
        auto& entry = savedChops[(size_t) i];
        // Assigns only the play settings in the base part; the range is copied separately.
        static_cast<ChopPlaySettings&> (entry) = ChopPlaySettings::of (chop);
        entry.startPercent = chop.startPercent;
        entry.endPercent = chop.endPercent;
    }

    savedChopsRevisionSeen = saved.revision;
}
