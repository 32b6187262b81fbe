/*
 * Draws a single line in the given font, its height set to 14, and lets mouse clicks through to
 * whatever lies beneath.
 */
#include "TempoAdjustPreviewLabel.h"

TempoAdjustPreviewLabel::TempoAdjustPreviewLabel (juce::Font labelFont)
    : font (std::move (labelFont))
{
    setInterceptsMouseClicks (false, false);
}

void TempoAdjustPreviewLabel::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    repaint();
}

void TempoAdjustPreviewLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff000000));
    g.setFont (font.withHeight (14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}
