/*
 * Draws a rounded, bordered placeholder panel that lets mouse clicks through.
 */
#include "ChopGraphArea.h"

#include "ui/widgets/UiPalette.h"

ChopGraphArea::ChopGraphArea (const juce::String& componentId)
{
    setComponentID (componentId);
    setInterceptsMouseClicks (false, false);
}

void ChopGraphArea::paint (juce::Graphics& g)
{
    // The half-pixel inset centres the 1 px border on whole pixels.
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (UiPalette::controlTrack);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}
