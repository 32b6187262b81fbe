#pragma once

#include <juce_core/juce_core.h>

// Where a hit's sound begins, to within a millisecond: the onset envelope finds a hit only to
// within one of its 2048-sample frames, whose start lies ahead of the hit by most of a frame.
namespace AttackLocator
{
// The sample at which a chop on the hit inside samples[start, end) begins: the start of that hit's
// attack less a 1 ms pre-roll, never before start and always before end. The hit is the clearest
// rise of short-time power in the stretch; its attack starts where that rise first sets off from
// the level before it, so a soft attack keeps its first moments. A stretch without a clear rise
// (silence, a sound that only decays) gives start. numSamples is the length of samples.
// sourceRate is the rate the audio had before it was converted to sampleRate (0: unknown, taken as
// sampleRate): only the source's own band is looked at, since what lies above it is the
// converter's, whose ringing ahead of a hit would pass for its attack.
juce::uint64 chopStart (const float* samples, juce::uint64 numSamples, juce::uint64 start, juce::uint64 end, double sampleRate,
                        double sourceRate = 0.0);
}
