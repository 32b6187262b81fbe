/*
 * Paints alert windows in colours set once in the constructor. drawAlertBox reads them back
 * through the window's findColour, so a colour set on the window itself takes precedence. The font
 * getters return copies of the public base fonts with the height forced, so an owner can replace
 * the typeface but not the size.
 */
#include "ui/widgets/JuceDialogCustomLookAndFeel.h"

#include "ui/widgets/FontOptions.h"

JuceDialogCustomLookAndFeel::JuceDialogCustomLookAndFeel()
    : titleFont (FontOptions().toFont()),
      messageFont (FontOptions().toFont())
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xff000000));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
}

JuceDialogCustomLookAndFeel::~JuceDialogCustomLookAndFeel() = default;

void JuceDialogCustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                                const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    // The box is inset by one pixel on each side; the clamp keeps a tiny window from giving a
    // negative size.
    const auto width = juce::jmax (alert.getWidth() - 2, 0);
    const auto height = juce::jmax (alert.getHeight() - 2, 0);
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) width, (float) height);

    // The stroke is centred on the box, so it also covers the one-pixel margin to the edge.
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (box, cornerSize, 2.0f);

    // The text area passed in is ignored. A window 200 pixels high gives 178 less the button
    // height here.
    const auto textHeight = height - getAlertWindowButtonHeight() - 20;
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (1, textTop, width, textHeight).toFloat());
}

juce::Font JuceDialogCustomLookAndFeel::getAlertWindowTitleFont()
{
    auto font = titleFont;
    font.setHeight (titleHeight);
    return font;
}

juce::Font JuceDialogCustomLookAndFeel::getAlertWindowMessageFont()
{
    auto font = messageFont;
    font.setHeight (messageHeight);
    return font;
}
