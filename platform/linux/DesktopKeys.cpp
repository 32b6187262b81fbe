/*
 * Tests modifier flags and builds shortcut hints from the header's key names, so tests and hints
 * follow the same constants.
 */
#include "DesktopKeys.h"

namespace DesktopKeys
{
bool isPrimaryDown (juce::ModifierKeys mods) noexcept   { return mods.testFlags (primaryModifier); }
bool isOptionDown (juce::ModifierKeys mods) noexcept    { return mods.testFlags (optionModifier); }
bool isSecondaryClick (juce::ModifierKeys mods) noexcept { return mods.isRightButtonDown(); }

juce::String shortcutText (juce::ModifierKeys mods, const juce::String& key)
{
    juce::String text;

    // Ctrl and Shift with the key "S" give "Ctrl+Shift+S"; the order is fixed.
    if (isPrimaryDown (mods))   text << primaryName << '+';
    if (isOptionDown (mods))    text << optionName << '+';
    if (mods.isShiftDown())     text << shiftName << '+';

    return text + key;
}
}
