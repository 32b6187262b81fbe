#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The phase and depth of the rack's amplitude modulators (tremolo, auto-pan): the rate acts at
// once, the depth glides over 30 ms. Audio thread after prepare.
class ModulationLfo
{
public:
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        increment = (double) rateHz / sampleRate;
        depth.reset ((int) std::floor (sampleRate * (double) 0.03f));
    }

    void setTargets (float newRateHz, float targetDepth) noexcept
    {
        rateHz = newRateHz;
        increment = (double) rateHz / sampleRate;
        depth.setTargetValue (targetDepth);
    }

    void settle() noexcept { depth.setCurrentAndTargetValue (depth.getTargetValue()); }

    // True while the depth rests at 0: the modulator leaves the signal as it is.
    bool isResting() const noexcept { return ! depth.isSmoothing() && depth.getTargetValue() == 0.0f; }

    float nextDepth() noexcept { return depth.getNextValue(); }

    double getPhase() const noexcept { return phase; } // cycles, in [0, 1)

    void advance() noexcept
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    void restart() noexcept { phase = 0.0; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth;
    float rateHz = 1.0f;
    double increment = 0.0;
    double phase = 0.0;
    double sampleRate = 44100.0;
};
