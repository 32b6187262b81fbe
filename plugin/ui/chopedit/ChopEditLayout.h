#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the chop edit panel places its controls, for a panel of w x h pixels (divisions truncate,
// so a 400 x 238 panel puts its ADVANCE columns at 14, 108, 202 and 296).
namespace ChopEditLayout
{
    // The left edge of an offset column: four columns side by side in ADVANCE; otherwise pitch and
    // tempo centred as a pair (speed and volume, hidden then, share pitch's place).
    int columnX (int parameter, bool advance, int w) noexcept;

    struct OffsetRow
    {
        juce::Rectangle<int> knob, decrement, valueBox, increment, button;   // button: EXPLORE or RESET
    };

    OffsetRow offsetRow (int parameter, bool advance, int w) noexcept;

    // SAVE and CANCEL in place of the explored column's EXPLORE.
    juce::Rectangle<int> exploreSave (int columnLeft) noexcept;
    juce::Rectangle<int> exploreCancel (int columnLeft) noexcept;

    juce::Rectangle<int> settingsToggle (int w) noexcept;
    juce::Rectangle<int> envelopeToggle (int w) noexcept;

    // The toggles page's four tiles, left to right: reverse, loop, hold, overlap.
    juce::Rectangle<int> tile (int slot, int w, int h) noexcept;

    // The name text's room, and the name row's controls; nameWidth is the measured name.
    juce::Rectangle<int> nameText (int w) noexcept;
    juce::Rectangle<int> renameButton (int w, int nameWidth) noexcept;
    juce::Rectangle<int> nameInput (int w) noexcept;
    juce::Rectangle<int> renameConfirm (int w) noexcept;
    juce::Rectangle<int> renameCancel (int w) noexcept;

    // SIMPLE, ADVANCE, AUTOMATION.
    juce::Rectangle<int> modeButton (int mode) noexcept;

    juce::Rectangle<int> laneButton (int lane) noexcept;
    juce::Rectangle<int> fullRangeButton (int w) noexcept;
    juce::Rectangle<int> clearLaneButton (int w) noexcept;

    juce::Rectangle<int> automationGraph (int w, int h) noexcept;
    juce::Rectangle<int> envelopeGraph (int w, int h) noexcept;

    // Where the empty panel's logo is drawn.
    juce::Rectangle<float> emptyLogo (int w, int h) noexcept;
}
