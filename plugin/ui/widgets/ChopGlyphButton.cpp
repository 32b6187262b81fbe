/*
 * Paints a rounded box and hands its inner area to the subclass's paintGlyph with the glyph colour
 * already set on the context. Hover changes are reported first, from inside the paint, and the
 * handler may call the colour setters; these ask for another repaint, and their equality test
 * keeps that from going on once the colours stay the same.
 */
#include "ChopGlyphButton.h"

#include "ui/widgets/HighlightChange.h"

ChopGlyphButton::ChopGlyphButton (const juce::String& name, juce::Colour background, juce::Colour glyph)
    : HandCursorButton (name), backgroundColour (background), glyphColour (glyph)
{
}

void ChopGlyphButton::setBackgroundColour (juce::Colour colour)
{
    if (colour == backgroundColour)
        return;

    backgroundColour = colour;
    repaint();
}

void ChopGlyphButton::setGlyphColour (juce::Colour colour)
{
    if (colour == glyphColour)
        return;

    glyphColour = colour;
    repaint();
}

juce::Rectangle<float> ChopGlyphButton::glyphArea (int width, int height) noexcept
{
    const auto w = (float) juce::jmax (width - 2, 0);
    const auto h = (float) juce::jmax (height - 2, 0);
    // For a 22 x 22 button w and h are 20, so the glyph gets 14.4 x 9.6 starting at (3.8, 6.2).
    return { 1.0f + 0.14f * w, 1.0f + 0.26f * h, juce::jmax (w - 0.28f * w, 0.0f), juce::jmax (h - 0.52f * h, 0.0f) };
}

void ChopGlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // The hover handler may change the colours; the box below already shows them.
    reportHighlightChange (highlighted, lastHighlighted, onHoverChanged);

    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 3.0f);

    g.setColour (glyphColour);
    paintGlyph (g, glyphArea (getWidth(), getHeight()));
}
