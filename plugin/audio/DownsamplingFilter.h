#pragma once

#include <vector>

// The low-pass in front of the windowed-sinc interpolator when a channel is converted to a lower
// rate. The interpolator's kernel is fixed at the input's bandwidth, so without it everything
// between the output's and the input's Nyquist frequency would fold back into the output.
//
// A linear-phase FIR (Kaiser-windowed sinc of odd length) applied with its group delay taken out:
// filtered sample i is centred on input sample i, so a signal inside the passband leaves the
// interpolator exactly as aligned as it was without the filter. Stopband (at least 100 dB down
// unless the ratio is extreme) from the output's Nyquist frequency up; the passband reaches 90 %
// of it; unity gain at 0 Hz.
//
// The constructor allocates (taps and the block buffers); filterBlock allocates nothing. One
// instance per channel thread.
class DownsamplingFilter
{
public:
    // ratio: input samples per output sample, above 1. maxBlock: the most samples one filterBlock
    // call produces.
    DownsamplingFilter (double ratio, int maxBlock);

    // Filtered samples [start, start + count) of input[0 .. inputLength), input outside that range
    // counting as 0; count is at most maxBlock. The result stays valid until the next call.
    const float* filterBlock (const float* input, int inputLength, int start, int count) noexcept;

    int getNumTaps() const noexcept { return (int) taps.size(); }
    const std::vector<float>& getTaps() const noexcept { return taps; }

    // The stopband attenuation the design reaches, in dB (positive).
    double getAttenuationDb() const noexcept { return attenuationDb; }

private:
    std::vector<float> taps;     // symmetric, sum 1
    std::vector<float> padded;   // the input one block reads, with the filter's reach on each side
    std::vector<float> output;
    int maxBlock = 0;
    double attenuationDb = 0.0;
};
