#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// The two digests that name the installed model in a stem identity: SHA-1 over the description
// and the weights one after the other (40 hexadecimal digits; the stem cache's key reads only its
// start), and SHA-256 of the weights (64). Cached stems are reused only under the same digests, so
// another model installed in place of this one never plays the old model's stems.
struct StemModelDigests
{
    juce::String digest1;
    juce::String digest2;

    // The digests of the two files, computed once and kept while both files keep their identity,
    // size and change times; both empty when either file cannot be read.
    // Threads: any; callers wait while another thread computes.
    static StemModelDigests of (const juce::String& modelXmlPath, const juce::String& modelBinPath);
};
}
