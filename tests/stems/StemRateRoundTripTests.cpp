// A track at 48 or 96 kHz through the separation and back: the helper converts it to the model's
// 44.1 kHz, a band-split model separates it into four stems that add back to their mix, and each
// stem is brought back to the track's rate with the conversion the plug-in makes
// (convertStemToTrackFormat resamples every channel with StemDsp::resampleChannel). The stems
// summed back keep the track's level up to 20 kHz; what lies above the model's band is not folded
// into it on the way in, and the way back adds no images of it.

#include "StemTestModel.h"
#include "shared/stems/StemResampler.h"
#include "stem_helper/DemucsOpenVinoBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double modelRate = 44100.0;
constexpr double seconds = 1.5;
constexpr double toneAmplitude = 0.05;

struct Tone
{
    double frequency;
    double phase;
};

std::vector<float> tones (const std::vector<Tone>& parts, double rate, int frames)
{
    std::vector<float> samples ((size_t) frames, 0.0f);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < frames; ++i)
    {
        double value = 0.0;
        for (const auto& tone : parts)
            value += toneAmplitude * std::sin (twoPi * tone.frequency * i / rate + tone.phase);
        samples[(size_t) i] = (float) value;
    }

    return samples;
}

// The track through the separation and back to its rate, the four stems summed (one channel).
std::vector<float> stemsSummedBack (const std::vector<float>& track, double rate)
{
    const auto frames = (int) track.size();
    juce::AudioBuffer<float> source (2, frames);
    for (int c = 0; c < 2; ++c)
        std::copy (track.begin(), track.end(), source.getWritePointer (c));

    // One segment longer than the whole mix: no segment edges, only the conversions, within it.
    StemSeparation::DemucsOpenVinoBackend backend (
        {}, std::make_unique<StemTesting::ModelFunctionInference> (100000, StemTesting::bandSplitModel (40, 300, 1200)));
    StemSeparation::StemSeparationResult stems;
    EXPECT_TRUE (backend.separate (source, rate, stems, [] (int) {}, [] { return false; })) << backend.lastError;
    EXPECT_TRUE (juce::approximatelyEqual (stems.sampleRate, modelRate));

    std::vector<float> sum ((size_t) frames, 0.0f), stem ((size_t) frames);
    for (const auto* buffer : { &stems.vocals, &stems.drums, &stems.bass, &stems.other })
    {
        StemDsp::resampleChannel (buffer->getReadPointer (0), buffer->getNumSamples(), modelRate, stem.data(), frames, rate);
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += stem[i];
    }

    return sum;
}

// The amplitude of one frequency over the middle second, clear of both ends: a Blackman-Harris
// window (its side lobes below -92 dB) and one bin of the transform.
double amplitudeAt (const std::vector<float>& samples, double rate, double frequency)
{
    const auto start = (int) (0.25 * rate), length = (int) rate;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    std::complex<double> bin;
    double windowSum = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const auto x = twoPi * n / (length - 1);
        const auto window = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        bin += window * (double) samples[(size_t) (start + n)] * std::polar (1.0, -twoPi * frequency * (start + n) / rate);
        windowSum += window;
    }

    return 2.0 * std::abs (bin) / windowSum;
}

double decibels (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1.0e-12) / toneAmplitude); }

// Where a frequency lands once sampled at rate.
double folded (double frequency, double rate)
{
    const auto f = std::fmod (std::abs (frequency), rate);
    return f > rate / 2 ? rate - f : f;
}
}

TEST (StemRateRoundTrip, StemsSummedBackKeepTheTracksLevelUpTo20kHzWithoutImages)
{
    const std::vector<Tone> band { { 100.0, 0.1 }, { 1000.0, 0.7 }, { 5000.0, 1.3 }, { 10000.0, 2.1 },
                                   { 15000.0, 0.4 }, { 18000.0, 2.9 }, { 19000.0, 1.7 }, { 20000.0, 0.9 } };

    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        const auto back = stemsSummedBack (tones (band, rate, (int) (seconds * rate)), rate);

        for (const auto& tone : band)
        {
            EXPECT_NEAR (decibels (amplitudeAt (back, rate, tone.frequency)), 0.0, 0.5) << tone.frequency << " Hz";

            // The way up to the track's rate images the model's band about its 44.1 kHz.
            const auto image = folded (modelRate - tone.frequency, rate);
            EXPECT_LT (decibels (amplitudeAt (back, rate, image)), -80.0) << "image of " << tone.frequency << " Hz at " << image << " Hz";
        }
    }
}

TEST (StemRateRoundTrip, WhatLiesAboveTheModelsBandIsNotFoldedIntoTheStems)
{
    struct Row { double rate; double frequency; };
    const Row rows[] = { { 48000.0, 22500.0 }, { 48000.0, 23500.0 }, { 96000.0, 23000.0 }, { 96000.0, 30000.0 }, { 96000.0, 40000.0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.frequency) + " Hz at " + juce::String (row.rate) + " Hz");
        const auto back = stemsSummedBack (tones ({ { row.frequency, 0.5 } }, row.rate, (int) (seconds * row.rate)), row.rate);

        // Sampled at 44.1 kHz without a filter, the tone would come back at its alias.
        const auto alias = folded (row.frequency, modelRate);
        EXPECT_LT (decibels (amplitudeAt (back, row.rate, alias)), -80.0) << "alias at " << alias << " Hz";
        EXPECT_LT (decibels (amplitudeAt (back, row.rate, row.frequency)), -80.0) << "the tone itself";
    }
}
