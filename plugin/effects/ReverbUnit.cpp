/*
 * Applies the unit's fixed settings to the framework reverb and keeps a cleared wet buffer beside
 * it.
 */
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

    reverb.setParameters (settings.toParameters());

    // keepExisting false, clearExtraSpace true, avoidReallocating true: grows only.
    wetBuffer.setSize (std::max (1, channels), std::max (0, samplesPerBlock), false, true, true);
    // Needed even after setSize, which leaves the old samples in place when the shape is
    // unchanged.
    wetBuffer.clear();
}

void ReverbUnit::reset() noexcept
{
    reverb.reset();
    wetBuffer.clear();
}
