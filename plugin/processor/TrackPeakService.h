/*
 * Answers peak questions from two sources: whole-track peaks come from the display caches through
 * find, ranges and audio lengths from the engine. A missing cache or engine yields an empty or
 * zero answer.
 */
#pragma once

#include "audio/WaveformPeakCache.h"
#include "engine/block/RealtimeManager.h"
#include "engine_api/PeakService.h"

#include <memory>

// The views' peaks, read from the processor's nine display caches and the engine's published
// track audio.
//
// Threads: the message thread.
class TrackPeakService final : public PeakService
{
public:
    TrackPeakService (const TrackPeakCaches& caches, const std::unique_ptr<RealtimeManager>& realtimeEngine)
        : peakCaches (caches), engine (realtimeEngine)
    {
    }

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

        // Held in a local so that both iterators belong to the same copy.
        const auto peaks = cache->copyPeaks();
        return { peaks.begin(), peaks.end() };
    }

    int peaksRevision (int track) const override
    {
        const auto* cache = find (track);
        return cache != nullptr ? cache->revision.load() : 0;
    }

    std::vector<WaveformPeak> rangePeaks (int track, int numPeaks, float startPercent, float endPercent) const override
    {
        return engine != nullptr ? engine->computeTrackRangePeaks (track, numPeaks, startPercent, endPercent)
                                 : std::vector<WaveformPeak> {};
    }

    int audioLength (int track) const override
    {
        return engine != nullptr ? engine->trackAudioLength (track) : 0;
    }

private:
    // Covers a track number out of range and an empty cache slot with one null result, which the
    // callers test.
    const WaveformPeakCache* find (int track) const noexcept
    {
        return track >= 0 && track < (int) peakCaches.size() ? peakCaches[(size_t) track].get() : nullptr;
    }

    const TrackPeakCaches& peakCaches;
    // Refers to the owning pointer, not the engine, so an engine replaced or removed later is
    // noticed at the next call. The pointer itself must outlive this object.
    const std::unique_ptr<RealtimeManager>& engine;

    JUCE_DECLARE_NON_COPYABLE (TrackPeakService)
};
