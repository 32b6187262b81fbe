/*
 * Plays the host's part for an engine: boot() rebuilds the model and engine, prepare() reports the
 * block figures, and runBlock() runs one callback. The figures go into the status before the
 * engine is entered.
 */
#include "support/EngineRig.h"

#include "engine/trigger/MidiTriggerInput.h"

void EngineRig::boot()
{
    // The old engine holds on to the session and status, so it must be gone before they are reset.
    engine.reset();
    status.resetForBoot();
    session.resetToDefaultState();
    status.fastResampleOnImport = true;   // a fresh install's setting
    engine = std::make_unique<RealtimeManager> (session, status, peakCaches);

    for (auto& cache : peakCaches)
        cache = std::make_unique<WaveformPeakCache>();

    status.bootComplete = true;
}

void EngineRig::prepare (double sampleRate, int blockSize)
{
    status.sampleRate = (float) sampleRate;
    status.preparedBlockSize = blockSize;
    status.maxBlockSize = blockSize;
    status.numChannels = 2;

    for (auto& note : status.heldNotes)
        note = false;

    engine->beginAudioBlock (true);
}

void EngineRig::runBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    output.clear();
    status.numChannels = output.getNumChannels();
    status.currentBlockSize = output.getNumSamples();
    // Only grows: after prepare() with 512, a 1024-sample block raises it to 1024 and a later
    // 64-sample block leaves it there.
    status.maxBlockSize = juce::jmax (status.maxBlockSize.load(), output.getNumSamples());

    const auto mark = engine->markAudioThread();
    engine->midiInput (session.midiMapping.take()).handleBlock (midi);
    engine->beginAudioBlock();
    engine->renderAudioBlock (output);
}

juce::AudioBuffer<float> EngineRig::runBlock (int channels, int samples)
{
    juce::AudioBuffer<float> output (channels, samples);
    runBlock (output);
    return output;
}
