#include "BenchSupport.h"

#include "effects/EffectsRackProcessor.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <vector>

// Effect types 8 to 17, each alone in a rack, and all eighteen together, in host blocks of 64
// samples at 48 kHz. Besides the mean ("rt_fraction") each reports its slowest block against
// that block's own duration ("worst_rt_fraction"): effects that do their heavy work once per hop
// (the formant shifter's analysis) must fit the 1.33 ms budget in their worst block, not only on
// average. Run with --benchmark_min_time=2 or more, so that every block index is timed often.
namespace
{
constexpr double defaultRate = 48000.0;
constexpr int rackBlockSize = 64;

const char* typeName (int type)
{
    static const char* const names[] { "filter", "distortion", "chorus", "delay", "reverb", "eq", "compressor", "tapesat", "phaser",
                                       "flanger", "freqshift", "tremolo", "autopan", "lofi", "air", "bitcrush", "formant", "noise" };
    return type >= 0 && type < Model::numEffectTypes ? names[type] : "all";
}

// Settings that make the type do its real work (not a settled bypass).
void enableWorking (Model::EffectsRack& s, int type)
{
    s.ShownKeys[(std::size_t) type] = true;
    *s.getEnabledFlag (type) = true;

    switch (type)
    {
        case Model::effectEq:        s.EqBand3GainDb = 4.0f; break;
        case Model::effectFreqShift: s.FreqShiftHz = 120.0f; break;
        case Model::effectAir:       s.AirEnhancerMidAmount = s.AirEnhancerHighAmount = 0.6f; break;
        case Model::effectBitCrush:  s.BitCrushAmount = 0.6f; break;
        case Model::effectFormant:   s.FormantSemitones = 5.0f; break;
        case Model::effectNoise:     s.NoiseWhite = s.NoiseDust = s.NoiseStatic = 0.6f; break;
        default: break;
    }
}

juce::AudioBuffer<float> programme (int length)
{
    // A tone with noise on top: voiced enough for the formant guards and loud enough for the
    // noise generator's gate.
    std::mt19937 engine (11);
    std::uniform_real_distribution<float> dist (-0.05f, 0.05f);
    juce::AudioBuffer<float> buffer (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.3f * (float) std::sin (0.0262 * i) + dist (engine));
    return buffer;
}

// One pass of the programme is cycleBlocks blocks (a whole number of formant hops), so a block
// index always meets the same point of every hop cycle. The worst block is the slowest
// index, each index timed by its fastest pass: that keeps the bursts of the effects and drops the
// moments when the scheduler took the CPU away.
void runRack (benchmark::State& state, const Model::EffectsRack& settings, double sampleRate = defaultRate, int cycleBlocks = 1000)
{
    EffectsRackProcessor rack;
    rack.prepare (sampleRate, rackBlockSize, 2);
    rack.setParameters (settings);

    const auto source = programme (cycleBlocks * rackBlockSize);
    juce::AudioBuffer<float> work (2, rackBlockSize);
    std::vector<double> fastestPass ((std::size_t) cycleBlocks, 1.0e9);
    int index = 0;

    auto nextBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, index * rackBlockSize, rackBlockSize);
    };

    for (int i = 0; i < 2 * cycleBlocks; ++i) // every ramp settled
    {
        nextBlock();
        rack.process (work);
        index = (index + 1) % cycleBlocks;
    }

    double slowestBlock = 0.0;
    for (auto _ : state)
    {
        nextBlock();
        const auto start = std::chrono::steady_clock::now();
        rack.process (work);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double> (end - start).count();
        auto& fastest = fastestPass[(std::size_t) index];
        fastest = std::min (fastest, seconds);
        slowestBlock = std::max (slowestBlock, seconds);
        index = (index + 1) % cycleBlocks;
        benchmark::ClobberMemory();
    }

    double worst = 0.0;
    for (const double seconds : fastestPass)
        if (seconds < 1.0e9)
            worst = std::max (worst, seconds);

    const double blockSeconds = rackBlockSize / sampleRate;
    reportRealtimeFraction (state, rackBlockSize, sampleRate);
    state.counters["worst_rt_fraction"] = worst / blockSeconds;
    state.counters["raw_max_rt_fraction"] = slowestBlock / blockSeconds; // includes scheduler stalls
}

// Arg: effect type.
void effectUnitB (benchmark::State& state)
{
    const int type = (int) state.range (0);
    state.SetLabel (typeName (type));
    Model::EffectsRack settings;
    enableWorking (settings, type);
    runRack (state, settings);
}

// The whole rack with all eighteen types on, in the default slot order.
void fullRack (benchmark::State& state)
{
    Model::EffectsRack settings;
    for (int type = 0; type < Model::numEffectTypes; ++type)
        enableWorking (settings, type);
    runRack (state, settings);
}
}

// The formant shifter alone at other rates, where frame, order and FFT grow. Arg: rate in Hz.
void formantAtRate (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    Model::EffectsRack settings;
    enableWorking (settings, Model::effectFormant);

    // Whole hops per pass: hop 232 at 44.1 kHz, 512 at 96 kHz, 1016 at 192 kHz.
    const int hop = rate < 45000.0 ? 232 : (rate < 100000.0 ? 512 : 1016);
    const int cycle = std::lcm (hop, rackBlockSize) / rackBlockSize;
    runRack (state, settings, rate, cycle * std::max (1, 1000 / cycle));
}

BENCHMARK (effectUnitB)->DenseRange (Model::effectPhaser, Model::effectNoise)->ArgName ("type");
BENCHMARK (fullRack);
BENCHMARK (formantAtRate)->Arg (44100)->Arg (96000)->Arg (192000);
