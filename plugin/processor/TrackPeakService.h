#pragma once

#include "audio/WaveformPeakCache.h"
#include "engine_api/PeakService.h"

// The views' peaks, read from the processor's nine display caches.
//
// Threads: the message thread.
class TrackPeakService final : public PeakService
{
public:
    explicit TrackPeakService (const TrackPeakCaches& caches) : peakCaches (caches) {}

    bool hasPeaks (int track) const override
    {
        const auto* cache = find (track);
        return cache != nullptr && cache->ready.load();
    }

    std::vector<WaveformPeak> copyPeaks (int track) const override
    {
        const auto* cache = find (track);

        if (cache == nullptr)
            return {};

        const auto peaks = cache->copyPeaks();
        return { peaks.begin(), peaks.end() };
    }

private:
    const WaveformPeakCache* find (int track) const noexcept
    {
        return track >= 0 && track < (int) peakCaches.size() ? peakCaches[(size_t) track].get() : nullptr;
    }

    const TrackPeakCaches& peakCaches;

    JUCE_DECLARE_NON_COPYABLE (TrackPeakService)
};
