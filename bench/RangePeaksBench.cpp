// Range peaks of a track: through its min/max pyramid beside a raw scan of the samples, for 10- and
// 60-minute stereo tracks at 48 and 96 kHz, over the whole track, 1 % of it and the waveform's
// narrowest span (a quarter of a second), at 1,403 and 2,806 columns (the waveform at 100 % and
// 200 % scale). The goal is any query under 1 ms through the pyramid.
//
// RangePeaks/<pyramid|raw>/<minutes>/<kHz>/<whole|1pct|narrowest>/<columns>. Counters: buildMs (the
// pyramid's build over the track, once) and pyramidMB (its size).
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=RangePeaks
// The 60-minute tracks at 96 kHz take 2.8 GB; one track is held at a time.

#include "audio/PeakPyramid.h"
#include "engine/jobs/TrackRangePeaks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
struct Track
{
    int minutes = 0, rate = 0;
    juce::AudioBuffer<float> audio;
    PeakPyramid pyramid;
    double buildMs = 0.0;
};

// One track at a time: asking for another frees the one before.
Track& trackOf (int minutes, int rate)
{
    static std::unique_ptr<Track> held;

    if (held != nullptr && held->minutes == minutes && held->rate == rate)
        return *held;

    held.reset();
    held = std::make_unique<Track>();
    held->minutes = minutes;
    held->rate = rate;
    const auto samples = minutes * 60 * rate;
    held->audio.setSize (2, samples, false, false, false);
    juce::uint32 noise = 12345;

    for (int c = 0; c < 2; ++c)
    {
        auto* data = held->audio.getWritePointer (c);

        for (int s = 0; s < samples; ++s)
        {
            noise = noise * 1664525u + 1013904223u;
            const auto envelope = (float) ((s / (rate / 4)) % 7) / 7.0f;
            data[s] = envelope * ((float) (noise >> 9) / 8388608.0f - 1.0f) * 0.8f;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    held->pyramid = PeakPyramid::build (held->audio);
    held->buildMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
    return *held;
}

enum Query { whole, onePercent, narrowest };

void rangePeaks (benchmark::State& state, bool throughPyramid, int minutes, int rate, Query query, int columns)
{
    auto& track = trackOf (minutes, rate);
    const auto seconds = minutes * 60.0;
    const auto narrowSpan = (float) std::min (0.05, std::max (0.25 / seconds, 0.00001)) * 100.0f;
    const auto from = query == whole ? 0.0f : 41.0f;
    const auto to = query == whole ? 100.0f : query == onePercent ? 42.0f : 41.0f + narrowSpan;
    const auto* pyramid = throughPyramid ? &track.pyramid : nullptr;

    for (auto _ : state)
        benchmark::DoNotOptimize (computeRangePeaks (track.audio, columns, from, to, pyramid));

    state.counters["buildMs"] = track.buildMs;
    state.counters["pyramidMB"] = (double) track.pyramid.getMemoryBytes() / 1.0e6;
}

[[maybe_unused]] const bool rangePeaksRegistered = []
{
    const char* queryNames[] = { "whole", "1pct", "narrowest" };

    for (auto minutes : { 10, 60 })
        for (auto rate : { 48000, 96000 })
            for (auto query : { whole, onePercent, narrowest })
                for (auto columns : { 1403, 2806 })
                    for (auto throughPyramid : { true, false })
                    {
                        const auto name = juce::String ("RangePeaks/") + (throughPyramid ? "pyramid/" : "raw/") + juce::String (minutes) + "/"
                                        + juce::String (rate / 1000) + "/" + queryNames[query] + "/" + juce::String (columns);
                        benchmark::RegisterBenchmark (name.toRawUTF8(), rangePeaks, throughPyramid, minutes, rate, query, columns)
                            ->Unit (benchmark::kMillisecond)
                            ->MinTime (0.05);
                    }

    return true;
}();
}
