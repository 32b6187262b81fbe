/*
 * Fills a helper job's settings from the installed files and this machine, and words the turn
 * limit for messages. Making a configuration asks for the model's digests, which can mean reading
 * both model files in full.
 */
#include "StemHelperConfig.h"

#include "StemModelDigests.h"

#include <utility>

namespace StemSeparation
{
juce::String describeTurnWaitLimit (const StemHelperConfig& config)
{
    const auto seconds = juce::jmax (0, config.turnWaitLimitMs) / 1000;
    // Minutes are used only when they come out whole: 1800000 ms gives "30 minutes", 90000 ms
    // gives "90 seconds" and 0 gives "0 seconds".
    const auto [count, unit] = seconds >= 60 && seconds % 60 == 0 ? std::pair { seconds / 60, juce::String ("minute") }
                                                                   : std::pair { seconds, juce::String ("second") };
    return juce::String (count) + " " + unit + (count == 1 ? "" : "s");
}

int stemHelperThreadsFor (int physicalCores)
{
    // 3 cores give 2 threads, 6 give 3, and 20 stop at 8.
    return physicalCores < 4 ? 2 : juce::jmin (physicalCores / 2, 8);
}

StemHelperConfig makeStemHelperConfig (const juce::File& helper, const juce::File& openVinoRuntime,
                                       const juce::File& modelXml, const juce::File& modelBin)
{
    static const int physicalCores = juce::SystemStats::getNumPhysicalCpus();

    StemHelperConfig config;
    config.helperPath = helper.getFullPathName();
    config.openVinoRuntimePath = openVinoRuntime.getFullPathName();
    config.modelXmlPath = modelXml.getFullPathName();
    config.modelBinPath = modelBin.getFullPathName();
    config.numThreads = stemHelperThreadsFor (physicalCores);

    const auto digests = StemModelDigests::of (config.modelXmlPath, config.modelBinPath);
    config.modelDigest1 = digests.digest1;
    config.modelDigest2 = digests.digest2;
    return config;
}
}
