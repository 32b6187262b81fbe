#include "ReverbUnit.h"

#include <algorithm>

ReverbUnit::ReverbUnit()
{
    reverb.setSampleRate (sampleRate);
}

void ReverbUnit::prepare (int samplesPerBlock, int channels, double newSampleRate)
{
    sampleRate = newSampleRate;
    reverb.setSampleRate (sampleRate);

    juce::Reverb::Parameters parameters;
    parameters.roomSize = settings.roomSize;
    parameters.damping = settings.damping;
    parameters.width = settings.width;
    parameters.wetLevel = settings.wetLevel;
    parameters.dryLevel = settings.dryLevel;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);

    // keepExisting false, clearExtraSpace true, avoidReallocating true: grows only.
    wetBuffer.setSize (std::max (1, channels), std::max (0, samplesPerBlock), false, true, true);
    wetBuffer.clear();
}

void ReverbUnit::reset() noexcept
{
    reverb.reset();
    wetBuffer.clear();
}
