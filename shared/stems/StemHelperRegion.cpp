/*
 * Indexes a letter string by the enum's value, so both must keep one order.
 */
#include "StemHelperRegion.h"

namespace StemSeparation
{
namespace
{
constexpr const char* regionCharacters = "ivdbo";
}

std::string makeStemRegionName (const juce::String& jobId, StemHelperRegion region)
{
    return std::string ("/qvr.") + jobId.toStdString() + regionCharacters[(int) region];
}
}
