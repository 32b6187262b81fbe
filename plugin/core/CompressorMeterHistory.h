/*
 * Keeps, per track, a fixed grid of atomic levels and integers plus a cursor, so one thread can
 * store while another loads without a lock. Each value is atomic alone; a column as a whole is
 * not.
 */
#pragma once

#include <array>
#include <atomic>

// Recent compressor activity per track: written by the render pass, drawn by the effects-rack panel.
struct CompressorMeterHistory
{
    static constexpr int numTracks = 9;
    static constexpr int numColumns = 128;
    static constexpr int valuesPerColumn = 4;
    static constexpr float silentDb = -60.0f;

    struct Column
    {
        std::array<std::atomic<float>, valuesPerColumn> levelsDb {};
        std::array<std::atomic<int>, valuesPerColumn> values {};
    };

    struct Track
    {
        std::array<Column, numColumns> columns {};
        std::atomic<int> cursor { 0 };
    };

    std::array<Track, numTracks> tracks {};

    // Default construction leaves levels at 0 dB, so this call is what brings them to silentDb. It
    // stores value by value, so a concurrent reader can see a half-cleared grid.
    void reset()
    {
        for (auto& track : tracks)
        {
            for (auto& column : track.columns)
            {
                for (auto& level : column.levelsDb)
                    level = silentDb;

                for (auto& value : column.values)
                    value = 0;
            }

            track.cursor = 0;
        }
    }
};
