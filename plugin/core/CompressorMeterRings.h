#pragma once

#include "TrackCount.h"

#include <array>
#include <atomic>

// Per track, the compressor's recent activity as the render pass publishes it: one level and one
// gain value in dB per 5 ms column, in rings of 512 with a write index. Written by the audio
// thread, read by the effects-rack panel's timer.
struct CompressorMeterRings
{
    static constexpr int ringLength = 512;
    static constexpr float silentDb = -60.0f;

    struct Track
    {
        std::array<std::atomic<float>, ringLength> levelDb {};
        std::array<std::atomic<float>, ringLength> gainDb {};
        std::atomic<int> writeIndex { 0 };
    };

    std::array<Track, numTracks> tracks {};

    void reset() noexcept
    {
        for (auto& track : tracks)
        {
            for (auto& value : track.levelDb)
                value = silentDb;

            for (auto& value : track.gainDb)
                value = 0.0f;

            track.writeIndex = 0;
        }
    }
};
