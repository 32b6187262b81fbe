#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Counts the notifications a host receives that the processor's non-parameter state changed.
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.nonParameterStateChanged ? 1 : 0;
    }

    int count = 0;
};
