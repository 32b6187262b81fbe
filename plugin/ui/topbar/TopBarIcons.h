#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The top bar's drawings, loaded and coloured once per bar. The six command icons are drawn in
// white and shown in a dimmed cream, with a gold copy for hover; the External Record globe also has
// a peach copy for while it is open. The arrows show dimmed white, full white on hover, and grey
// when blocked. The stop icons are used as drawn.
struct TopBarIcons
{
    struct Command
    {
        std::unique_ptr<juce::Drawable> normal, hover;
    };

    struct Arrow
    {
        std::unique_ptr<juce::Drawable> normal, hover, blocked;
    };

    explicit TopBarIcons (bool withProjectIcons);

    std::unique_ptr<juce::Drawable> logo;
    Command settings, capture, import, exportAudio, save, projects;
    std::unique_ptr<juce::Drawable> captureOpen;
    Arrow previous, next;
    std::unique_ptr<juce::Drawable> stopEnabled, stopDisabled;
};
