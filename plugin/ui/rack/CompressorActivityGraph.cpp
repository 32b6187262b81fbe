/*
 * Plots recent compressor activity from a history that is refreshed by a subscribed tick. poll()
 * lets the history copy new ring entries and asks for a repaint, while setInputs supplies the
 * settings that painting combines with them. The output line is not measured: it is worked out
 * from the recorded input level and gain with the current mix and makeup, so changing either
 * redraws the past as well.
 */
#include "CompressorActivityGraph.h"

#include "ResponseGraphs.h"

#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
    const juce::Colour inputFill { 0x21ffffff };
    const juce::Colour meterBackground { 0x12ffffff };

    // Converts decibels to a linear factor, so -6 dB gives about 0.5. At -100 dB or below, and for
    // a NaN, the result is 0.
    float gainOf (float db) noexcept
    {
        return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }
}

CompressorActivityGraph::CompressorActivityGraph (const CompressorMeterRings& meterRings, ViewTick& tick, const juce::Font& panelFont,
                                                  std::function<void (const juce::String&)> hint)
    : rings (meterRings), font (panelFont), showHint (std::move (hint))
{
    // The graph must accept mouse events itself, or the hover hints would not appear.
    setInterceptsMouseClicks (true, false);
    // The callback uses this object. The subscription is the last data member, so it is destroyed
    // before the history and inputs that poll() reads.
    ticks = tick.subscribe (*this, refreshHz, [this] { poll(); });
}

void CompressorActivityGraph::setInputs (const Inputs& next)
{
    if (next.track != inputs.track)
    {
        // Write indices of different tracks can be equal. Clearing resets the remembered index, so
        // the next poll reads the new track's ring even then.
        history.clear();
        inputs = next;
        repaint();
        return;
    }

    // A NaN compares unequal, so it counts as a change; -0 equals 0.
    const auto changed = next.thresholdDb != inputs.thresholdDb || next.makeupDb != inputs.makeupDb
                      || next.mix != inputs.mix || next.enabled != inputs.enabled;
    inputs = next;

    if (changed)
        repaint();
}

void CompressorActivityGraph::poll()
{
    const auto track = juce::jlimit (0, numTracks - 1, inputs.track);

    // The component's width in pixels is the number of points asked for, so a wider graph shows a
    // longer stretch of time.
    if (history.update (rings.tracks[(size_t) track], getWidth()))
        repaint();
}

void CompressorActivityGraph::mouseEnter (const juce::MouseEvent&)
{
    showHint ("Compressor activity: the gap between the input shape and the gold output line is the gain reduction");
}

void CompressorActivityGraph::mouseExit (const juce::MouseEvent&)
{
    showHint ({});
}

void CompressorActivityGraph::visibilityChanged()
{
    if (! isVisible())
        history.clear();
}

//==============================================================================
float CompressorActivityGraph::Plot::yOf (float db) const noexcept
{
    // Levels outside the scale stick to its edges. 0 dB lies at 60 / 66 of the range, about 9 % of
    // the height below the top.
    const auto fraction = juce::jlimit (0.0f, 1.0f, (db - floorDb) / (topDb - floorDb));
    return y + height * (1.0f - fraction);
}

CompressorActivityGraph::Plot CompressorActivityGraph::plotArea() const noexcept
{
    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    // The 13 px taken from the right make room for the meter. A component 200 px wide has a plot
    // from 4 to 183, and the meter starts at 188.
    return { 4.0f, 4.0f, juce::jmax (juce::jmax (w - 6.0f, 0.0f) - 13.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f) };
}

float CompressorActivityGraph::xOf (const Plot& plot, int i) const noexcept
{
    // Needs at least two points, since one would divide by zero; paint() checks this before it
    // draws either curve.
    return plot.x + (float) i * plot.width / (float) (history.getPointCount() - 1);
}

void CompressorActivityGraph::paint (juce::Graphics& g)
{
    const auto plot = plotArea();
    ResponseGraphs::paintFrame (g, *this);

    if (history.getPointCount() > 1)
    {
        paintInput (g, plot);
        paintOutput (g, plot);
    }

    paintThreshold (g, plot);
    paintMeter (g, plot);
}

void CompressorActivityGraph::paintInput (juce::Graphics& g, const Plot& plot) const
{
    juce::Path shape;
    shape.startNewSubPath (xOf (plot, 0), plot.yOf (history.inputAt (0)));

    for (int i = 1; i < history.getPointCount(); ++i)
        shape.lineTo (xOf (plot, i), plot.yOf (history.inputAt (i)));

    // Runs down to the bottom corners so that the area under the curve is filled.
    shape.lineTo (plot.x + plot.width, plot.y + plot.height);
    shape.lineTo (plot.x, plot.y + plot.height);
    shape.closeSubPath();
    g.setColour (inputFill);
    g.fillPath (shape);
}

void CompressorActivityGraph::paintOutput (juce::Graphics& g, const Plot& plot) const
{
    if (! inputs.enabled)
        return;

    const auto mix = juce::jlimit (0.0f, 1.0f, inputs.mix);
    const auto makeup = gainOf (inputs.makeupDb);
    juce::Path line;

    for (int i = 0; i < history.getPointCount(); ++i)
    {
        const auto input = history.inputAt (i);
        // Makeup applies only to the compressed share and the dry share passes unchanged. A gain
        // of -12 dB is a factor of 0.25; at half mix without makeup the sum is about 0.63, a
        // change of about -4 dB.
        const auto amount = mix * gainOf (history.gainAt (i)) * makeup + (1.0f - mix);
        // The logarithm of 0 is avoided, and the change is never lower than the floor.
        const auto change = amount > 0.0f ? juce::jmax (20.0f * std::log10 (amount), floorDb) : floorDb;
        // Input at the floor counts as silence and stays on the bottom edge, so makeup gain cannot
        // lift the line there.
        const auto y = input <= floorDb ? plot.y + plot.height : plot.yOf (input + change);

        if (i == 0)
            line.startNewSubPath (xOf (plot, i), y);
        else
            line.lineTo (xOf (plot, i), y);
    }

    g.setColour (UiPalette::cream);
    g.strokePath (line, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void CompressorActivityGraph::paintThreshold (juce::Graphics& g, const Plot& plot) const
{
    if (plot.width < 0.1f)
        return;

    const auto t = plot.yOf (inputs.thresholdDb);
    const float dashes[] = { 3.0f, 3.0f };
    // The threshold stays visible while the compressor is off, only fainter.
    g.setColour (UiPalette::gold.withAlpha ((juce::uint8) (inputs.enabled ? 0x8c : 0x40)));
    g.drawDashedLine ({ plot.x, t, plot.x + plot.width, t }, dashes, 2, 1.0f);
}

void CompressorActivityGraph::paintMeter (juce::Graphics& g, const Plot& plot) const
{
    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    g.setColour (meterBackground);
    g.fillRoundedRectangle ({ w - 10.0f, 4.0f, 8.0f, h - 6.0f }, 2.0f);

    if (! inputs.enabled)
        return;

    const auto held = history.getPeakHoldDb();
    // Both values are zero or negative, so the quotient is not: a held -6 dB over -24 fills a
    // quarter of the bar.
    const auto reach = juce::jlimit (0.0f, 1.0f, held / fullMeterDb);
    g.setColour (UiPalette::cream);

    // The bar grows down from the top and is at least 2 px high, so that a slight reduction can be
    // seen.
    if (reach > 0.0f)
        g.fillRoundedRectangle ({ w - 10.0f, 4.0f, 8.0f, juce::jmax ((h - 6.0f) * reach, 2.0f) }, 2.0f);

    g.setFont (font.withHeight (12.0f));
    g.drawText (juce::String (held, 1) + " dB",
                juce::Rectangle<float> (10.0f, 8.0f, juce::jmax (plot.width - 12.0f, 0.0f), juce::jmax (plot.height - 8.0f, 0.0f)),
                juce::Justification::bottomRight, false);
}
