/*
 * Paints a checkbox straight from its colour members and the button's toggle state, back to front:
 * box fill, outline, inner square, label. The setters store a colour and repaint, whereas writing
 * the public members directly does not repaint.
 */
#include "ui/widgets/TavikCheckbox.h"

#include "ui/widgets/UiPalette.h"

namespace
{
const juce::Colour disabledGrey { 0xff808080 };
}

TavikCheckbox::TavikCheckbox (const juce::String& label, const juce::Font& font)
    : juce::Button (label),
      labelText (label),
      labelFont (font)
{
    // The base class flips the toggle state on a click, so no click handler is needed here.
    setClickingTogglesState (true);
}

TavikCheckbox::~TavikCheckbox() = default;

void TavikCheckbox::setTextColour (juce::Colour colour)
{
    textColour = colour;
    repaint();
}

void TavikCheckbox::setBoxColours (juce::Colour fill, juce::Colour outline)
{
    boxColour = fill;
    outlineColour = outline;
    repaint();
}

void TavikCheckbox::setCheckColour (juce::Colour colour)
{
    checkColour = colour;
    repaint();
}

void TavikCheckbox::mouseEnter (const juce::MouseEvent& event)
{
    juce::Button::mouseEnter (event);

    // Tested on each entry, so the hand follows the enabled state at that moment; leaving restores
    // the default cursor.
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TavikCheckbox::mouseExit (const juce::MouseEvent& event)
{
    juce::Button::mouseExit (event);
    setMouseCursor (juce::MouseCursor());
}

void TavikCheckbox::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto enabled = isEnabled();    // false as well when a parent is disabled
    const auto checked = getToggleState();
    // Hover shades the box fill and the inner square, but not the outline or the label.
    const auto shaded = [shouldDrawButtonAsHighlighted] (juce::Colour c)
    { return shouldDrawButtonAsHighlighted ? UiPalette::hoverShade (c) : c; };

    // Not rounded: an odd height puts the box on a half pixel.
    const auto boxY = (float) (getHeight() - boxSize) * 0.5f;
    const juce::Rectangle<float> box (0.0f, boxY, (float) boxSize, (float) boxSize);

    g.setColour (shaded (boxColour));
    g.fillRect (box);

    g.setColour (! enabled ? disabledGrey : (checked ? checkColour : outlineColour));
    g.drawRect (box, 1.5f);

    if (checked)
    {
        g.setColour (shaded (enabled ? checkColour : disabledGrey));
        // Takes the inset off each side: 16 - 2 * 4 leaves 8.
        g.fillRect (box.reduced ((float) checkInset));
    }

    g.setColour (enabled ? textColour : disabledGrey);
    g.setFont (labelFont);
    // The clamp avoids a negative width when the component is narrower than the label's start.
    g.drawText (labelText, labelX, 0, juce::jmax (0, getWidth() - labelX), getHeight(),
                juce::Justification::centredLeft, true);
}
