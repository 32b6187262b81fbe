#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A track's plain reverb in the engine: the framework's reverb with settings of its own and a wet
// buffer. Prepared and reset by the engine on the audio thread (prepare allocates only when the
// wet buffer has to grow).
class ReverbUnit
{
public:
    // The unit's own reverb settings.
    struct Settings
    {
        float roomSize = 0.8f;
        float damping = 0.4f;
        float width = 1.0f;
        float wetLevel = 0.3f;
        float dryLevel = 0.15f;

        // The framework reverb's parameters for these settings (never frozen).
        juce::Reverb::Parameters toParameters() const noexcept
        {
            juce::Reverb::Parameters parameters;
            parameters.roomSize = roomSize;
            parameters.damping = damping;
            parameters.width = width;
            parameters.wetLevel = wetLevel;
            parameters.dryLevel = dryLevel;
            parameters.freezeMode = 0.0f;
            return parameters;
        }
    };

    ReverbUnit();

    // Stores the rate, gives the reverb its rate and the unit's settings, and sizes the wet buffer
    // to channels x samplesPerBlock (allocating only when that is larger than held) and clears it.
    void prepare (int samplesPerBlock, int channels, double sampleRate);

    // Reverb state and wet buffer cleared, no allocation.
    void reset() noexcept;

    const Settings& getSettings() const noexcept { return settings; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::Reverb& getReverb() noexcept { return reverb; }
    juce::AudioBuffer<float>& getWetBuffer() noexcept { return wetBuffer; }

private:
    juce::Reverb reverb;
    juce::AudioBuffer<float> wetBuffer;
    Settings settings;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbUnit)
};
