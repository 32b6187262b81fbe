#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace StemSeparation
{
// The five shared-memory regions of one stem job: the source audio, then the four stems in the
// system's stem order. The plug-in creates and names them; the helper only opens them.
enum class StemHelperRegion
{
    input = 0,
    vocals = 1,
    drums = 2,
    bass = 3,
    other = 4
};

constexpr int numStemHelperRegions = 5;

// "/qvr." + the job id + the region's letter (i, v, d, b, o). Both programs name the regions with
// this; a 24-character job id gives 30 characters, within the shared-memory name limit.
std::string makeStemRegionName (const juce::String& jobId, StemHelperRegion region);
}
