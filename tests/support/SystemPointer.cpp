/*
 * Sends fake motion, button and key events to the X server through XTest, and asks the server
 * where a window is and whether it shows. It all goes over one connection opened in the
 * constructor; when that fails, the display pointer stays null, gestures do nothing and queries
 * answer with nothing or false. Each gesture queues its requests and then calls XSync, which waits
 * until the server has processed them.
 */
#include "SystemPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>

namespace
{
    // Xlib's default handler ends the process; this one prints the error and returns, so the call
    // that failed simply reports its failure.
    int printAndIgnoreError (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr, "X error ignored (as the application ignores it): %s, request %d, resource 0x%lx\n",
                      text, (int) event->request_code, (unsigned long) event->resourceid);
        return 0;
    }
}

void SystemPointer::ignoreErrorsAsTheApplicationDoes()
{
    // The handler is set for the whole process, so it also serves the connections that other code
    // opens.
    XSetErrorHandler (printAndIgnoreError);
}

SystemPointer::SystemPointer()
{
    display = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    // Without XTest the connection is closed and the pointer nulled, since isAvailable and the
    // destructor go by that pointer alone.
    if (display != nullptr && ! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        display = nullptr;
    }
}

SystemPointer::~SystemPointer()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

std::optional<juce::Point<int>> SystemPointer::screenOriginOf (void* nativeWindow) const
{
    if (display == nullptr || nativeWindow == nullptr)
        return std::nullopt;

    int x = 0, y = 0;
    ::Window child = 0;
    const auto window = (::Window) reinterpret_cast<uintptr_t> (nativeWindow);

    // Translates the window's own point (0, 0) into root window coordinates, which gives its top
    // left corner on the screen.
    if (! XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
        return std::nullopt;

    return juce::Point<int> { x, y };
}

bool SystemPointer::isViewable (void* nativeWindow) const
{
    if (display == nullptr || nativeWindow == nullptr)
        return false;

    XWindowAttributes attributes {};
    const auto window = (::Window) reinterpret_cast<uintptr_t> (nativeWindow);
    // IsViewable also needs every ancestor mapped: a mapped window inside an unmapped parent gives
    // false.
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void SystemPointer::moveTo (juce::Point<int> screenPixel)
{
    if (display == nullptr)
        return;

    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is not held
    // back.
    XTestFakeMotionEvent (display, DefaultScreen (display), screenPixel.x, screenPixel.y, CurrentTime);
    XSync (display, False);
}

void SystemPointer::press (juce::ModifierKeys keys)
{
    // The modifiers go down first, so that the button press is reported with them held.
    setModifierKeys (keys, true);
    setButtons (keys, true);
}

void SystemPointer::release (juce::ModifierKeys keys)
{
    // The buttons come up while the modifiers are still held, so the release carries the same
    // modifiers as the press.
    setButtons (keys, false);
    setModifierKeys (keys, false);
}

void SystemPointer::setButtons (juce::ModifierKeys keys, bool down)
{
    if (display == nullptr)
        return;

    // X numbers the buttons from the left: with the left and right flags set, button 1 is sent,
    // then button 3.
    const std::pair<int, unsigned int> buttons[] = { { juce::ModifierKeys::leftButtonModifier, 1 },
                                                     { juce::ModifierKeys::middleButtonModifier, 2 },
                                                     { juce::ModifierKeys::rightButtonModifier, 3 } };

    for (const auto& [flag, button] : buttons)
        if (keys.testFlags (flag))
            XTestFakeButtonEvent (display, button, down ? True : False, CurrentTime);

    XSync (display, False);
}

// No Shift is added: 'A' finds the same key as 'a' on a US layout and presses it plain.
void SystemPointer::setCharacterKey (juce::juce_wchar character, bool down)
{
    if (display == nullptr)
        return;

    // Latin-1 characters are their own key symbols.
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) character), down ? True : False, CurrentTime);
    XSync (display, False);
}

void SystemPointer::setControlKey (ControlKey key, bool down)
{
    if (display == nullptr)
        return;

    const KeySym symbol = key == ControlKey::returnKey ? XK_Return : XK_Escape;
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, symbol), down ? True : False, CurrentTime);
    XSync (display, False);
}

void SystemPointer::setModifierKeys (juce::ModifierKeys keys, bool down)
{
    if (display == nullptr)
        return;

    // The left-hand key stands for each modifier both ways, so a release lifts the very key that
    // was pressed.
    const std::pair<int, KeySym> modifiers[] = { { juce::ModifierKeys::shiftModifier, XK_Shift_L },
                                                 { juce::ModifierKeys::ctrlModifier, XK_Control_L },
                                                 { juce::ModifierKeys::altModifier, XK_Alt_L } };

    for (const auto& [flag, key] : modifiers)
        if (keys.testFlags (flag))
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), down ? True : False, CurrentTime);

    XSync (display, False);
}

