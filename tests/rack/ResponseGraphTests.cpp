/*
 * Checks the filter display in two halves. The curve's levels are computed from plain inputs and
 * compared, point by point, with biquads built here from the framework's own designs; the display
 * itself is then fed a chain of inputs while a spy counts repaints. The levels lie on a
 * logarithmic grid of 128 points from 20 Hz to 20 kHz, in dB and with a floor at -24.
 */
#include "RackPagesTest.h"

#include "support/RepaintSpy.h"
#include "support/ViewImages.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The filter's response display: its curve against the framework's biquad magnitudes, the cutoff
// limit, repainting only for changed inputs, and where it shows.

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// The result is a plain gain factor, so the callers turn it into dB themselves.
double magnitudeAt (const Coefficients::Ptr& section, double frequency, double rate)
{
    return section->getMagnitudeForFrequency (frequency, rate);
}

// The inverse of the logarithmic grid: 20 Hz gives 0 and 20 kHz gives 127. For 500 Hz it is 127 *
// ln 25 / ln 1000 = 59.2, so 59. A frequency outside that range would give an index outside the
// array.
int gridIndexNear (double frequency)
{
    return juce::roundToInt (127.0 * std::log (frequency / 20.0) / std::log (1000.0));
}
}

TEST_F (RackPagesTest, TheFilterCurveIsTheBiquadsMagnitudeOnTheGrid)
{
    struct Row
    {
        const char* name; int mode; float cutoff, q; double rate;
        Coefficients::Ptr section;   // the same filter, built here
    };

    // The last three rows hold the special cases: an unknown mode, a cutoff held at 0.49 * 32000 =
    // 15680, and a rate of 0.
    const Row rows[] = {
        { "low pass", 0, 1000.0f, 0.707f, 48000.0, Coefficients::makeLowPass (48000.0, 1000.0f, 0.707f) },
        { "resonant high pass", 1, 500.0f, 4.0f, 44100.0, Coefficients::makeHighPass (44100.0, 500.0f, 4.0f) },
        { "band pass", 2, 2000.0f, 2.0f, 44100.0, Coefficients::makeBandPass (44100.0, 2000.0f, 2.0f) },
        { "any other mode is a low pass", 7, 300.0f, 0.707f, 44100.0, Coefficients::makeLowPass (44100.0, 300.0f, 0.707f) },
        { "a cutoff past 0.49 of the rate", 0, 20000.0f, 0.707f, 32000.0, Coefficients::makeLowPass (32000.0, 15680.0f, 0.707f) },
        { "no rate yet reads 44100", 0, 1000.0f, 0.707f, 0.0, Coefficients::makeLowPass (44100.0, 1000.0f, 0.707f) },
    };

    for (const auto& row : rows)
    {
        const auto levels = FilterCurveDisplay::levels ({ row.mode, row.cutoff, row.q, row.rate });
        const auto rate = row.rate > 0.0 ? row.rate : 44100.0;

        for (int j : { 0, 20, 50, 64, 90, 110, 127 })
        {
            // The reference gets the same floor as the curve: a gain of 0.01 is -40 dB and counts
            // as -24.
            const auto expected = juce::jmax (20.0 * std::log10 (magnitudeAt (row.section, ResponseGraphs::gridFrequency (j), rate)), -24.0);
            EXPECT_NEAR (levels[(size_t) j], expected, 1e-3) << row.name << " at " << ResponseGraphs::gridFrequency (j) << " Hz";
        }
    }

    // What a producer reads off the curve: -3 dB at a plain low pass's cutoff, a peak near a
    // resonant high pass's, the band pass at 0 dB in its middle, the floor far below a low pass.
    const auto lowPass = FilterCurveDisplay::levels ({ 0, 1000.0f, 0.707f, 48000.0 });
    // Asked of the reference at exactly 1000 Hz, since that frequency falls between grid points 71
    // and 72.
    EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (Coefficients::makeLowPass (48000.0, 1000.0f, 0.707f), 1000.0, 48000.0)), -3.0, 0.05);
    EXPECT_FLOAT_EQ (lowPass[127], -24.0f);
    EXPECT_NEAR (lowPass[0], 0.0f, 0.01f);
    const auto resonant = FilterCurveDisplay::levels ({ 1, 500.0f, 4.0f, 44100.0 });
    // A Q of 4 lifts the cutoff by about 20 * log10 (4) = 12 dB.
    EXPECT_GT (resonant[(size_t) gridIndexNear (500.0)], 10.0f);
    const auto bandPass = FilterCurveDisplay::levels ({ 2, 2000.0f, 2.0f, 44100.0 });
    EXPECT_NEAR (bandPass[(size_t) gridIndexNear (2000.0)], 0.0f, 0.2f);
}

TEST_F (RackPagesTest, TheFilterCurveShowsOnTheFilterPageAndRepaintsOnlyForChanges)
{
    show (Model::effectFilter);
    auto& curve = section.getFilterCurve();
    EXPECT_TRUE (curve.isVisible());
    EXPECT_EQ (curve.getBounds(), juce::Rectangle<int> (1032 - 396, 76, 380, 150));

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const auto held = FilterCurveDisplay::Inputs { 0, 3000.0f, 2.91f, 0.0 };
    // Set before the spy is attached, so the first row meets inputs that are already held.
    curve.setInputs (held);
    RepaintSpy spy (curve);

    // Each row is compared with the row before it. A NaN is unequal even to itself, so repeating
    // it repaints; -0 and 0 compare equal, so that row does not.
    struct Row { const char* name; FilterCurveDisplay::Inputs inputs; bool repaints; };
    const Row rows[] = {
        { "the same", held, false },
        { "another mode", { 1, 3000.0f, 2.91f, 0.0 }, true },
        { "a NaN cutoff", { 1, nan, 2.91f, 0.0 }, true },
        { "the NaN again", { 1, nan, 2.91f, 0.0 }, true },
        { "a rate", { 1, 3000.0f, 2.91f, 48000.0 }, true },
        { "back to no rate", { 1, 3000.0f, 2.91f, 0.0 }, true },
        { "-0 equals 0", { 1, 3000.0f, 2.91f, -0.0 }, false },
    };

    for (const auto& row : rows)
    {
        spy.reset();
        curve.setInputs (row.inputs);
        // Only whether a repaint came is checked, not how many.
        EXPECT_EQ (spy.count() > 0, row.repaints) << row.name;
    }

    show (Model::effectDelay);
    EXPECT_FALSE (curve.isVisible());
}
