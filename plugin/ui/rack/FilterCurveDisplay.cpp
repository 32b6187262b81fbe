/*
 * Draws the filter's response from inputs it holds: setInputs stores changed values and asks for a
 * repaint, and paint computes the curve anew through the static levels.
 */
#include "FilterCurveDisplay.h"

#include <juce_dsp/juce_dsp.h>

FilterCurveDisplay::FilterCurveDisplay()
{
    // Clicks pass through to whatever lies behind the graph.
    setInterceptsMouseClicks (false, false);
}

void FilterCurveDisplay::setInputs (const Inputs& next)
{
    // A NaN compares unequal, so it counts as a change; -0 equals 0.
    const auto changed = next.mode != inputs.mode || next.cutoffHz != inputs.cutoffHz
                      || next.resonance != inputs.resonance || next.sampleRate != inputs.sampleRate;

    if (! changed)
        return;

    inputs = next;
    repaint();
}

ResponseGraphs::Levels FilterCurveDisplay::levels (const Inputs& in)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto rate = ResponseGraphs::usableSampleRate (in.sampleRate);
    // The cap keeps the design below half the sample rate: at 32 kHz a 20 kHz cutoff is drawn at
    // 15680 Hz.
    const auto frequency = (float) juce::jmin (highestCutoffOfRate * rate, (double) in.cutoffHz);

    // Any mode other than 1 or 2 falls back to the low pass.
    const auto section = in.mode == 2 ? Coefficients::makeBandPass (rate, frequency, in.resonance)
                       : in.mode == 1 ? Coefficients::makeHighPass (rate, frequency, in.resonance)
                                      : Coefficients::makeLowPass (rate, frequency, in.resonance);
    ResponseGraphs::Levels result {};

    for (int j = 0; j < ResponseGraphs::gridPoints; ++j)
        result[(size_t) j] = ResponseGraphs::levelDb (section->getMagnitudeForFrequency (ResponseGraphs::gridFrequency (j), rate), floorDb);

    return result;
}

void FilterCurveDisplay::paint (juce::Graphics& g)
{
    const auto yOf = [this] (float db) { return ResponseGraphs::yOfLevel (*this, db, topDb, floorDb); };

    ResponseGraphs::paintFrame (g, *this);
    ResponseGraphs::paintCurve (g, *this, levels (inputs), yOf);
    // 0 dB lies 12 dB below the top of a 36 dB span, so a third of the way down.
    ResponseGraphs::paintZeroLine (g, *this, 0.3333333f * ResponseGraphs::innerSize (*this).y + 1.0f);
}
