#pragma once

#include "core/SessionModel.h"

#include <initializer_list>

// What the chop keys of a track depend on, set straight into the model: its saved chops and its
// active chop markers.
namespace ChopKeyTestModel
{
    // `count` saved chops named "Chop 1" onward, each spanning start to end percent.
    inline void setSavedChops (SessionModel& session, int track, int count, double start = 10.0, double end = 20.0)
    {
        auto pool = session.getTrack (track).savedChops.get();
        pool.count = count;

        for (int i = 0; i < count; ++i)
        {
            pool.chops[(size_t) i].startPercent = start;
            pool.chops[(size_t) i].endPercent = end;
            pool.chops[(size_t) i].setName (("Chop " + juce::String (i + 1)).toRawUTF8());
        }

        session.getTrack (track).savedChops.store (pool);
    }

    // Markers at the given percentages; every other slot ranks too low to be active.
    inline void setMarkers (SessionModel& session, int track, std::initializer_list<double> positions)
    {
        Model::ChopPoints points;
        points.analysisValid = true;

        for (auto& p : points.points)
            p = { 100.0, 1000 };

        int i = 0;
        for (auto position : positions)
            points.points[(size_t) i++] = { position, i };

        session.getTrack (track).chopPoints.store (points);
    }
}
