/*
 * Copies the newest stretch of a meter ring into flat arrays and derives the held gain reduction
 * from its end. The copy is rebuilt in full on each update, so a changed width takes effect with
 * the next new entry.
 */
#include "CompressorActivityHistory.h"

#include <algorithm>

bool CompressorActivityHistory::update (const CompressorMeterRings::Track& ring, int width) noexcept
{
    const auto written = ring.readIndex();

    if (written == lastMeterIndex)
        return false;

    lastMeterIndex = written;
    const auto n = std::min (width, maxPoints);
    pointCount = n < 2 ? 1 : n;

    constexpr auto length = CompressorMeterRings::ringLength;

    for (int i = 0; i < pointCount; ++i)
    {
        // The newest entry lies just before the write index. The second modulo wraps negative
        // values: index 2 with 5 points starts at -3, which becomes 509 in a ring of 512.
        const auto index = ((written - pointCount + i) % length + length) % length;
        inputDb[(size_t) i] = ring.levelAt (index);
        gainDb[(size_t) i] = ring.gainAt (index);
    }

    updatePeakHold();
    return true;
}

void CompressorActivityHistory::updatePeakHold() noexcept
{
    // The newest four entries, or all of a shorter history.
    const auto newest = pointCount < 5 ? pointCount : 4;
    auto lowest = 0.0f;

    for (int i = pointCount - newest; i < pointCount; ++i)
        lowest = std::min (lowest, gainDb[(size_t) i]);

    // A deeper reduction is taken at once, while recovery is gradual: from -6 dB back to 0 takes
    // about 20 updates.
    peakHoldDb = lowest < peakHoldDb ? lowest : std::min (peakHoldDb + holdRecoveryDb, 0.0f);
}

void CompressorActivityHistory::clear() noexcept
{
    lastMeterIndex = -1;
    pointCount = 0;
    peakHoldDb = 0.0f;
}
