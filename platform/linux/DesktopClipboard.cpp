/*
 * Both text calls look for a primary display first, so an empty string from getText cannot tell an
 * empty clipboard from a missing display.
 */
#include "DesktopClipboard.h"

namespace DesktopClipboard
{
bool isAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

bool copyText (const juce::String& text)
{
    if (! isAvailable())
        return false;

    juce::SystemClipboard::copyTextToClipboard (text);
    return true;
}

juce::String getText()
{
    return isAvailable() ? juce::SystemClipboard::getTextFromClipboard() : juce::String();
}
}
