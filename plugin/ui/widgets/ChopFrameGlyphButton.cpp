/*
 * Strokes a square outline as tall as the glyph area, with dashed horizontal sides and solid
 * vertical ones, in the colour the base class sets on the context before it calls paintGlyph.
 */
#include "ChopFrameGlyphButton.h"

namespace
{
    constexpr float dashPattern[] = { 1.6f, 1.2f };   // drawn, left out
    constexpr float lineThickness = 1.0f;
}

juce::Rectangle<float> ChopFrameGlyphButton::frameSquare (juce::Rectangle<float> area) noexcept
{
    const auto side = area.getHeight();
    // An area 10 wide and 6 high at x 0 gives a square from x 2 to 8.
    return { area.getCentreX() - side / 2.0f, area.getY(), side, side };
}

void ChopFrameGlyphButton::paintGlyph (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto square = frameSquare (area);
    const auto left = square.getX(), right = square.getRight(), top = square.getY(), bottom = square.getBottom();

    g.drawDashedLine ({ left, top, right, top }, dashPattern, 2, lineThickness);
    g.drawDashedLine ({ left, bottom, right, bottom }, dashPattern, 2, lineThickness);
    g.drawLine (left, top, left, bottom, lineThickness);
    g.drawLine (right, top, right, bottom, lineThickness);
}
