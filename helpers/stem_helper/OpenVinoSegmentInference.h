#pragma once

#include "SegmentInference.h"
#include "StemInferenceEngine.h"
#include "shared/stems/StemSeparationBackend.h"

namespace StemSeparation
{
// The separation pipeline's model in the product: the process's one inference engine, shared by
// every backend, over the configured runtime folder and model files.
class OpenVinoSegmentInference : public SegmentInference
{
public:
    explicit OpenVinoSegmentInference (const DemucsBackendConfig& config);

    bool ensureLoaded (juce::String& error) override;
    int getSegmentSamples() const override;
    bool runSegment (const Fill& fill, const Consume& consume, juce::String& error) override;

private:
    juce::SharedResourcePointer<StemInferenceEngine> engine;
    const juce::File runtimeFolder;
    const juce::File modelXmlFile;
    const juce::File modelBinFile;
    const int numThreads;
};
}
