#pragma once

#include "core/WaveformPeak.h"
#include "ui/context/ViewContext.h"

#include <vector>

// One graph's copy of its chop's range peaks, one {min, max} per pixel column as displayed (right
// to left for a reversed chop), with the key it was fetched for.
struct ChopPeaksCache
{
    std::vector<WaveformPeak> peaks;
    int track = -1;
    int savedChopIndex = -1;
    int savedChopsRevision = -1;
    int audioRevision = -1;
    int columns = -1;
    int fetches = 0;   // how many times the peaks were fetched
};

// Fetches the chop's peaks again when the key (track, chop, the pool's revision, the track's
// audio generation, the columns) changed; never during a drag, nor while a track is being
// duplicated or cleared. Returns whether it fetched (the caller repaints its drawing).
bool updateChopPeaksCache (ChopPeaksCache& cache, const ViewContext& context, int track, int savedChopIndex, bool reversed,
                           int columns, float startPercent, float endPercent, bool dragging);
