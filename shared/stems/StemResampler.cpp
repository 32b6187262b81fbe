#include "StemResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace StemDsp
{
void resampleChannelLagrange (const float* source, int numSource, double sourceRate,
                              float* destination, int numDestination, double destinationRate)
{
    if (numDestination <= 0)
        return;

    const auto copied = std::clamp (numSource, 0, numDestination);

    if (juce::approximatelyEqual (sourceRate, destinationRate))
    {
        std::copy (source, source + copied, destination);
        std::fill (destination + copied, destination + numDestination, 0.0f);
        return;
    }

    if (numSource <= 0)
    {
        std::fill (destination, destination + numDestination, 0.0f);
        return;
    }

    // The interpolator feeds zeros once the source runs out, which is what a zero-padded copy of
    // the source would give, without the copy and without a read past the end for any request.
    juce::LagrangeInterpolator interpolator;
    interpolator.process (sourceRate / destinationRate, source, destination, numDestination, numSource, 0);
}
}
