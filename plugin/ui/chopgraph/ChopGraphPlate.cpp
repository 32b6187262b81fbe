/*
 * Paints a translucent rounded box with a border; the half-pixel inset keeps the one-pixel line
 * inside the bounds.
 */
#include "ChopGraphPlate.h"

#include "ui/widgets/UiPalette.h"

void paintChopGraphPlate (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto box = bounds.toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (UiPalette::controlTrack);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}
