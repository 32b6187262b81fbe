/*
 * Pins down how the desktop build names and reads modifier keys: first the constants, then the
 * text shown for a shortcut, then the tests for held keys and clicks. The last two run tables of
 * modifier masks through the helpers.
 */
#include "platform/linux/DesktopKeys.h"
#include "support/JucePrinters.h"

#include <gtest/gtest.h>

namespace
{
using Mods = juce::ModifierKeys;

TEST (DesktopKeys, CommandIsCtrlAndOptionIsAlt)
{
    EXPECT_EQ (DesktopKeys::primaryModifier, Mods::commandModifier) << "the framework's command key is Ctrl here";
    EXPECT_EQ (DesktopKeys::primaryModifier, Mods::ctrlModifier);
    EXPECT_EQ (DesktopKeys::optionModifier, Mods::altModifier);
    EXPECT_EQ (DesktopKeys::primaryName, "Ctrl");
    EXPECT_EQ (DesktopKeys::optionName, "Alt");
}

TEST (DesktopKeys, ShortcutTextsNameTheHeldModifiersInOrder)
{
    struct Case { int mods; const char* key; const char* text; };
    // The modifiers are bits in one mask, so the text's order comes from the helper: Alt given
    // before Ctrl still reads Ctrl+Alt+C. A mouse button's bit adds no text.
    const Case cases[] = {
        { 0, "Space", "Space" },
        { Mods::ctrlModifier, "Z", "Ctrl+Z" },
        { Mods::ctrlModifier | Mods::shiftModifier, "Z", "Ctrl+Shift+Z" },
        { Mods::altModifier | Mods::ctrlModifier, "C", "Ctrl+Alt+C" },
        { Mods::shiftModifier | Mods::leftButtonModifier, "click", "Shift+click" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DesktopKeys::shortcutText (Mods (c.mods), c.key), juce::String (c.text));
}

TEST (DesktopKeys, OnlyTheRightButtonIsASecondaryClick)
{
    struct Case { int mods; bool primary, option, secondary; };
    // Ctrl with the left button counts as the primary modifier but not as a secondary click; Ctrl
    // with the right button is both.
    const Case cases[] = {
        { Mods::leftButtonModifier, false, false, false },
        { Mods::leftButtonModifier | Mods::ctrlModifier, true, false, false },
        { Mods::leftButtonModifier | Mods::altModifier, false, true, false },
        { Mods::rightButtonModifier, false, false, true },
        { Mods::rightButtonModifier | Mods::ctrlModifier, true, false, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (DesktopKeys::isPrimaryDown (Mods (c.mods)), c.primary) << c.mods;
        EXPECT_EQ (DesktopKeys::isOptionDown (Mods (c.mods)), c.option) << c.mods;
        EXPECT_EQ (DesktopKeys::isSecondaryClick (Mods (c.mods)), c.secondary) << c.mods;
    }
}
}
