/*
 * Refills a graph's peaks when the key stored beside them differs from the one asked for, so a
 * call that finds nothing new costs a few comparisons. The percent range and the reversed flag are
 * not compared: a change of either shows once a part of the key moves too.
 */
#include "ChopPeaksCache.h"

#include <algorithm>

bool updateChopPeaksCache (ChopPeaksCache& cache, const ViewContext& context, int track, int savedChopIndex, bool reversed,
                           int columns, float startPercent, float endPercent, bool dragging)
{
    // A refused call leaves the old key in place, so the first call after the drag still sees the
    // difference and fetches.
    if (columns <= 0 || savedChopIndex < 0 || dragging)
        return false;

    if (context.status.jobs.trackDuplicateRunning.load() || context.status.jobs.trackClearRunning.load())
        return false;

    const auto t = SessionModel::clampTrack (track);
    const auto poolRevision = context.session.getTrack (t).savedChops.get().revision;
    const auto audioRevision = (int) context.frame.audioGeneration[(size_t) t];

    if (cache.track == track && cache.savedChopIndex == savedChopIndex && cache.savedChopsRevision == poolRevision
        && cache.audioRevision == audioRevision && cache.columns == columns)
        return false;

    cache.peaks = context.peaks.rangePeaks (t, columns, startPercent, endPercent);

    // This changes the order of the columns and leaves the min and max inside them as they are.
    if (reversed)
        std::reverse (cache.peaks.begin(), cache.peaks.end());

    cache.track = track;
    cache.savedChopIndex = savedChopIndex;
    cache.savedChopsRevision = poolRevision;
    cache.audioRevision = audioRevision;
    cache.columns = columns;
    ++cache.fetches;
    return true;
}
