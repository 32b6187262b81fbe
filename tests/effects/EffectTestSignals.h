/*
 * Builds small buffers with known content and measures what comes out of an effect. The builders
 * put the same kind of signal on each channel; the measuring functions take one channel and a
 * range, apart from the finite check, which covers a whole buffer. Ranges are not checked, so
 * start + length has to stay within the data.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>

// Test signals and measurements shared by the effect suites.
namespace effect_test
{
inline juce::AudioBuffer<float> sine (int channels, int length, double frequency, double sampleRate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int i = 0; i < length; ++i)
    {
        // The phase is worked out afresh from i in double, so no error builds up over a long
        // buffer.
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }
    return buffer;
}

inline juce::AudioBuffer<float> noise (int channels, int length, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, length);
    // One channel is filled after the other from a single engine, so channels differ, and the same
    // seed, size and amplitude repeat the same samples.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, dist (engine));
    return buffer;
}

inline juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);
    return buffer;
}

inline juce::AudioBuffer<float> impulse (int channels, int length, float value = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, 0, value);
    return buffer;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    // A length of 0 leaves the sum at 0 and divides by 1, giving 0.
    return std::sqrt (sum / std::max (1, length));
}

inline double peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double m = 0.0;
    for (int i = start; i < start + length; ++i)
        m = std::max (m, (double) std::abs (buffer.getSample (channel, i)));
    return m;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer, int start = 0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Amplitude of the component at `hz` in samples [start, start + length) of one channel: a
// Blackman-Harris windowed single-bin transform, scaled so that a sine of amplitude A reads A.
inline double amplitudeAt (const float* x, int start, int length, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int n = 0; n < length; ++n)
    {
        // The window spans n = 0 to length - 1, so length must be at least 2.
        const double t = juce::MathConstants<double>::twoPi * n / (length - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        const double angle = juce::MathConstants<double>::twoPi * hz * (start + n) / sampleRate;
        re += w * x[start + n] * std::cos (angle);
        im -= w * x[start + n] * std::sin (angle);
        windowSum += w;
    }
    // Dividing by the window sum undoes the window's gain, and the 2 makes up for the half of a
    // sine's strength that lies at the negative frequency. A constant measured at 0 Hz has no such
    // half and reads as twice its value.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}
}
