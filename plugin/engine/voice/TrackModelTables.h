#pragma once

#include "core/ChopFrames.h"
#include "core/ChopPlaySettings.h"
#include "core/ChopPoints.h"
#include "core/SavedChops.h"

#include <array>

// One track's compact view of its session model for the audio thread: the frames, the chop points
// that play, and the saved chops: each its range and how it plays.
// Rebuilt at block start only when a revision (or the chop count) changed. Audio thread only.
struct TrackModelTables
{
    static constexpr int maxFrames = Model::ChopFrames::capacity;
    static constexpr int maxActivePoints = Model::ChopPoints::capacity;
    static constexpr int maxSavedChops = Model::SavedChops::capacity;

    struct SavedChopEntry : ChopPlaySettings
    {
        double startPercent = 0.0;
        double endPercent = 0.0;
    };

    // What the last refresh rebuilt.
    struct Changes
    {
        bool frames = false;
        bool activePoints = false;
        bool savedChops = false;
    };

    // Takes the values of this block; rebuilds only the tables whose inputs changed.
    Changes refresh (const Model::ChopFrames& frames, const Model::ChopPoints& points, const Model::SavedChops& saved,
                     int newChopCount, double newGapStart, double newGapEnd) noexcept;

    std::array<double, maxFrames> frameStarts {};
    std::array<double, maxFrames> frameEnds {};
    int frameCount = 0;

    double gapSpanStart = 0.0;
    double gapSpanEnd = 0.0;
    int chopCount = 0;

    std::array<double, maxActivePoints> activePoints {};
    int activePointCount = 0;

    std::array<SavedChopEntry, maxSavedChops> savedChops {};
    int savedChopCount = 0;

    // The revisions the tables were built from; -1 until the first refresh.
    int framesRevisionSeen = -1;
    int pointsRevisionSeen = -1;
    int chopCountSeen = -1;
    int savedChopsRevisionSeen = -1;

private:
    void rebuildFrames (const Model::ChopFrames& frames) noexcept;
    void rebuildActivePoints (const Model::ChopPoints& points, const Model::SavedChops& saved) noexcept;
    void rebuildSavedChops (const Model::SavedChops& saved) noexcept;
};
