#include "CodecChannelOrder.h"

#include <array>
#include <cstddef>

namespace
{
// For each count from 3 to 8, the codec channel of each WAV channel:
//   3: L C R                  to L R C
//   4: FL FR RL RR            (the same)
//   5: FL C FR RL RR          to FL FR C RL RR
//   6: FL C FR RL RR LFE      to FL FR C LFE RL RR
//   7: FL C FR SL SR RC LFE   to FL FR C LFE RC SL SR
//   8: FL C FR SL SR RL RR LFE to FL FR C LFE RL RR SL SR
constexpr std::array<std::array<int, 8>, 6> wavFromCodec { {
    { 0, 2, 1 },
    { 0, 1, 2, 3 },
    { 0, 2, 1, 3, 4 },
    { 0, 2, 1, 5, 3, 4 },
    { 0, 2, 1, 6, 5, 3, 4 },
    { 0, 2, 1, 7, 5, 6, 3, 4 },
} };
}

int CodecChannelOrder::sourceOf (int channels, int wavChannel) noexcept
{
    if (channels < 3 || channels > 8 || wavChannel < 0 || wavChannel >= channels)
        return wavChannel;

    return wavFromCodec[(std::size_t) (channels - 3)][(std::size_t) wavChannel];
}
