#pragma once

#include "ModelScalars.h"

// One track's part of the session model. The processor holds nine, indexed 0..8.
struct TrackRecord
{
    Model::OriginalTempo originalTempo;
};
