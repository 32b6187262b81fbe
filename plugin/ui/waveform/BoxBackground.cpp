/*
 * Draws a list of shaded rectangles straight into the caller's graphics context and keeps nothing
 * between calls. The parts are laid down in list order, so a later one blends over an earlier one.
 * A gap band is one flat translucent fill, while the other looks go through the gradient box.
 */
#include "BoxBackground.h"

void BoxBackground::paint (juce::Graphics& g, const std::vector<Part>& parts)
{
    for (const auto& part : parts)
        paintPart (g, part);
}

void BoxBackground::paintPart (juce::Graphics& g, const Part& part)
{
    if (part.look != Look::gapBand)
    {
        paintBox (g, part.area, part.look == Look::lit);
        return;
    }

    g.setColour (juce::Colour (0x30fa3e2du));
    g.fillRect (part.area);
}

// Four gradients from the edges inwards, brighter for a hovered or playing box.
void BoxBackground::paintBox (juce::Graphics& g, juce::Rectangle<float> area, bool lit)
{
    if (area.getWidth() <= 0.0f)
        return;

    const juce::Colour edge (lit ? 0x8cfa3e2du : 0x4dfa3e2du), middle (lit ? 0x1ffa3e2du : 0x0dfa3e2du),
                       far (lit ? 0x0afa3e2du : 0x00fa3e2du);
    // The radius is at most 3 and shrinks to 40% of the shorter side: a box 5 wide and 100 high
    // gets min (2, 3) = 2.
    const auto corner = std::min (area.getWidth() * 0.4f, std::min (area.getHeight() * 0.4f, 3.0f));
    const std::pair<juce::Point<float>, juce::Point<float>> directions[] = {
        { area.getTopLeft(), area.getBottomLeft() }, { area.getBottomLeft(), area.getTopLeft() },
        { area.getTopLeft(), area.getTopRight() },   { area.getTopRight(), area.getTopLeft() },
    };

    for (const auto& [from, to] : directions)
    {
        juce::ColourGradient gradient (edge, from, far, to, false);
        gradient.addColour (0.35, middle);
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, corner);
    }
}
