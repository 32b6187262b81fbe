/*
 * Walks the block bucket by bucket, finds the loudest input sample over all channels and stores
 * its level with the output-to-input ratio at that spot. A bucket is replaced only by a louder
 * peak, so one that spans several blocks keeps its loudest moment.
 */
#include "CompressorActivityMeter.h"

#include <algorithm>
#include <cmath>

void recordCompressorActivity (CompressorActivityMeter& meter,
                               const float* const* input, int inputChannels, int inputSamples,
                               const float* const* output, int outputChannels, int outputSamples,
                               int numChannels, int numSamples) noexcept
{
    if (meter.disabled)
        return;

    const int channels = std::min ({ inputChannels, outputChannels, numChannels });
    const int n = std::min ({ inputSamples, outputSamples, meter.sampleLimit, numSamples });
    if (channels <= 0 || n <= 0)
        return;

    int start = 0;
    for (int b = 0; b < CompressorActivityMeter::numBuckets; ++b)
    {
        // With a bucket length of 100 and an offset of 30, the first bucket ends at sample 70 and
        // the second at 170.
        const int length = meter.bucketLength < 1 ? 0 : (b == 0 ? meter.bucketLength - meter.firstBucketOffset : meter.bucketLength);
        const int end = std::min (n, start + std::max (0, length));
        auto& peak = meter.peakLevels[(std::size_t) b];
        auto& ratio = meter.ratios[(std::size_t) b];

        if (end <= start)
        {
            // A negative peak in a bucket without samples becomes silence with no reduction; other
            // values stay.
            if (peak < 0.0f)
            {
                peak = 0.0f;
                ratio = 1.0f;
            }
            continue;
        }

        float loudest = -1.0f;
        int loudestChannel = 0, loudestSample = start;
        for (int i = start; i < end; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const float magnitude = std::abs (input[c][i]);
                if (magnitude > loudest)
                {
                    loudest = magnitude;
                    loudestChannel = c;
                    loudestSample = i;
                }
            }
        }

        if (loudest > peak)
        {
            peak = loudest;
            const float r = output[loudestChannel][loudestSample] / input[loudestChannel][loudestSample];
            // Input 0.8 and output 0.4 give 0.5. Near-silent input or a non-finite quotient, such
            // as 0 / 0, counts as no reduction.
            ratio = loudest <= 1.0e-6f || ! std::isfinite (r) ? 1.0f : std::clamp (r, 0.0f, 1.0f);
        }

        start = end;
    }
}
