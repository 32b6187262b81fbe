/*
 * Sets up and clears a reverb, the two filters for its wet path and a wet buffer. No audio runs
 * through the methods here; the owner reaches the parts through the getters.
 */
#include "FilteredReverbUnit.h"

#include <algorithm>

FilteredReverbUnit::FilteredReverbUnit()
{
    reverb.setSampleRate (sampleRate);
}

void FilteredReverbUnit::prepare (int samplesPerBlock, int channels, double newSampleRate)
{
    sampleRate = newSampleRate;
    channels = std::max (1, channels);
    samplesPerBlock = std::max (0, samplesPerBlock);

    reverb.setSampleRate (sampleRate);
    reverb.setParameters (settings.toParameters());

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, samplesPerBlock), (juce::uint32) channels };
    // At 44100 Hz the cap is 19845 and leaves an 8000 Hz corner alone; at 16000 Hz it lowers that
    // corner to 7200.
    const auto nyquistCap = (float) (0.45 * sampleRate);
    // Written into the shared coefficient objects, which every channel's filter points at.
    *highPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, std::min (settings.lowCutHz, nyquistCap));
    *lowPass.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, std::min (settings.highCutHz, nyquistCap));
    // The filters are prepared after their coefficients are written, so their state is sized for
    // second order here and not during playback.
    highPass.prepare (spec);
    lowPass.prepare (spec);

    // Existing memory is reused when it is large enough.
    wetBuffer.setSize (channels, samplesPerBlock, false, true, true);
    wetBuffer.clear();
}

void FilteredReverbUnit::reset() noexcept
{
    reverb.reset();
    highPass.reset();
    lowPass.reset();
    wetBuffer.clear();
}

bool FilteredReverbUnit::hasCoefficients() const noexcept
{
    auto nonZero = [] (const juce::dsp::IIR::Coefficients<float>& c)
    {
        for (auto v : c.coefficients)
            if (v != 0.0f)
                return true;
        return false;
    };

    return nonZero (*highPass.state) && nonZero (*lowPass.state);
}
