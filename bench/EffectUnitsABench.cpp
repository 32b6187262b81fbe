/*
 * Times one effect at a time inside an effects rack fed with noise. Each registration at the end
 * pairs an effect type with a small function that edits the settings; effectUnit applies it,
 * switches that effect on and hands the settings to the rack before preparing it. The timed loop
 * copies a block of noise in and processes it, and in the ramping case also flips the effect's
 * enabled flag at a fixed block count and sends the settings again. That copying and resending is
 * part of the measured time.
 */
#include "BenchSupport.h"

#include "effects/CompressorEffect.h"
#include "effects/EffectsRackProcessor.h"

#include <functional>
#include <random>

// Effect types 0 to 7, each alone in a rack, on stereo 64-sample blocks at 48 kHz. Items are
// samples of one channel, so the time per item is the cost per sample per channel (rack frame
// included). Arg: 0 settled at the effect's mix, 1 with its mix ramping the whole time.
namespace
{
constexpr int unitBlockSize = 64;
// 16 blocks of 64 samples are 1,024 samples, about 21.3 ms at 48 kHz; raising either constant can
// let the ramp finish between toggles.
constexpr int rampToggleBlocks = 16; // shorter than the 30 ms ramp, so the mix never settles

using Configure = std::function<void (Model::EffectsRack&)>;

juce::AudioBuffer<float> noiseBlock (int length)
{
    // The fixed seed gives each benchmark the same noise, so their timings compare.
    std::mt19937 engine (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, dist (engine));
    return buffer;
}

void effectUnit (benchmark::State& state, int effectType, Configure configure)
{
    const bool ramping = state.range (0) != 0;

    Model::EffectsRack settings;
    settings.ShownKeys.fill (true);
    configure (settings);
    *settings.getEnabledFlag (effectType) = true;

    EffectsRackProcessor rack;
    rack.setParameters (settings);
    rack.prepare (benchRate, unitBlockSize, 2);

    CompressorActivityMeter meter;
    meter.bucketLength = 256;
    meter.sampleLimit = 1 << 30;
    if (auto* compressor = dynamic_cast<CompressorEffect*> (rack.getEffectUnit (Model::effectCompressor)))
        compressor->setActivityMeter (&meter);

    // A second of source audio, walked block by block and copied in: the effect always sees signal.
    const auto source = noiseBlock ((int) benchRate);
    juce::AudioBuffer<float> block (2, unitBlockSize);
    int position = 0, blocksSinceToggle = 0;
    bool enabled = true;

    for (auto _ : state)
    {
        // With Arg 0 the short circuit leaves the counter at 0. With Arg 1 the 16th block is the
        // first processed with the effect off, the 32nd the first with it on again.
        if (ramping && ++blocksSinceToggle == rampToggleBlocks)
        {
            blocksSinceToggle = 0;
            enabled = ! enabled;
            *settings.getEnabledFlag (effectType) = enabled;
            rack.setParameters (settings);
        }

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, unitBlockSize);
        // Wraps at 47,936 rather than 48,000, so a full block fits behind each position: after 749
        // blocks it is back at 0.
        position = (position + unitBlockSize) % (source.getNumSamples() - unitBlockSize);

        rack.process (block);
        benchmark::ClobberMemory();
    }

    // Both channels count here, 128 items an iteration, while the real-time fraction takes the 64
    // frames once.
    state.SetItemsProcessed ((int64_t) state.iterations() * unitBlockSize * 2);
    reportRealtimeFraction (state, unitBlockSize, benchRate);
}

void reverbCharacter (Model::EffectsRack& s, int type)
{
    s.ReverbType = type;
    s.ReverbMix = 0.3f;
    s.ReverbSpringCount = 3;
}
}

BENCHMARK_CAPTURE (effectUnit, filter, (int) Model::effectFilter, [] (auto& s) { s.FilterMode = 2; })->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, distortionSoft, (int) Model::effectDistortion, [] (auto&) {})->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, distortionHard, (int) Model::effectDistortion, [] (auto& s) { s.DistortionType = 1; })->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, chorus, (int) Model::effectChorus, [] (auto&) {})->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, delay, (int) Model::effectDelay, [] (auto&) {})->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, reverbHall, (int) Model::effectReverb, [] (auto& s) { reverbCharacter (s, 0); })->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, reverbSpring3, (int) Model::effectReverb, [] (auto& s) { reverbCharacter (s, 1); })->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, reverbPlate, (int) Model::effectReverb, [] (auto& s) { reverbCharacter (s, 2); })->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, reverbShimmer, (int) Model::effectReverb, [] (auto& s) { reverbCharacter (s, 3); })->Arg (0)->Arg (1);
// The two end bands get a frequency and a slope, the six between them 3 dB each through the table
// of member pointers.
BENCHMARK_CAPTURE (effectUnit, eqAllBands24dB, (int) Model::effectEq, [] (auto& s) {
    s.EqBand0FreqHz = 60.0f;
    s.EqBand7FreqHz = 14000.0f;
    s.EqLowBandSlope = s.EqHighBandSlope = 1;
    for (int b = 1; b < 7; ++b)
        s.*Model::EffectsRack::eqBandGainDb[(std::size_t) b] = 3.0f;
})->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, compressorWithMeter, (int) Model::effectCompressor, [] (auto&) {})->Arg (0)->Arg (1);
BENCHMARK_CAPTURE (effectUnit, tapeSaturation, (int) Model::effectTapeSat, [] (auto&) {})->Arg (0)->Arg (1);
