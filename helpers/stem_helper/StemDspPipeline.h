#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The sample-domain steps around each inference of the separation model: where segments start,
// how overlapping segments are weighted, the centred zero-padded chunk a segment reads, and the
// level normalisation of the mix.
namespace StemDsp
{
struct SegmentPlan
{
    int segmentLength = 0;
    int stride = 0;
    std::vector<int> starts;   // ascending; the last segment may reach past the end
};

// Segments of segmentLength every segmentLength * (1 - overlap) samples (truncated), one for every
// multiple of the stride below length. No segments for a length of 0 or less, or a stride below 1.
SegmentPlan makeSegmentPlan (int length, int segmentLength, double overlap);

// Triangular weights of power 1 over one segment: (i + 1) / h rising, (segmentLength - i) / h
// falling, h = segmentLength / 2. Only their ratios matter. All ones for a segment shorter than 2,
// which has no triangle.
std::vector<float> makeTransitionWeight (int segmentLength);

// The segmentLength samples centred on the valid part [start, start + validLength), zero where they
// fall outside [0, totalLength). chunk's memory is reused when large enough.
void extractPaddedChunk (const float* const* channels, int numChannels, int totalLength, int start,
                         int validLength, int segmentLength, juce::AudioBuffer<float>& chunk);

// Where the valid samples begin in a model output segment (the centring of extractPaddedChunk).
int centerTrimOffset (int segmentLength, int validLength) noexcept;

struct MixNormalization
{
    float mean = 0.0f;
    float stdDev = 0.0f;
};

// The mean and unbiased standard deviation of the per-sample channel average, summed in double.
// Fewer than two samples have no spread: stdDev 0.
MixNormalization computeMixNormalization (const juce::AudioBuffer<float>& mix);

// (x - mean) / stdDev, and its inverse. A spread of 1e-8 or less is not scaled, only shifted, so a
// constant mix stays finite and a silent one silent.
void normalizeInPlace (juce::AudioBuffer<float>& buffer, const MixNormalization& normalization);
void denormalizeInPlace (juce::AudioBuffer<float>& buffer, const MixNormalization& normalization);
}
