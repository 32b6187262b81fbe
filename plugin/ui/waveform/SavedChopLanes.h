#pragma once

#include "WaveformRecords.h"

// Lays saved chops and frames out in lanes: boxes that overlap go in lanes of their own. Boxes are
// taken by start (the longer first on equal starts, then the lower index); a box that starts at or
// past the largest end of the overlapping cluster so far (within 0.00001) closes that cluster, whose
// boxes all get its lane count; within a cluster a box takes the first lane free at its start.
// The boxes come back in their own order with lane and laneCount set.
void packSavedChopLanes (std::vector<SavedChopBox>& boxes);
