#pragma once

#include "ReversalRefusals.h"
#include "TrackJobControl.h"

#include "engine/voice/ActiveTrackControl.h"

// The engine's control interfaces in one record: what the parts of the job and block layers call
// back into above them. The engine implements all three and hands this record to those layers.
struct EngineControls
{
    ActiveTrackControl& activeTrack;
    TrackJobControl& trackJobs;
    ReversalRefusals& reversalRefusals;
};
