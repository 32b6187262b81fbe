/*
 * Fills the body first and then draws the glyph over it, in a box that glyphBox derives from the
 * same size. isOn is a plain field that the button does not watch, so whoever changes it must also
 * repaint.
 */
#include "ChopEditGlyphButton.h"

#include "ChopEditGlyph.h"

#include "ui/widgets/HighlightChange.h"

ChopEditGlyphButton::ChopEditGlyphButton (int glyphNumber, juce::Colour offFillColour, juce::Colour onFillColour,
                                          juce::Colour offInkColour, juce::Colour onInkColour)
    : juce::Button ("glyph"), glyph (glyphNumber),
      offFill (offFillColour), onFill (onFillColour), offInk (offInkColour), onInk (onInkColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> ChopEditGlyphButton::glyphBox (int glyphNumber, int width, int height) noexcept
{
    const auto w = (float) std::max (width - 2, 0), h = (float) std::max (height - 2, 0);
    // The tall glyphs get more of the height.
    const auto tall = glyphNumber == holdGlyph || glyphNumber == reverseGlyph || glyphNumber == settingsGlyph;
    // A 40 x 22 button has a 38 x 20 body: the glyph gets a width of 19 and a height of 13.6 when
    // tall, otherwise 8.8.
    const auto ix = 0.25f * w, iy = (tall ? 0.16f : 0.28f) * h;
    return { 1.0f + ix, 1.0f + iy, std::max (w - 2.0f * ix, 0.0f), std::max (h - 2.0f * iy, 0.0f) };
}

void ChopEditGlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    reportHighlightChange (highlighted, lastHovered, onHoverChange);

    // The on state wins over hover, so a button that is on does not brighten.
    g.setColour (isOn ? onFill : (highlighted ? offFill.brighter (0.08f) : offFill));
    g.fillRoundedRectangle (chopEditButtonBody (*this), 3.0f);
    paintChopEditGlyph (glyph, g, isOn ? onInk : offInk, glyphBox (glyph, getWidth(), getHeight()));
}
