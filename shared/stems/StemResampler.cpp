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

    // The interpolator answers for the sample two behind the newest in its history. Two source
    // samples go in first (one step each at the ratio 1, which only fills the history), so the
    // first output stands for source sample 0. The interpolator feeds zeros once the source runs
    // out, which is what a zero-padded copy of the source would give, without the copy and without
    // a read past the end for any request.
    juce::LagrangeInterpolator interpolator;
    const auto delay = (int) interpolator.getBaseLatency();
    float discarded[8];
    const auto used = interpolator.process (1.0, source, discarded, delay, numSource, 0);

    // The interpolator reads one sample before it counts what is available: never call it with none.
    static const float silence = 0.0f;
    const auto* rest = used < numSource ? source + used : &silence;
    interpolator.process (sourceRate / destinationRate, rest, destination, numDestination, juce::jmax (1, numSource - used), 0);
}
}
