/*
 * Compares and builds the identity that ties stems to their model, and computes the length of a
 * stem from its source.
 */
#include "StemSeparationBackend.h"

#include <cmath>

namespace StemSeparation
{
bool StemProcessingIdentity::operator== (const StemProcessingIdentity& other) const
{
    return modelId == other.modelId && modelDigest1 == other.modelDigest1
        && modelDigest2 == other.modelDigest2 && numChannels == other.numChannels
        && sampleRate == other.sampleRate;
}

StemProcessingIdentity makeDemucsOpenVinoIdentity (const juce::String& modelDigest1,
                                                   const juce::String& modelDigest2)
{
    StemProcessingIdentity identity;
    identity.modelId = "demucs_htdemucs_v4_openvino";
    identity.modelDigest1 = modelDigest1;
    identity.modelDigest2 = modelDigest2;
    identity.numChannels = 2;
    identity.sampleRate = 44100;
    return identity;
}

juce::int64 stemFramesFor (juce::int64 sourceFrames, double sourceSampleRate)
{
    // Rounds to the nearest frame, halves away from zero: 1000 frames at 48000 Hz give 918.75, so
    // 919. sourceSampleRate must not be zero.
    return (juce::int64) std::llround ((double) sourceFrames * 44100.0 / sourceSampleRate);
}
}
