#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace StemSeparation
{
// What the separation pipeline needs of the model: load it, say its segment length, and run one
// segment. The product runs the inference runtime's engine through it (OpenVinoSegmentInference);
// tests run model functions of their own through the same pipeline.
//
// Geometry a model must have (anything else fails ensureLoaded): 2 channels, 4 sources in the
// model's order drums, bass, other, vocals, 2048 bins and StemStft::framesForLength (L, 1024)
// frames, for a segment of L samples.
class SegmentInference
{
public:
    // Receives the spectral input ([2C, F, T] floats) and the waveform input ([C, L] floats) to
    // write the segment into.
    using Fill = std::function<void (float* spectralInput, float* waveformInput)>;
    // Receives the spectral output ([S, 2C, F, T] floats) and the waveform output ([S, C, L]
    // floats), valid only during the call.
    using Consume = std::function<void (const float* spectralOutput, const float* waveformOutput)>;

    virtual ~SegmentInference() = default;

    // True once the model is ready; false with a failure text. Cheap after the first success.
    virtual bool ensureLoaded (juce::String& error) = 0;

    // The loaded model's segment length L.
    virtual int getSegmentSamples() const = 0;

    // One segment: fill, the inference, consume. False with a failure text when it did not run.
    virtual bool runSegment (const Fill& fill, const Consume& consume, juce::String& error) = 0;
};
}
