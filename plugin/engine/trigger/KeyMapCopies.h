#pragma once

#include "core/TrackCount.h"

#include <array>

// What the key map needs of each track, copied by the block entry from the session model.
struct TrackTriggerCopy
{
    int savedChopCount = 0;
    int chopPointCount = 0;
    double firstChopPointPercent = 0.0;
    bool polyphonic = false;
    bool velocityToVolume = true;

    // Chop regions a key can play: one per chop point, plus the region before the first point when
    // that point lies past the start.
    int playableChopCount() const noexcept
    {
        if (chopPointCount <= 0)
            return 0;

        return chopPointCount + (firstChopPointPercent > 0.01 ? 1 : 0);
    }
};

// The copies of the session model the MIDI key map reads while the block's MIDI arrives: per track,
// the shown page, the performance key bank and the performance polyphony. Audio thread only: the
// block entry writes them (page at its start, the tracks when it picks up their models, the
// polyphony with the track modes); MIDI input, the triggering and the engine's commands read them.
struct KeyMapCopies
{
    std::array<TrackTriggerCopy, numTracks> tracks;
    int page = 1;
    int keyBank = 0;
    bool performancePolyphony = false;
};
