/*
 * Paints a centred label on a rounded box, solid or translucent, and reports the mouse entering
 * and leaving through optional callbacks, after the base class has handled the event. The public
 * fields are read at each paint and nothing here repaints when one changes.
 */
#include "BasicControlButton.h"

BasicControlButton::BasicControlButton (const juce::String& labelText, juce::Colour boxColour)
    : HandCursorButton (labelText), text (labelText), colour (boxColour)
{
    setSize (60, 22);
}

BasicControlButton::~BasicControlButton() = default;

void BasicControlButton::mouseEnter (const juce::MouseEvent& e)
{
    HandCursorButton::mouseEnter (e);

    if (onMouseEnter != nullptr)
        onMouseEnter();
}

void BasicControlButton::mouseExit (const juce::MouseEvent& e)
{
    HandCursorButton::mouseExit (e);

    if (onMouseExit != nullptr)
        onMouseExit();
}

void BasicControlButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // The 1-pixel margin leaves room for the outer half of the outline's stroke; jmax keeps the
    // size from going negative on a tiny button.
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0), (float) juce::jmax (getHeight() - 2, 0));

    if (filled)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (box, 3.0f);
    }
    else
    {
        // The cast selects the 0 to 255 overload of withAlpha: 0x26 is about 15% opaque, 0x4c
        // about 30%.
        g.setColour (colour.withAlpha ((juce::uint8) (highlighted ? 0x4c : 0x26)));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
    }

    g.setColour (filled ? textColour : juce::Colours::white);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
