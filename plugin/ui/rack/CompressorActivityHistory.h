#pragma once

#include "core/CompressorMeterRings.h"

#include <array>

// What the compressor activity graph draws: the newest entries of one track's meter rings, oldest
// first, and the held gain reduction. It takes entries only when the ring's write index moved.
//
// Threads: the message thread; the rings are read without a lock (index first, then entries).
class CompressorActivityHistory
{
public:
    static constexpr int maxPoints = CompressorMeterRings::ringLength - 1;
    static constexpr float holdRecoveryDb = 0.3f;   // per update that brought new entries

    // Takes the newest min(width, 511) entries (at least 1) when the write index moved since the
    // last update, and updates the peak hold; false when nothing new arrived.
    bool update (const CompressorMeterRings::Track& ring, int width) noexcept;

    // Forgets the history: nothing draws until new entries arrive.
    void clear() noexcept;

    int getPointCount() const noexcept          { return pointCount; }
    float inputAt (int i) const noexcept        { return inputDb[(size_t) i]; }
    float gainAt (int i) const noexcept         { return gainDb[(size_t) i]; }
    float getPeakHoldDb() const noexcept        { return peakHoldDb; }

private:
    void updatePeakHold() noexcept;

    std::array<float, CompressorMeterRings::ringLength> inputDb {}, gainDb {};
    int pointCount = 0;
    int lastMeterIndex = -1;
    float peakHoldDb = 0.0f;   // <= 0
};
