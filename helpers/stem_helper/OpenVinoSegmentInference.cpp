/*
 * Adapts the shared inference engine to the pipeline's interface, passing on the paths and thread
 * count kept from the configuration. The segment length comes from the engine's signature, so ask
 * for it after ensureLoaded has succeeded.
 */
#include "OpenVinoSegmentInference.h"

namespace StemSeparation
{
OpenVinoSegmentInference::OpenVinoSegmentInference (const DemucsBackendConfig& config)
    : runtimeFolder (config.runtimeFolder),
      modelXmlFile (config.modelXmlFile),
      modelBinFile (config.modelBinFile),
      numThreads (config.numThreads)
{
}

bool OpenVinoSegmentInference::ensureLoaded (juce::String& error)
{
    return engine->ensureLoaded (runtimeFolder, modelXmlFile, modelBinFile, numThreads, error);
}

int OpenVinoSegmentInference::getSegmentSamples() const
{
    return engine->getSignature().segmentSamples;
}

bool OpenVinoSegmentInference::runSegment (const Fill& fill, const Consume& consume, juce::String& error)
{
    return engine->runSegment (fill, consume, error);
}
}
