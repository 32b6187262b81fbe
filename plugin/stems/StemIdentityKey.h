#pragma once

#include "shared/stems/StemSeparationBackend.h"

// The key that ties cached stems to the model that made them: "<modelId>:<first seven characters of
// modelDigest1>:pp<channels>:<rate>". Cached stems are reused only under the installed backend's
// key; the second digest does not take part.
juce::String makeStemIdentityKey (const StemSeparation::StemProcessingIdentity& identity);
