#include "BenchSupport.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
// A processor whose track 0 holds ten seconds of a sine, polyphonic, with eight chops.
std::unique_ptr<PluginProcessor> makeRenderingProcessor (int blockSize, float speedSemitones)
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, blockSize);
    auto& engine = *processor->engine;
    auto& track = engine.tracks[0];
    track.recordedBuffer.setSize (2, 480000);

    for (int i = 0; i < 480000; ++i)
        for (int c = 0; c < 2; ++c)
            track.recordedBuffer.setSample (c, i, 0.3f * std::sin (0.01f * (float) (i + 37 * c)));

    track.recordedPosition = 480000;
    processor->tracks[0].polyphony.isPolyphonic = true;
    processor->tracks[0].triggerMode.mode = 1;   // GATE: voices loop-free and held until released
    processor->tracks[0].speed.speedSemitone = speedSemitones;

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (out, midi);

    track.tables.activePointCount = 9;

    for (int i = 0; i < 9; ++i)
        track.tables.activePoints[(size_t) i] = i * 10.0;

    return processor;
}

void startVoices (RealtimeManager& engine, int count)
{
    for (int k = 0; k < count; ++k)
        engine.triggers.noteOns.append ({ TriggerCodes::chop (0, k), 40 + k, 1.0f, 0 });
}

// args: block size, voices, speed in semitones (-12 ratio 2, 0 ratio 1, +12 ratio 0.5).
void BM_RenderPolyVoices (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto voices = (int) state.range (1);
    auto processor = makeRenderingProcessor (blockSize, (float) state.range (2));
    auto& engine = *processor->engine;
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    startVoices (engine, voices);
    processor->processBlock (out, midi);

    for (auto _ : state)
    {
        processor->processBlock (out, midi);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    reportRealtimeFraction (state, blockSize, 48000.0);
}

// The block in which eight voices start at once (priming included), timed alone.
void BM_RenderEightVoicesStarting (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makeRenderingProcessor (blockSize, 0.0f);
    auto& engine = *processor->engine;
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        engine.triggering.killAllChopPlayback();

        for (int b = 0; b < 4; ++b)
            processor->processBlock (out, midi);

        startVoices (engine, 8);
        state.ResumeTiming();
        processor->processBlock (out, midi);
    }

    reportRealtimeFraction (state, blockSize, 48000.0);
}
}

BENCHMARK (BM_RenderPolyVoices)
    ->ArgsProduct ({ { 64, 512 }, { 0, 1, 4, 8 }, { -12, 0, 12 } })
    ->ArgNames ({ "block", "voices", "speed" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_RenderEightVoicesStarting)->Arg (64)->Arg (512)->ArgName ("block")->Unit (benchmark::kMicrosecond);
