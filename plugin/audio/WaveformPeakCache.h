#pragma once

#include "core/WaveformPeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// One track's waveform display cache. The processor owns nine; imports, the engine's audio swaps
// and the render fill them and the waveform views draw from them.
//
// Peaks: replaced on the message thread under `mutex`; views copy them under the same mutex. (The
// playhead and markers a waveform shows are engine status: see EngineStatusFrame::waveforms.)
class WaveformPeakCache
{
public:
    WaveformPeakCache() = default;

    // Replaces the peaks and marks them ready (message thread).
    void setPeaks (std::deque<WaveformPeak>&& newPeaks)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        peaks = std::move (newPeaks);
        ready.store (true);
        revision.fetch_add (1);
    }

    // Replaces the peaks with one {min, max} per column over [startSample, endSample) of audio
    // (message thread).
    void buildPeaks (const juce::AudioBuffer<float>& audio, int startSample, int endSample);

    std::deque<WaveformPeak> copyPeaks() const
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        return peaks;
    }

    // The waveform area is 1408 px wide with a 5 px margin and drawn at one column per pixel (width
    // 1.0, gap 0.0), which gives its column count.
    static constexpr int displayWidth = 1408;
    static constexpr double displayMargin = 5.0;
    static constexpr double columnWidth = 1.0;
    static constexpr double columnGap = 0.0;

    int columnCount = (int) ((displayWidth - displayMargin) / (columnWidth + columnGap));

    mutable std::recursive_mutex mutex;
    std::deque<WaveformPeak> peaks;
    std::atomic<bool> ready { false };
    std::atomic<int> revision { 0 };   // goes up with every replacement of the peaks

    WaveformPeakCache (const WaveformPeakCache&) = delete;
    WaveformPeakCache& operator= (const WaveformPeakCache&) = delete;
};

// The nine tracks' caches.
using TrackPeakCaches = std::array<std::unique_ptr<WaveformPeakCache>, 9>;
