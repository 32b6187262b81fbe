#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// One separation as the plug-in asked for it on the helper's command line. The job thread keeps
// its own copy.
struct Job
{
    juce::String jobId;         // exactly 24 characters; names the shared-memory regions
    juce::File modelXmlFile;
    juce::File modelBinFile;
    int numThreads = 2;         // inference threads
    double sourceSampleRate = 0.0;
    int sourceChannels = 0;
    juce::int64 sourceFrames = 0;
};
}
