/*
 * Writes a model's geometry and port names as one line of text.
 */
#include "ModelSignature.h"

namespace StemSeparation
{
juce::String ModelSignature::describe() const
{
    // Two audio channels show as 4 in the spectral shape; widening before doubling keeps a large
    // count from overflowing.
    return "inputs [" + spectralInputName + " spec " + juce::String (2 * (int64_t) channels) + "x"
         + juce::String (frequencyBins) + "x" + juce::String (timeFrames) + ", " + waveformInputName
         + " wave " + juce::String (channels) + "x" + juce::String (segmentSamples) + "] outputs ["
         + spectralOutputName + ", " + waveformOutputName + "] sources " + juce::String (sources);
}
}
