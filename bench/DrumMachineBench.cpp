#include "BenchSupport.h"

#include "engine/block/CaptureMonitor.h"
#include "engine/block/CaptureMonitorReader.h"
#include "engine/voice/DrumSequencer.h"

#include "core/ExternalRecordStatus.h"

#include <vector>

namespace
{
// One 512-sample block of the drum machine with every row on every step at 300 BPM (a new hit every
// 2,400 samples, all five voices sounding), snare or clap.
void drumMachineBlock (benchmark::State& state)
{
    std::atomic<int> step { -1 };
    DrumSequencer drums { step };
    DrumSequencer::Inputs inputs;
    inputs.running = true;
    inputs.tempo = 300.0f;
    inputs.snareIsClap = state.range (0) != 0;

    for (auto& row : inputs.pattern)
        row.fill (true);

    juce::AudioBuffer<float> out (2, 512);

    for (auto _ : state)
    {
        out.clear();
        drums.beginBlock (inputs, 0);
        drums.render (out, 512, 48000.0);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    reportRealtimeFraction (state, 512, 48000.0);
}

// One 512-sample block of the captured input's monitor converting 44.1 kHz to 48 kHz, its FIFO
// refilled between blocks.
void captureMonitorBlock (benchmark::State& state)
{
    CaptureMonitor monitor;
    ExternalRecordStatus status;
    CaptureMonitorReader reader { status };
    monitor.prepare (48000.0, 512);
    monitor.announceFormat (44100);
    reader.attach (&monitor);
    reader.monitoring = true;
    std::vector<float> input (471, 0.25f);
    const float* channels[] = { input.data() };
    juce::AudioBuffer<float> out (2, 512);

    for (int i = 0; i < 20; ++i)
    {
        monitor.writeInput (channels, 1, 471);
        reader.render (out, 512, 48000.0);
    }

    for (auto _ : state)
    {
        monitor.writeInput (channels, 1, 471);
        out.clear();
        reader.render (out, 512, 48000.0);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    reportRealtimeFraction (state, 512, 48000.0);
}
}

BENCHMARK (drumMachineBlock)->Arg (0)->Arg (1);
BENCHMARK (captureMonitorBlock);
