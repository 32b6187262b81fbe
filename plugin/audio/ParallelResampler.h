#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// Converts a whole multichannel buffer from one sample rate to another, one thread per channel,
// blocking the calling worker thread (never the audio thread) until every channel is done or the
// call is cancelled. Used by the import and by the exports.
//
// hd is the framework's windowed-sinc interpolator (output delayed by 100 input samples), its
// output scaled so that its passband gain is 1; fast is its fourth-order Lagrange interpolator
// (delayed by 2 input samples), which has no low-pass: going down in rate, what lies above the new
// Nyquist frequency folds back. Delayed, the start is filled
// from the interpolator's zero history and the last input samples fall beyond the output's end;
// aligned (the import's choice), the interpolator takes that many input samples before its first
// output, so the output lines up with the input sample for sample.
//
// Going down in rate, hd first low-passes the input below the output's Nyquist frequency
// (DownsamplingFilter, zero-phase, so the alignment stays that of the interpolator alone): the
// interpolator's kernel does not narrow with the ratio and would let everything above it alias.
// At equal or rising rates hd is the interpolator alone.
//
// Threads: the channel threads each read their own channel of in and write their own channel of
// out; shouldCancel and progress run only on the calling thread. Nobody else may touch either
// buffer during the call.
class ParallelResampler
{
public:
    enum class Quality
    {
        fast = 0,
        hd = 1
    };

    enum class Alignment
    {
        delayed = 0,   // as the interpolator leaves it: getLatencyInInputSamples late
        aligned = 1    // output sample j at input position j x inRate / outRate
    };

    // The longest output a call produces: the largest length a juce::AudioBuffer can hold.
    static constexpr juce::int64 maxOutputLength = 2147483647 - 3;

    // Output samples for inputLength samples: the ceiling of inputLength / (inRate / outRate),
    // computed in 64 bits. -1 when a rate is not positive and finite or the result would exceed
    // maxOutputLength.
    static juce::int64 computeOutputLength (juce::int64 inputLength, double inRate, double outRate) noexcept;

    // Input samples by which the output lags its input.
    static constexpr int getLatencyInInputSamples (Quality quality) noexcept { return quality == Quality::hd ? 100 : 2; }

    // Converts every channel of in into out (resized unless it already has the right shape) and
    // returns true; false when cancelled (out then partly written), when a rate is invalid, in has
    // no channels or the output would be longer than maxOutputLength (out then untouched).
    // shouldCancel and progress (fractions 0..1, a final 1.0 on success) may be empty.
    static bool resample (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out,
                          double inRate, double outRate, Quality quality,
                          std::function<bool()> shouldCancel, std::function<void (float)> progress,
                          Alignment alignment = Alignment::delayed);

    // Converts one channel into dest, which holds outLength samples, in blocks of 8192 output
    // samples; shouldCancel is asked before every block. False only when cancelled.
    static bool resampleChannel (const juce::AudioBuffer<float>& in, float* dest, int channel, int outLength,
                                 Quality quality, std::function<bool()> shouldCancel, double ratio,
                                 std::function<void (float)> progress, Alignment alignment = Alignment::delayed);
};
