#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The desktop's clipboard, through the framework. Without a display there is no clipboard: copying
// reports failure instead of reaching the windowing system. Message thread.
namespace DesktopClipboard
{
    // Whether a display, and so a clipboard, is there.
    bool isAvailable();

    // Puts plain text on the clipboard; false when there is no clipboard.
    bool copyText (const juce::String& text);

    // The clipboard's text; empty when there is none or no clipboard.
    juce::String getText();
}
