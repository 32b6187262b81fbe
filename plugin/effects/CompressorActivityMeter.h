#pragma once

#include <array>

// How hard a rack's compressor works, bucket by bucket, for the compressor graph of the rack panel:
// per bucket the loudest input and, at that sample, how much of it came out.
// The engine owns one per track and sets up the buckets between blocks; the rack's compressor
// folds its blocks in on the same (audio) thread; the panel draws what the engine publishes.
struct CompressorActivityMeter
{
    static constexpr int numBuckets = 128;

    int bucketLength = 0;     // samples per bucket
    int firstBucketOffset = 0; // samples of the first bucket already taken by earlier blocks
    int sampleLimit = 0;      // the most samples the next fold may take
    bool disabled = false;
    std::array<float, numBuckets> peakLevels {};
    std::array<float, numBuckets> ratios {}; // output / input at the peak, 0..1
};

// Folds one block into the meter: input is what entered the compressor, output what came out
// before make-up gain. Channel and sample counts are cut to the blocks' own and the meter's limit.
void recordCompressorActivity (CompressorActivityMeter& meter,
                               const float* const* input, int inputChannels, int inputSamples,
                               const float* const* output, int outputChannels, int outputSamples,
                               int numChannels, int numSamples) noexcept;
