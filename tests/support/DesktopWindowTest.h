#pragma once

#include "SystemPointer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

// For the few view tests that need a real window (a peer): keyboard focus, key presses, modal
// states, the pointer resting over a view. Such suites are declared DISPLAY in CMake, so that each
// test runs on a virtual display of its own with a window manager. The pointer is the system's own,
// moved and pressed through the X server (SystemPointer), so that everything the server reports,
// however late, agrees with the gesture; each step waits until the framework has seen it. Key
// presses go in through the window. Modal blocking, hover and focus all apply.
class DesktopWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the view on the desktop in a window of its own size and waits until it shows and has
    // the keyboard focus (bringToFrontWithFocus).
    void showInWindow (juce::Component& view);

    // Shows a window that is on the desktop, brings it to the front and waits until the server has
    // it mapped and it has the keyboard focus, asking for the focus again while a slow window
    // manager has not given it.
    void bringToFrontWithFocus (juce::Component& window);

    // Moves the system pointer over a point of the view (in its coordinates).
    void movePointer (juce::Component& view, juce::Point<int> position);

    // Moves the pointer there, presses and releases (and holds the keys among the buttons meanwhile).
    void click (juce::Component& view, juce::Point<int> position,
                juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);

    // Moves the pointer to from, presses, moves to `to` in steps with the buttons held, releases.
    // Shift, Ctrl or Alt among the buttons are held on the keyboard for the gesture.
    void drag (juce::Component& view, juce::Point<int> from, juce::Point<int> to, int steps = 8,
               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);

    // Sends a key press to the window, which gives it to the focused view.
    bool pressKey (const juce::KeyPress& key);

    // Lets the message loop deliver what is pending.
    static void settle (int milliseconds = 50);

    // Lets the message loop deliver what is pending until condition() holds (at most timeoutMs);
    // returns condition(). Between looks the windows' connection is woken, so that events a look
    // at the pointer left in the client library's queue are delivered too.
    bool settleUntil (const std::function<bool()>& condition, int timeoutMs);

    // How long a test waits for the state a click, key, drag or focus change leads to: a loaded
    // display delivers it late, never this late. Only a guard against a hang.
    static constexpr int hangGuardMs = 20000;

    // Moves the pointer there and presses the buttons, holding them until release().
    void press (juce::Component& view, juce::Point<int> position,
                juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void release (juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);

    // Holds the key that types the character on the display's keyboard until letGoOfKey; the window
    // with the keyboard focus hears it as the system delivers it.
    void holdKey (juce::juce_wchar character);
    void letGoOfKey (juce::juce_wchar character);

    // Presses and lets go of the key on the display's keyboard, as a hand types it: a character
    // (as holdKey), or Return or Escape.
    void strikeKey (juce::juce_wchar character);
    void strikeControlKey (int keyCode);

    // The first part of drag(): moves the pointer to from, presses, and moves it in steps to `to`
    // (both in the view's coordinates; `to` may lie outside it, over another program's window), the
    // buttons held until release().
    void pressAndMove (juce::Component& view, juce::Point<int> from, juce::Point<int> to, int steps = 8,
                       juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);

    // Moves the pointer, with the buttons pressAndMove() holds, over a point in the view's
    // coordinates.
    void moveHeldPointer (juce::Component& view, juce::Point<int> position);

private:
    juce::Point<int> screenPixelOf (juce::Component& view, juce::Point<int> position) const;
    void movePointerTo (juce::Point<int> screenPixel);
    void setButtons (juce::ModifierKeys buttons, bool down);
    void awaitPointer (const std::function<bool()>& condition, const char* what);
    void takeQueuedEvents();

    SystemPointer pointer;
    juce::Array<juce::Component::SafePointer<juce::Component>> windows;
};
