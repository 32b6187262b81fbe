#pragma once

#include "engine_api/EngineStatusFrame.h"

// Where a pool tile's playhead stands, from the engine's status frame. Among the eight polyphonic
// voice slots, the voices playing the tile's saved chop count; the one that has played the least
// of it wins (an earlier slot on a tie). Without one, the track voice counts while it plays that
// saved chop. The fraction is of the chop, track-forward.
struct PoolTilePlayhead
{
    bool visible = false;
    float fraction = 0.0f;

    // trackVoicePlays: whether the track voice sounds the frame's last trigger now.
    static PoolTilePlayhead choose (const EngineStatusFrame& frame, bool trackVoicePlays, int track, int savedChopIndex,
                                    float startPercent, float endPercent, bool reversed) noexcept;
};
