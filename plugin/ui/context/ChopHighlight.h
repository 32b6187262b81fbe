#pragma once

#include "core/SessionModel.h"

// A stretch of the shown track to highlight on its waveform and minimap, in 0..1 of the track.
struct ChopHighlight
{
    float start = 0.0f, end = 0.0f;
    int savedChop = -1;   // the saved chop it shows, -1 for a chop or none
    bool active = false;

    // What a chop key plays, as a highlight: a saved chop of the track, else a chop of the active
    // track (the stretch from its marker to the next, the first one from the track's start when
    // the first marker lies past it, the last one to the track's end); inactive for nothing or
    // an empty saved chop. Message thread: reads the model's working copies.
    static ChopHighlight ofKeyTarget (const SessionModel& session, int track, int savedChop, int chop);
};
