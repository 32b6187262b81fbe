#include "BenchSupport.h"

#include "platform/linux/ThreadCancellation.h"
#include "processor/PluginProcessor.h"

namespace
{
// The processor's whole audio callback at 48 kHz, with a note every few blocks.
void processorBlock (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const auto blockSize = (int) state.range (0);

    auto owner = std::make_unique<PluginProcessor>();   // too large for the stack
    auto& processor = *owner;
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    const juce::MidiBuffer silence;
    juce::MidiBuffer midi;
    int block = 0;

    for (auto _ : state)
    {
        midi = (++block % 8 == 0) ? notes : silence;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtimeFraction (state, blockSize, sampleRate);
}

// What the audio entry points add to every block: holding the host's thread cancellation off and
// letting it through again (a word in the thread's own descriptor, no system call).
void cancellationHoldOff (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto previous = ThreadCancellation::holdOff();
        benchmark::DoNotOptimize (previous);
        ThreadCancellation::restore (previous);
    }
}
}

BENCHMARK (processorBlock)->Arg (64)->Arg (512);
BENCHMARK (cancellationHoldOff);
