/*
 * Shows one readout, a marker with an optional text label, above a graph's other layers.
 * setReadout ignores an equal readout; otherwise it works out the areas of the old and new ones
 * and repaints just those. The label's bounds serve both that area and the painting, so the two
 * must go on sharing getLabelBounds.
 */
#include "ChopGraphHoverLayer.h"

#include "ui/widgets/EmbeddedTypefaces.h"

#include <cmath>

namespace
{
    constexpr float labelHeight = 15.0f;

    float markerRadius (const ChopGraphReadout& readout) noexcept
    {
        return readout.active ? 7.0f : 4.0f;
    }
}

bool ChopGraphReadout::operator== (const ChopGraphReadout& other) const noexcept
{
    return visible == other.visible && active == other.active && x == other.x && y == other.y && colour == other.colour
        && text == other.text;
}

ChopGraphHoverLayer::ChopGraphHoverLayer()
    : font (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont())
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

juce::Rectangle<float> ChopGraphHoverLayer::getLabelBounds (const ChopGraphReadout& r) const
{
    // Measured at the height paint draws with, plus 5 pixels of padding on both sides.
    const auto w = std::ceil (font.withHeight (11.0f).getStringWidthFloat (r.text)) + 10.0f;
    const auto radius = markerRadius (r);
    // An active marker at y 30 puts the label at 30 - 7 - 4 - 15 = 4. At y 20 it would be -6, so
    // the label goes below, at 31.
    auto y = r.y - radius - 4.0f - labelHeight;

    if (y < 0.0f)
        y = r.y + radius + 4.0f;

    // The inner maximum keeps the upper limit from going negative when the label is wider than the
    // layer, which then starts at 0.
    const auto x = juce::jlimit (0.0f, std::max ((float) getWidth() - w, 0.0f), r.x - w / 2.0f);
    y = juce::jlimit (0.0f, std::max ((float) getHeight() - labelHeight, 0.0f), y);
    return { x, y, w, labelHeight };
}

juce::Rectangle<int> ChopGraphHoverLayer::dirtyArea (const ChopGraphReadout& r) const
{
    // The active ring is 14 across plus its 1.5 stroke. A marker drawn larger needs a larger side
    // here, or traces of it stay behind.
    const auto side = r.active ? 15.5f : 9.5f;
    auto area = juce::Rectangle<float> (side, side).withCentre ({ r.x, r.y });

    if (r.text.isNotEmpty())
        area = area.getUnion (getLabelBounds (r));

    return area.getSmallestIntegerContainer().expanded (2);
}

void ChopGraphHoverLayer::setReadout (const ChopGraphReadout& newReadout)
{
    if (newReadout == readout)
        return;

    juce::Rectangle<int> dirty;

    // The old area must be taken before the readout is replaced, or the old marker would not be
    // erased.
    if (readout.visible)
        dirty = dirtyArea (readout);

    readout = newReadout;

    if (readout.visible)
        dirty = dirty.isEmpty() ? dirtyArea (readout) : dirty.getUnion (dirtyArea (readout));

    dirty = dirty.getIntersection (getLocalBounds());

    if (! dirty.isEmpty())
        repaint (dirty);
}

void ChopGraphHoverLayer::paint (juce::Graphics& g)
{
    if (! readout.visible)
        return;

    const auto c = readout.colour;
    const auto x = readout.x, y = readout.y;

    if (readout.active)
    {
        g.setColour (juce::Colours::white);
        g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);
        g.setColour (c);
        g.drawEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f, 1.5f);
    }
    else
    {
        g.setColour (c.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);
        g.setColour (c.withAlpha ((juce::uint8) 0xb2));
        g.drawEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f, 1.0f);
    }

    if (readout.text.isEmpty())
        return;

    const auto box = getLabelBounds (readout);
    g.setColour (juce::Colour (0xff0e0d0b));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (c.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font.withHeight (11.0f));
    g.drawText (readout.text, box, juce::Justification::centred, false);
}
