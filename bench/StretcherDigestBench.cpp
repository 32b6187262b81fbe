// The voice stretcher's output as one digest, for changes that must keep it bit for bit: both
// computation modes, at 44.1 and 48 kHz (their transforms differ in length against the interval),
// one to three channels, speeds from half to three times (beyond twice the random phases), with
// and without transposition, in blocks of changing sizes. The label is a
// 64-bit FNV-1a hash of every output sample's bits; compare it before and after a change built
// with the same compiler and flags.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=StretcherOutputDigest

#include "BenchSupport.h"
#include "StretcherBlockFeed.h"
#include "audio/VoiceTimeStretcher.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
struct Digest
{
    std::uint64_t value = 14695981039346656037ull;

    void add (const float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof bits);

            for (int byte = 0; byte < 4; ++byte)
            {
                value ^= (bits >> (8 * byte)) & 0xffu;
                value *= 1099511628211ull;
            }
        }
    }
};

// A chord over a little noise, each channel at its own level that swells and fades, so that the
// loudest channel of a band changes over time.
juce::AudioBuffer<float> makeInput (int channels, int length, float sampleRate)
{
    juce::AudioBuffer<float> input (channels, length);
    juce::Random random (11);

    for (int c = 0; c < channels; ++c)
    {
        auto* x = input.getWritePointer (c);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / (double) sampleRate;
            const auto swell = (float) (0.6 + 0.4 * std::sin (twoPi * (0.7 + 0.3 * c) * t));
            float value = 0.02f * (random.nextFloat() - 0.5f);

            for (const double hz : { 220.0, 277.2, 329.6, 440.0 * (1 + c) })
                value += 0.2f * (float) std::sin (twoPi * hz * t);

            x[i] = swell * value;
        }
    }

    return input;
}

void addStream (Digest& digest, float sampleRate, int channels, bool split, float timeRatio, float semitones)
{
    VoiceTimeStretcher voice (5);
    voice.prepare (channels, sampleRate);
    voice.setSplitComputation (split);
    voice.setPitchSemitones (semitones, timeRatio);

    const auto source = makeInput (channels, (int) (3.0f * sampleRate), sampleRate);
    const int blockSizes[] { 64, 512, 100, 257 };
    juce::AudioBuffer<float> input (channels, 16384), output (channels, 512);
    int position = 0;

    for (int block = 0; block < 240; ++block)
    {
        const int frames = blockSizes[block % 4];

        StretcherBlockFeed::runDueSteps (voice, frames);
        const int count = StretcherBlockFeed::inputsForBlock (voice, frames);

        if (position + count > source.getNumSamples())
            position = 0;

        input.setSize (channels, count, false, false, true);
        output.setSize (channels, frames, false, false, true);

        for (int c = 0; c < channels; ++c)
            input.copyFrom (c, 0, source, c, position, count);

        position += count;
        voice.process (input, output);

        for (int c = 0; c < channels; ++c)
            digest.add (output.getReadPointer (c), frames);
    }
}

void stretcherOutputDigest (benchmark::State& state)
{
    Digest digest;

    for (auto _ : state)
        for (const float sampleRate : { 44100.0f, 48000.0f })
            for (const int channels : { 1, 2, 3 })
                for (const bool split : { false, true })
                    for (const float timeRatio : { 0.5f, 0.8f, 1.0f, 1.5f, 2.0f, 3.0f })
                        for (const float semitones : { 0.0f, -7.0f, 12.0f })
                            addStream (digest, sampleRate, channels, split, timeRatio, semitones);

    state.SetLabel (juce::String::toHexString ((juce::int64) digest.value).toStdString());
}

BENCHMARK (stretcherOutputDigest)->Name ("StretcherOutputDigest")->Iterations (1)->Unit (benchmark::kMillisecond);
}
