#include "BenchSupport.h"

#include "effects/EffectsRackProcessor.h"
#include "effects/LookaheadLimiterBank.h"

#include <cmath>

namespace
{
constexpr double effectsRate = 44100.0;

juce::AudioBuffer<float> sineBlock (int channels, int length, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (0.031 * i + c));
    return buffer;
}

// The frame's own cost per host block with every effect off: parameter update and eighteen
// idle slots. Arg: block size.
void rackFrameIdle (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    EffectsRackProcessor rack;
    rack.prepare (effectsRate, blockSize, 2);
    rack.setParameters (Model::EffectsRack {});
    auto block = sineBlock (2, blockSize, 0.5f);

    for (auto _ : state)
    {
        rack.process (block);
        benchmark::ClobberMemory();
    }

    reportRealtimeFraction (state, blockSize, effectsRate);
}

// The frame with the tail ducker working on every sample while a ducking chop sounds. Args:
// block size, tail mode (1 DUCK: a level follower with a logarithm per sample; 0 TAIL: a ramp).
void rackFrameDucking (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    EffectsRackProcessor rack;
    Model::EffectsRack settings;
    settings.tail.TailMode = (int) state.range (1);
    settings.tail.TailDryLevel = 0.0f; // TAIL: the dry duck gains are computed too
    settings.DelayEnabled = true;
    rack.setParameters (settings);
    rack.prepare (effectsRate, blockSize, 2);
    rack.tailSourceActive = true;
    auto block = sineBlock (2, blockSize, 0.5f);

    for (auto _ : state)
    {
        rack.process (block);
        benchmark::ClobberMemory();
    }

    reportRealtimeFraction (state, blockSize, effectsRate);
}

// The limiter bank over a stereo block that keeps the gain moving. Arg: lookahead in ms. Items
// are samples of one channel, so the time per item is the cost per sample per channel.
void limiterBank (benchmark::State& state)
{
    constexpr int blockSize = 512;
    LookaheadLimiterBank bank ((double) state.range (0));
    bank.prepare (2, effectsRate);
    const auto source = sineBlock (2, blockSize, 1.6f);
    juce::AudioBuffer<float> block (2, blockSize);

    // A fresh copy every block (a few hundred nanoseconds, inside the timing) keeps the input over the ceiling.
    for (auto _ : state)
    {
        block.makeCopyOf (source, true);
        bank.processInPlace (block);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize * 2);
    reportRealtimeFraction (state, blockSize, effectsRate);
}
}

BENCHMARK (rackFrameIdle)->Arg (64)->Arg (512);
BENCHMARK (rackFrameDucking)->Args ({ 512, 1 })->Args ({ 512, 0 });
BENCHMARK (limiterBank)->Arg (5)->Arg (0);
