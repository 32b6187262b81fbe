#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace StemSeparation
{
// The geometry of a loaded separation model, as read from its ports (the runtime's dimensions are
// 64-bit; these keep their low 32 bits, which the engine checks fit first).
struct ModelSignature
{
    int32_t segmentSamples = 0;   // samples per channel of one segment (waveform input)
    int32_t channels = 0;         // audio channels (waveform input)
    int32_t frequencyBins = 0;    // spectral input
    int32_t timeFrames = 0;       // spectral input
    int32_t sources = 0;          // separated sources (waveform output)
    juce::String spectralInputName, waveformInputName, spectralOutputName, waveformOutputName;

    // "inputs [name spec 4x2048xT, name wave 2xL] outputs [name, name] sources 4".
    juce::String describe() const;
};
}
