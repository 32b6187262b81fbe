#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <algorithm>
#include <cmath>

namespace
{
// A processor whose track 0 holds ten seconds of a sine, polyphonic, with eight looping saved
// chops: voices held in GATE mode play for as long as the benchmark runs. The track voice stays
// idle, so the figures are the poly voices' own.
std::unique_ptr<PluginProcessor> makeRenderingProcessor (int blockSize, float speedSemitones)
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, blockSize);
    auto& engine = *processor->engine;
    auto& track = EngineParts (engine).voice().tracks[0];
    track.recordedBuffer.setSize (2, 480000);

    for (int i = 0; i < 480000; ++i)
        for (int c = 0; c < 2; ++c)
            track.recordedBuffer.setSample (c, i, 0.3f * std::sin (0.01f * (float) (i + 37 * c)));

    track.recordedPosition = 480000;
    processor->playbackStopped = true;           // as an import's install leaves it
    processor->tracks[0].polyphony.isPolyphonic = true;
    processor->tracks[0].triggerMode.mode = 1;   // GATE: voices held until released
    processor->tracks[0].speed.speedSemitone = speedSemitones;

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (out, midi);

    // Set after the model pickup, which would otherwise rebuild the tables from the empty pool.
    auto& tables = track.tables;
    tables.savedChopCount = 8;

    for (int k = 0; k < 8; ++k)
    {
        auto& chop = tables.savedChops[(size_t) k];
        chop = {};
        chop.startPercent = k * 10.0;
        chop.endPercent = k * 10.0 + 10.0;
        chop.shouldLoop = true;
    }

    return processor;
}

void startVoices (RealtimeManager& engine, int count)
{
    for (int k = 0; k < count; ++k)
        EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, k), 40 + k, 1.0f, 0 });
}

int occupiedVoices (RealtimeManager& engine)
{
    return (int) std::count_if (EngineParts (engine).voice().polyVoices.begin(), EngineParts (engine).voice().polyVoices.end(), [] (const PolyVoice& v) { return v.isOccupied(); });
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

    if (occupiedVoices (engine) != voices)
        state.SkipWithError ("the voices did not play through the run");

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
        EngineParts (engine).trigger().triggering.killAllChopPlayback();

        for (int b = 0; b < 4; ++b)
            processor->processBlock (out, midi);

        startVoices (engine, 8);
        state.ResumeTiming();
        processor->processBlock (out, midi);
        state.PauseTiming();

        if (occupiedVoices (engine) != 8)
            state.SkipWithError ("eight voices did not start");

        state.ResumeTiming();
    }

    reportRealtimeFraction (state, blockSize, 48000.0);
}

// An idle render while the priming sweep cannot settle: the message thread never runs (as in a
// host rendering offline without pumping its message loop), so nothing the sweep asks for is ever
// built and it keeps walking the shown track page's chops and saved chops.
void BM_RenderWhileTheSweepCannotSettle (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makeRenderingProcessor (blockSize, 0.0f);
    processor->activePage = 1;   // the first track's page: its chops and saved chops are the candidates
    auto& tables = EngineParts (*processor->engine).voice().tracks[0].tables;
    tables.activePointCount = 16;

    for (int i = 0; i < 16; ++i)
        tables.activePoints[(size_t) i] = 6.25 * i;

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < 200; ++b)
        processor->processBlock (out, midi);

    for (auto _ : state)
    {
        processor->processBlock (out, midi);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    if (EngineParts (*processor->engine).voice().primedStates.counters.settled.load())
        state.SkipWithError ("the sweep settled");

    reportRealtimeFraction (state, blockSize, 48000.0);
}
}

BENCHMARK (BM_RenderWhileTheSweepCannotSettle)->Arg (64)->Arg (512)->ArgName ("block")->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_RenderPolyVoices)
    ->ArgsProduct ({ { 64, 512 }, { 0, 1, 4, 8 }, { -12, 0, 12 } })
    ->ArgNames ({ "block", "voices", "speed" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_RenderEightVoicesStarting)->Arg (64)->Arg (512)->ArgName ("block")->Unit (benchmark::kMicrosecond);
