#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

struct _XDisplay;

// The X server's own pointer and modifier keys, driven through its test extension (XTest) on a
// connection of this object's own, as a hand on the mouse and keyboard would drive them. What the
// server then reports to the windows (presses, motion, crossings when a window opens or closes
// under the pointer) always agrees with the gesture, however late a loaded machine delivers it.
// Positions are the screen's pixels. Each call returns once the server has carried it out; the
// windows see its events when their message loop next runs.
//
// Threads: the message thread (the test's).
class SystemPointer
{
public:
    SystemPointer();
    ~SystemPointer();

    // The framework sets a forgiving X error handler only in an application: a test program keeps
    // the client library's own, which ends the process on any error, such as a look at a window
    // that was just destroyed (the server answers BadWindow). The window tests forgive them as the
    // Standalone does, and print each.
    static void ignoreErrorsAsTheApplicationDoes();

    // Whether the display named by DISPLAY was opened and offers the test extension.
    bool isAvailable() const noexcept { return display != nullptr; }

    void moveTo (juce::Point<int> screenPixel);

    // Where the server has the window's top left corner now, in the screen's pixels; nothing when
    // it cannot say.
    std::optional<juce::Point<int>> screenOriginOf (void* nativeWindow) const;

    // Whether the server has the window mapped and viewable now.
    bool isViewable (void* nativeWindow) const;

    // Presses or releases the mouse buttons among `keys`, and before them (or after them) the
    // Shift, Ctrl and Alt keys it names.
    void press (juce::ModifierKeys keys);
    void release (juce::ModifierKeys keys);

    // Presses or releases the key that types this character without Shift on a US layout (a
    // letter, a digit); the window with the keyboard focus hears it as a key held down.
    void setCharacterKey (juce::juce_wchar character, bool down);

    // Presses or releases Return or Escape on the display's keyboard.
    enum class ControlKey { returnKey, escapeKey };
    void setControlKey (ControlKey key, bool down);

private:
    void setButtons (juce::ModifierKeys keys, bool down);
    void setModifierKeys (juce::ModifierKeys keys, bool down);

    _XDisplay* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemPointer)
};
