#pragma once

#include <array>
#include <type_traits>

// One fixed-length frame placed on a track.
struct ChopFrame
{
    double startPercent = 0.0;
    double spanPercent = 0.0;   // the frame's length, percent of the track
    int lengthId = -1;          // which fixed length placed it; -1 none
    float targetBpm = 0.0f;     // the tempo the length was computed for
};

namespace Model
{
    // A track's fixed-length frames: entries 0..count-1 are in use. Fixed capacity, no pointers.
    struct ChopFrames
    {
        static constexpr int capacity = 128;

        std::array<ChopFrame, capacity> frames {};
        int count = 0;
        int revision = 0;
    };

    static_assert (std::is_trivially_copyable_v<ChopFrames>);
}
