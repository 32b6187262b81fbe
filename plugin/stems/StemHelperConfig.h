#pragma once

#include "shared/stems/StemHelperProtocol.h"

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// Where the stem helper, its inference runtime and the model are installed, and the limits of a
// job's conversation with the helper (milliseconds). The factory fills one from the application
// paths; tests fill one with a private product folder's paths.
struct StemHelperConfig
{
    juce::String helperPath;
    juce::String openVinoRuntimePath;    // only the availability test looks at it
    juce::String modelXmlPath;
    juce::String modelBinPath;
    int numThreads = 2;
    juce::String modelDigest1;           // 40 hexadecimal digits of the installed model
    juce::String modelDigest2;           // 64 hexadecimal digits of the installed model
    int handshakeTimeoutMs = 20000;      // for "hello", and for "mapped"
    int turnLineTimeoutMs = 15000;       // for each line while the helper waits for its turn
    int turnWaitLimitMs = 1800000;       // for the whole wait for the turn, however many "queued" lines come
    int progressLineTimeoutMs = 300000;  // for each line while the helper separates
    int pollIntervalMs = 25;             // one poll of the helper's output; bounds a cancel's delay
    int exitWaitMs = 2000;               // for the helper's own exit after "done" or its output's end
    int protocolVersion = StemHelperProtocol::protocolVersion;
};

// The whole wait for the helper's turn as a text tells it: "30 minutes", "1 minute", "20 seconds".
juce::String describeTurnWaitLimit (const StemHelperConfig& config);

// Inference threads for a machine of physicalCores cores: half of them, at least 2 and at most 8.
int stemHelperThreadsFor (int physicalCores);

// A configuration for the installed files given (empty files leave their paths empty), with this
// machine's thread count and the model's digests.
StemHelperConfig makeStemHelperConfig (const juce::File& helper, const juce::File& openVinoRuntime,
                                       const juce::File& modelXml, const juce::File& modelBin);
}
