/*
 * Paints a stepper button from its size alone: the triangle is computed afresh from direction,
 * width and height at each paint, so a resize needs no extra work. Painting is also the moment
 * when hover is noticed, by passing on the highlight flag together with the one remembered in
 * lastHovered.
 */
#include "ChopEditArrowButton.h"

#include "ChopEditGlyph.h"

#include "ui/widgets/HighlightChange.h"

ChopEditArrowButton::ChopEditArrowButton (bool up, juce::Colour bodyColour)
    : juce::Button (up ? "up" : "down"), pointsUp (up), colour (bodyColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

std::array<juce::Point<float>, 3> ChopEditArrowButton::triangle (bool up, int width, int height) noexcept
{
    // Both sizes follow the width, so the arrows of a row match whatever the height.
    const auto w = (float) std::max (width - 2, 0), h = (float) std::max (height - 2, 0);
    const auto cx = 1.0f + w / 2.0f, cy = 1.0f + h / 2.0f;
    // A 14-pixel-wide button has w = 12, so a = 3.72 and b is about 2.29: a triangle 7.44 wide and
    // 4.58 high.
    const auto a = 0.31f * w, b = 0.615385f * a;

    if (up)
        return { { { cx, cy - b }, { cx + a, cy + b }, { cx - a, cy + b } } };

    return { { { cx - a, cy - b }, { cx + a, cy - b }, { cx, cy + b } } };
}

void ChopEditArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    reportHighlightChange (highlighted, lastHovered, onHoverChange);

    // The cast picks the 0 to 255 overload of withAlpha; 0x26 is 38, about 15 % opaque.
    g.setColour (highlighted ? colour : colour.withAlpha ((juce::uint8) 0x26));
    g.fillRoundedRectangle (chopEditButtonBody (*this), 2.0f);

    const auto corners = triangle (pointsUp, getWidth(), getHeight());
    juce::Path arrow;
    arrow.addTriangle (corners[0], corners[1], corners[2]);
    g.setColour (highlighted ? juce::Colour (0xffffffff) : juce::Colour (0xd9ffffff));
    g.fillPath (arrow);
}
