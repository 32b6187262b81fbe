/*
 * Formats a processing identity as text; an empty digest just leaves its field empty.
 */
#include "StemIdentityKey.h"

juce::String makeStemIdentityKey (const StemSeparation::StemProcessingIdentity& identity)
{
    return identity.modelId + ":" + identity.modelDigest1.substring (0, 7) + ":pp"
         + juce::String (identity.numChannels) + ":" + juce::String (identity.sampleRate);
}
