/*
 * Converts between frequencies, levels and pixels, and draws the parts the graphs have in common.
 * Levels are held by grid index, and paintCurve turns them into heights through the caller's yOf.
 * No state is kept: both axes are worked out from the component's current size through innerSize,
 * so drawing and pointer lookups use the same 1-pixel inset.
 */
#include "ResponseGraphs.h"

#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
    const juce::Colour frameFill { 0xff14110e };
    const juce::Colour zeroLine { 0x1fffffff };
}

double ResponseGraphs::gridFrequency (int j) noexcept
{
    // The divisor is gridPoints - 1 so that both ends are hit: j = 0 gives 20 Hz, j = 64 about 650
    // Hz and j = 127 gives 20 kHz.
    return 20.0 * std::pow (1000.0, (double) j / (double) (gridPoints - 1));
}

double ResponseGraphs::usableSampleRate (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? sampleRate : defaultSampleRate;
}

float ResponseGraphs::levelDb (double magnitude, float floorDb) noexcept
{
    // Written as a negated test so that NaN also takes the floor and never reaches log10.
    if (! (magnitude > 0.0))
        return floorDb;

    return juce::jmax ((float) (20.0 * std::log10 (magnitude)), floorDb);
}

juce::Point<float> ResponseGraphs::innerSize (const juce::Component& graph) noexcept
{
    return { (float) juce::jmax (graph.getWidth() - 2, 0), (float) juce::jmax (graph.getHeight() - 2, 0) };
}

float ResponseGraphs::xOfFrequency (const juce::Component& graph, float hz) noexcept
{
    // 2000 Hz gives 2/3, so on a graph 202 pixels wide x is 1 + 200 * 2/3, about 134.3.
    const auto fraction = std::log (hz / 20.0f) / std::log (1000.0f);
    return 1.0f + innerSize (graph).x * juce::jlimit (0.0f, 1.0f, fraction);
}

float ResponseGraphs::frequencyAtX (const juce::Component& graph, float x) noexcept
{
    // The divisor is held to at least 1, so a graph with no inner width does not divide by zero.
    const auto fraction = juce::jlimit (0.0, 1.0, ((double) x - 1.0) / juce::jmax ((double) innerSize (graph).x, 1.0));
    return (float) (20.0 * std::pow (1000.0, fraction));
}

float ResponseGraphs::yOfLevel (const juce::Component& graph, float db, float topDb, float floorDb) noexcept
{
    const auto height = innerSize (graph).y;

    if (db < floorDb)
        return 1.0f + height;

    // With 100 pixels of inner height and a range of +20 to -20 dB, 0 dB lands at y = 51. topDb
    // must differ from floorDb.
    return 1.0f + height * (1.0f - (juce::jmin (db, topDb) - floorDb) / (topDb - floorDb));
}

void ResponseGraphs::paintFrame (juce::Graphics& g, const juce::Component& graph)
{
    const auto size = innerSize (graph);
    const juce::Rectangle<float> frame (1.0f, 1.0f, size.x, size.y);
    g.setColour (frameFill);
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (UiPalette::knobOutline);
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);
}

void ResponseGraphs::paintCurve (juce::Graphics& g, const juce::Component& graph, const Levels& levels,
                                 const std::function<float (float)>& yOf)
{
    const auto size = innerSize (graph);
    juce::Path curve;

    for (int j = 0; j < gridPoints; ++j)
    {
        // Equal steps in x match the grid because its frequencies are already spaced
        // logarithmically.
        const juce::Point<float> point (1.0f + (float) j * size.x / (float) (gridPoints - 1), yOf (levels[(size_t) j]));

        if (j == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    // The fill closes a copy, so the stroke below follows only the open curve and not the graph's
    // sides and bottom.
    auto fill = curve;
    fill.lineTo (size.x + 1.0f, size.y + 1.0f);
    fill.lineTo (1.0f, size.y + 1.0f);
    fill.closeSubPath();
    g.setColour (UiPalette::cream.withAlpha ((juce::uint8) 0x26));
    g.fillPath (fill);

    g.setColour (UiPalette::cream);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void ResponseGraphs::paintZeroLine (juce::Graphics& g, const juce::Component& graph, float y)
{
    const auto size = innerSize (graph);

    if (size.x > 0.0f)
    {
        g.setColour (zeroLine);
        g.fillRect (juce::Rectangle<float> (1.0f, std::floor (y), size.x, 1.0f));
    }
}

void ResponseGraphs::paintGuide (juce::Graphics& g, const juce::Component& graph, float x)
{
    g.setColour (UiPalette::gold.withAlpha ((juce::uint8) 0x59));
    g.fillRect (juce::Rectangle<float> (x - 0.75f, 1.0f, 1.5f, innerSize (graph).y));
}

void ResponseGraphs::paintHandle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.setColour (UiPalette::gold);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}
