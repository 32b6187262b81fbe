#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The mono signal an onset analysis reads of a track's audio, a stem or a combination of stems.
struct MonoMix
{
    // m[i] = (sum of the channels' sample i) * (1 / channels); empty for audio without channels
    // or samples. Any thread; allocates.
    static std::vector<float> of (const juce::AudioBuffer<float>& audio);
};
