#pragma once

#include "stem_helper/SegmentInference.h"

#include <vector>

namespace StemTesting
{
constexpr int modelChannels = 2;
constexpr int modelSources = 4;
constexpr int modelBins = 2048;

// One segment through a model: inputs [2C, F, T] and [C, L], outputs [S, 2C, F, T] and [S, C, L].
using ModelFunction = std::function<void (const float* spectralIn, const float* waveformIn,
                                          float* spectralOut, float* waveformOut, int segmentSamples, int frames)>;

// The model the numpy reference runs too (test_model in reference/stem_reference.py): per source s,
// the other channel's spectral planes times 0.1 (s + 1) + 0.05 ((b + 3t + s) mod 7), plus the
// other channel's waveform times 0.05 (s + 1), negated and halved from the segment's middle on.
void referenceModel (const float* spectralIn, const float* waveformIn, float* spectralOut, float* waveformOut,
                     int segmentSamples, int frames);

// Each source passes the bins of its own band (drums, bass, other, vocals from the low end up, split
// at the given bins) and nothing of the waveform, so the four add back to the input.
ModelFunction bandSplitModel (int bassTop, int otherTop, int vocalsTop);

// A model function behind the pipeline's inference interface, with faults on demand.
class ModelFunctionInference : public StemSeparation::SegmentInference
{
public:
    ModelFunctionInference (int segmentSamples, ModelFunction model);

    bool ensureLoaded (juce::String& error) override;
    int getSegmentSamples() const override { return segmentSamples; }
    bool runSegment (const Fill& fill, const Consume& consume, juce::String& error) override;

    juce::String loadError;      // ensureLoaded fails with it when not empty
    int failingSegment = -1;     // runSegment fails at this segment (0 the first)
    int segmentsRun = 0;

private:
    int segmentSamples;
    int frames;
    ModelFunction model;
    std::vector<float> spectralIn, waveformIn, spectralOut, waveformOut;
};
}
