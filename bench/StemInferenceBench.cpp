#include "BenchSupport.h"

#include "stem_helper/StemInferenceEngine.h"

#include <random>

// The inference engine on the real runtime with the band-split test model at the separation
// model's own segment length (343,980 samples, 7.8 s at 44.1 kHz): its compute is a mask, so these
// figures are the runtime's and the engine's own cost around a model, not a separation's.
namespace
{
using StemSeparation::StemInferenceEngine;

const juce::File runtimeFolder (TAVIK_OPENVINO_RUNTIME_DIR);
const juce::File modelFolder (TAVIK_STEM_TEST_MODELS_DIR);
constexpr int fullSegment = 343980;

bool loadFullModel (StemInferenceEngine& engine, int threads, benchmark::State& state)
{
    juce::String error;

    if (engine.ensureLoaded (runtimeFolder, modelFolder.getChildFile ("band_split_full.xml"),
                             modelFolder.getChildFile ("band_split_full.bin"), threads, error))
        return true;

    state.SkipWithError (error.toRawUTF8());
    return false;
}

// Reading, checking and compiling the model and binding its inputs: what a separation pays once
// before its first segment. The runtime's library stays loaded after the first iteration, as in
// the helper it is loaded once. Argument: inference threads.
void stemEngineLoad (benchmark::State& state)
{
    for (auto _ : state)
    {
        StemInferenceEngine engine;

        if (! loadFullModel (engine, (int) state.range (0), state))
            return;
    }
}

// One segment: the inference and the output tensors' hand-over, on inputs already written.
// rt_fraction is the segment's compute time over its 7.8 s of audio. Argument: inference threads.
void stemEngineSegment (benchmark::State& state)
{
    StemInferenceEngine engine;

    if (! loadFullModel (engine, (int) state.range (0), state))
        return;

    std::mt19937 random (1);
    std::normal_distribution<float> noise;
    const auto& signature = engine.getSignature();
    const auto spectralValues = 2 * (size_t) signature.channels * (size_t) signature.frequencyBins * (size_t) signature.timeFrames;
    const auto waveformValues = (size_t) signature.channels * (size_t) signature.segmentSamples;
    juce::String error;
    float checksum = 0.0f;

    const auto fillOnce = [&] (float* spectral, float* waveform)
    {
        for (size_t i = 0; i < spectralValues; ++i)
            spectral[i] = noise (random);

        for (size_t i = 0; i < waveformValues; ++i)
            waveform[i] = noise (random);
    };
    const auto consume = [&] (const float* spectral, const float* waveform) { checksum += spectral[0] + waveform[0]; };

    if (! engine.runSegment (fillOnce, consume, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    for (auto _ : state)
    {
        if (! engine.runSegment ([] (float*, float*) {}, consume, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
    }

    benchmark::DoNotOptimize (checksum);
    reportRealtimeFraction (state, fullSegment, 44100.0);
}
}

BENCHMARK (stemEngineLoad)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (stemEngineSegment)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond)->UseRealTime();
