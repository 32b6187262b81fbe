#include "audio/MonoMix.h"

std::vector<float> MonoMix::of (const juce::AudioBuffer<float>& audio)
{
    const auto channels = audio.getNumChannels();
    const auto length = audio.getNumSamples();

    if (channels <= 0 || length <= 0)
        return {};

    // Channel by channel in channel order: the same sums as adding each sample's channels in turn.
    std::vector<float> mono (audio.getReadPointer (0), audio.getReadPointer (0) + length);

    for (int c = 1; c < channels; ++c)
        juce::FloatVectorOperations::add (mono.data(), audio.getReadPointer (c), length);

    juce::FloatVectorOperations::multiply (mono.data(), 1.0f / (float) channels, length);
    return mono;
}
