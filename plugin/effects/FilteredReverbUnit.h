#pragma once

#include "ReverbUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// A track's filtered reverb in the engine: the framework's reverb whose wet path passes a
// second-order Butterworth high-pass and low-pass. The filter coefficients are empty until
// prepared. Prepared by the engine; reset on the audio thread without allocating.
class FilteredReverbUnit
{
public:
    // The plain unit's reverb settings and the corners of the wet path's filters.
    struct Settings : ReverbUnit::Settings
    {
        float lowCutHz = 300.0f;   // wet high-pass corner
        float highCutHz = 8000.0f; // wet low-pass corner
    };

    using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    FilteredReverbUnit();

    // Gives the reverb its rate and settings, prepares both filters, sizes and clears the wet
    // buffer and builds the Butterworth coefficients from the cut frequencies (capped below
    // Nyquist).
    void prepare (int samplesPerBlock, int channels, double sampleRate);

    // Reverb and both filters' states zeroed, wet buffer cleared; no allocation.
    void reset() noexcept;

    const Settings& getSettings() const noexcept { return settings; }
    juce::Reverb& getReverb() noexcept { return reverb; }
    Filter& getHighPass() noexcept { return highPass; }
    Filter& getLowPass() noexcept { return lowPass; }
    juce::AudioBuffer<float>& getWetBuffer() noexcept { return wetBuffer; }
    // False until prepared: the framework's empty coefficient set is all zeros.
    bool hasCoefficients() const noexcept;

private:
    juce::Reverb reverb;
    Filter highPass, lowPass;
    juce::AudioBuffer<float> wetBuffer;
    Settings settings;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilteredReverbUnit)
};
