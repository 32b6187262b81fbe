#pragma once

#include "audio/PeakPyramid.h"
#include "core/SerialJobThread.h"
#include "core/TrackCount.h"
#include "core/WaveformPeak.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SharedTrackAudio;

// Each track's min/max pyramid over the audio it plays, so that the peaks of any range (the
// waveform's zoom, pool tiles, chop graphs, the top bar) cost well under a millisecond and equal a
// raw scan. A pyramid belongs to one shared buffer: `prepare` builds it on a worker of its own when
// new audio lands on the track (an import, a reversal, any swap), and a range asked for before it
// is ready is scanned raw from the same snapshot.
//
// Threads: prepare, rangePeaks and audioLength run on the message thread; the worker builds and
// hands its result back under `lock`, which also guards `entries` (never held while scanning).
class TrackPeakPyramids
{
public:

    explicit TrackPeakPyramids (const SharedTrackAudio& trackAudio);
    ~TrackPeakPyramids();

    // Starts building the pyramid of the track's published audio unless it is built or building.
    void prepare (int track);

    // Peaks of a range of the track's audio (see computeRangePeaks), read from one snapshot: a
    // swap meanwhile cannot change the buffer or its length under the read.
    std::vector<WaveformPeak> rangePeaks (int track, int numPeaks, float startPercent, float endPercent);

    // Whether the pyramid of the track's published audio is ready (tests, benchmarks).
    bool isReady (int track) const;

    // Waits until no build runs (tests).
    bool waitUntilIdle (int timeoutMs) const;

private:
    struct Entry
    {
        const void* buffer = nullptr;   // the shared samples the pyramid describes (identity only)
        std::int32_t generation = -1;
        std::shared_ptr<const PeakPyramid> pyramid;
        bool building = false;
    };

    static const void* identityOf (const juce::AudioBuffer<float>* audio) noexcept;

    const SharedTrackAudio& sharedAudio;
    mutable std::mutex lock;
    std::array<Entry, numTracks> entries;
    std::atomic<bool> stopping { false };
    SerialJobThread builder { "Peak Pyramid Builder" };   // last: it ends the running build before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackPeakPyramids)
};
