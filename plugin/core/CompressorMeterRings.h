#pragma once

#include "TrackCount.h"

#include <array>
#include <atomic>
#include <cstddef>

// Per track, the compressor's recent activity as the render pass publishes it: one level and one
// gain value in dB per 5 ms column, in rings of 512 with a write index (the slot the next entry
// goes to). Written by the audio thread, read by the effects-rack panel's activity graph.
//
// Each entry is an atomic of its own, and the writer stores the index with release order after
// the entries it covers, so a reader that loads the index with acquire order sees those entries
// (an entry the writer has since lapped may be newer, never torn).
struct CompressorMeterRings
{
    static constexpr int ringLength = 512;
    static constexpr float silentDb = -60.0f;

    struct Track
    {
        std::array<std::atomic<float>, ringLength> levelDb {};
        std::array<std::atomic<float>, ringLength> gainDb {};
        std::atomic<int> writeIndex { 0 };

        // Writer (the audio thread): stores one entry at `index` and returns the next slot; the
        // entries reach readers when `publish` stores the index after them.
        int put (int index, float level, float gain) noexcept
        {
            levelDb[(std::size_t) index].store (level, std::memory_order_relaxed);
            gainDb[(std::size_t) index].store (gain, std::memory_order_relaxed);
            return (index + 1) % ringLength;
        }

        void publish (int nextIndex) noexcept               { writeIndex.store (nextIndex, std::memory_order_release); }
        int writtenIndex() const noexcept                   { return writeIndex.load (std::memory_order_relaxed); }

        // Reader: the index first, then the entries it covers.
        int readIndex() const noexcept                      { return writeIndex.load (std::memory_order_acquire); }
        float levelAt (int index) const noexcept            { return levelDb[(std::size_t) index].load (std::memory_order_relaxed); }
        float gainAt (int index) const noexcept             { return gainDb[(std::size_t) index].load (std::memory_order_relaxed); }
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
