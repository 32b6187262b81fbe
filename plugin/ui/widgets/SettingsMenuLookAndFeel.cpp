/*
 * Recolours JUCE's popup menus through five colour ids set once in the constructor; drawing code
 * looks them up by id at paint time.
 */
#include "ui/widgets/SettingsMenuLookAndFeel.h"

SettingsMenuLookAndFeel::SettingsMenuLookAndFeel()
{
    // The string is hex in ARGB order, so the leading FF makes the background opaque.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour::fromString ("FF292A2D"));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff555555));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour::fromString ("FF4B4C4F"));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
}

SettingsMenuLookAndFeel::~SettingsMenuLookAndFeel() = default;

SettingsMenuLookAndFeel& SettingsMenuLookAndFeel::getShared()
{
    static SettingsMenuLookAndFeel shared;
    return shared;
}
