#pragma once

#include <benchmark/benchmark.h>

// Reports the cost of an audio callback as a fraction of real time: "rt_fraction" 0.01 means one
// second of audio took 10 ms to render.
inline void reportRealtimeFraction (benchmark::State& state, int samplesPerIteration, double sampleRate)
{
    const auto audioSeconds = (double) state.iterations() * samplesPerIteration / sampleRate;
    state.counters["rt_fraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
