#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keys of this desktop for what the design names by its macOS keys: Command is Ctrl here and
// Option is Alt. Hint texts and menus that name a key take its name from here.
namespace DesktopKeys
{
    // The modifier of shortcuts and modified clicks (Command on macOS).
    inline constexpr int primaryModifier = juce::ModifierKeys::ctrlModifier;

    // The second modifier (Option on macOS).
    inline constexpr int optionModifier = juce::ModifierKeys::altModifier;

    inline const juce::String primaryName { "Ctrl" };
    inline const juce::String optionName  { "Alt" };
    inline const juce::String shiftName   { "Shift" };

    bool isPrimaryDown (juce::ModifierKeys mods) noexcept;
    bool isOptionDown (juce::ModifierKeys mods) noexcept;

    // Whether a press asks for a context menu. Only the right button does: Ctrl with the left
    // button is the primary-modifier click on this desktop, not a secondary click.
    bool isSecondaryClick (juce::ModifierKeys mods) noexcept;

    // "Ctrl+Alt+Shift+" followed by the key, naming only the modifiers held.
    juce::String shortcutText (juce::ModifierKeys mods, const juce::String& key);
}
