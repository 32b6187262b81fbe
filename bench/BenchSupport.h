#pragma once

#include <benchmark/benchmark.h>

#include <ctime>

// The rate of the benchmarks' 48 kHz sessions, and the length of a track's audio in them (ten
// seconds).
constexpr double benchRate = 48000.0;
constexpr int trackSamples = 480000;

// For the test tones.
constexpr double twoPi = 6.283185307179586476925286766559;

// Reports the cost of an audio callback as a fraction of real time: "rt_fraction" 0.01 means one
// second of audio took 10 ms to render.
inline void reportRealtimeFraction (benchmark::State& state, int samplesPerIteration, double sampleRate)
{
    const auto audioSeconds = (double) state.iterations() * samplesPerIteration / sampleRate;
    state.counters["rt_fraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The calling thread's CPU time: unlike the wall clock it does not count the time the thread
// waited for a core, which on a shared machine is most of what a slow block shows.
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
