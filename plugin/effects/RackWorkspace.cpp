#include "RackWorkspace.h"

#include <algorithm>

void RackWorkspace::reserve (int numChannels, int numSamples) noexcept
{
    reservedChannels = std::max (reservedChannels, numChannels);
    reservedSamples = std::max (reservedSamples, numSamples);
}

void RackWorkspace::commit()
{
    if (reservedChannels == scratch.getNumChannels() && reservedSamples == scratch.getNumSamples())
        return;

    // Exact size: a rack prepared again for a short block gives back what a long one took.
    scratch.setSize (reservedChannels, reservedSamples);
    scratch.clear();
}
