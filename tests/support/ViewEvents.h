#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse and key events made up for a view, delivered by calling its handlers directly: no display
// and no real pointer. Positions are in the target's own coordinates.
namespace ViewEvents
{
    inline const juce::ModifierKeys leftButton  { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
    inline const juce::ModifierKeys noButtons   {};

    // A pointer event at position; downAt is where the press began (position when omitted), and
    // the event counts as dragged once the two differ.
    juce::MouseEvent mouse (juce::Component& target, juce::Point<float> position,
                            juce::ModifierKeys mods = leftButton, int clicks = 1);
    juce::MouseEvent mouse (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                            juce::ModifierKeys mods = leftButton, int clicks = 1);

    // Press and release at position. Stops after the press when the press deleted the target.
    void click (juce::Component& target, juce::Point<float> position,
                juce::ModifierKeys mods = leftButton, int clicks = 1);

    // Press at from, drag to to in steps, release at to (stops when the target is deleted).
    void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to,
               juce::ModifierKeys mods = leftButton, int steps = 4);

    // The pointer entering or leaving the target at position, no button held.
    void enter (juce::Component& target, juce::Point<float> position = {});
    void exit (juce::Component& target, juce::Point<float> position = {});

    // A key press (text is the character the key types, when any).
    juce::KeyPress key (int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0);

    // A key press that types the character c.
    juce::KeyPress typed (juce::juce_wchar c);

    // Offers the key to the target's key handler; returns whether it was used.
    bool press (juce::Component& target, const juce::KeyPress& keyPress);
}
