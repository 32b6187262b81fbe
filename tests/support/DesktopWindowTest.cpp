#include "DesktopWindowTest.h"

#include "JuceTestEnvironment.h"
#include "platform/linux/WindowSystemQueue.h"

#include <dlfcn.h>
#include <iostream>

namespace
{
    // The framework loads the X libraries itself and unloads them at shutdown, before the leak
    // checker looks: what they still hold would then read as leaked. Kept mapped, it reads as held.
    void keepWindowSystemLibrariesLoaded()
    {
        static const bool pinned = []
        {
            for (const auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                      "libXrender.so.1", "libXrandr.so.2" })
                dlopen (name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);

            return true;
        }();

        juce::ignoreUnused (pinned);
    }

    // A loaded display maps a window and hands it the focus late, never this late: only a guard
    // against a hang.
    constexpr int windowHangGuardMs = 120000;

    // How long a mapped window waits for the keyboard focus before it asks for it again, and how
    // often it asks (together the same guard against a hang).
    constexpr int focusPatienceMs = 2000;
    constexpr int focusRequests = windowHangGuardMs / focusPatienceMs;
}

void DesktopWindowTest::SetUp()
{
    keepWindowSystemLibrariesLoaded();
    SystemPointer::ignoreErrorsAsTheApplicationDoes();
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
        << "no display: this suite runs through tests/support/with-display.sh (ctest does so)";
    ASSERT_TRUE (pointer.isAvailable()) << "the display offers no test extension (XTest) to move its pointer";
}

void DesktopWindowTest::TearDown()
{
    for (auto& window : windows)
        if (window != nullptr)
            window->removeFromDesktop();

    settle();
}

void DesktopWindowTest::showInWindow (juce::Component& view)
{
    view.setTopLeftPosition (120, 120);
    view.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    windows.add (&view);
    bringToFrontWithFocus (view);
}

void DesktopWindowTest::bringToFrontWithFocus (juce::Component& window)
{
    window.setVisible (true);
    window.toFront (true);

    const auto mapped = settleUntil ([&]
    {
        auto* peer = window.getPeer();
        return window.isShowing() && peer != nullptr && pointer.isViewable (peer->getNativeHandle());
    }, windowHangGuardMs);

    ASSERT_TRUE (mapped) << "the window was not mapped within " << windowHangGuardMs / 1000 << " s (the guard against a hang)";

    // The framework asks the server for the focus only for a window already mapped, so the request
    // made with the window's first showing can go unheard, and a window manager may keep the focus
    // from a new window for a while: as a person would click the window, it asks again.
    const auto focused = [&]
    {
        auto* peer = window.getPeer();
        return peer != nullptr && peer->isFocused();
    };

    for (int request = 1; ! settleUntil (focused, focusPatienceMs); ++request)
    {
        ASSERT_LT (request, focusRequests) << "the window did not take the keyboard focus in " << request << " requests "
                                           << focusPatienceMs / 1000 << " s apart (the guard against a hang)";
        std::cout << "the window has not taken the keyboard focus (request " << request << "); asking again" << std::endl;
        window.toFront (true);
    }

    settle();
}

void DesktopWindowTest::movePointer (juce::Component& view, juce::Point<int> position)
{
    // The view is read before the move: the events taken while waiting for it may remove the view
    // (a strip that builds its tiles anew) or even its window.
    const juce::Component::SafePointer<juce::Component> window (view.getTopLevelComponent());
    const auto global = view.localPointToGlobal (position).toFloat();
    movePointerTo (screenPixelOf (view, position));

    // The framework asks the server where the pointer is, so the wait above may end before the
    // window has the move's own event; the same move, handed to the window now, lets the views
    // under it see it at once and agrees with whatever the server reports later.
    if (auto* peer = window != nullptr ? window->getPeer() : nullptr)
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (global), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());

    settle();
}

void DesktopWindowTest::click (juce::Component& view, juce::Point<int> position, juce::ModifierKeys buttons)
{
    press (view, position, buttons);
    settle (20);
    release (buttons);
}

void DesktopWindowTest::press (juce::Component& view, juce::Point<int> position, juce::ModifierKeys buttons)
{
    movePointer (view, position);
    setButtons (buttons, true);
}

void DesktopWindowTest::release (juce::ModifierKeys buttons)
{
    setButtons (buttons, false);
    settle();
}

void DesktopWindowTest::holdKey (juce::juce_wchar character)
{
    pointer.setCharacterKey (character, true);
    awaitPointer ([character] { return juce::KeyPress::isKeyCurrentlyDown ((int) character); }, "the key held");
}

void DesktopWindowTest::letGoOfKey (juce::juce_wchar character)
{
    pointer.setCharacterKey (character, false);
    awaitPointer ([character] { return ! juce::KeyPress::isKeyCurrentlyDown ((int) character); }, "the key let go");
}

void DesktopWindowTest::strikeKey (juce::juce_wchar character)
{
    holdKey (character);
    letGoOfKey (character);
    settle();
}

void DesktopWindowTest::strikeControlKey (int keyCode)
{
    jassert (keyCode == juce::KeyPress::returnKey || keyCode == juce::KeyPress::escapeKey);
    const auto key = keyCode == juce::KeyPress::returnKey ? SystemPointer::ControlKey::returnKey : SystemPointer::ControlKey::escapeKey;
    pointer.setControlKey (key, true);
    awaitPointer ([keyCode] { return juce::KeyPress::isKeyCurrentlyDown (keyCode); }, "the key held");
    pointer.setControlKey (key, false);
    awaitPointer ([keyCode] { return ! juce::KeyPress::isKeyCurrentlyDown (keyCode); }, "the key let go");
    settle();
}

void DesktopWindowTest::drag (juce::Component& view, juce::Point<int> from, juce::Point<int> to, int steps,
                              juce::ModifierKeys buttons)
{
    pressAndMove (view, from, to, steps, buttons);
    release (buttons);
}

void DesktopWindowTest::pressAndMove (juce::Component& view, juce::Point<int> from, juce::Point<int> to, int steps,
                                      juce::ModifierKeys buttons)
{
    // Every point is found before the press: the view may go while the buttons are held.
    juce::Array<juce::Point<int>> path;

    for (int step = 0; step <= steps; ++step)
        path.add (screenPixelOf (view, from + (to - from) * step / steps));

    movePointerTo (path.getFirst());
    settle();
    setButtons (buttons, true);
    settle (20);

    for (int step = 1; step < path.size(); ++step)
    {
        movePointerTo (path[step]);
        settle (10);
    }
}

void DesktopWindowTest::moveHeldPointer (juce::Component& view, juce::Point<int> position)
{
    movePointerTo (screenPixelOf (view, position));
}

bool DesktopWindowTest::pressKey (const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* peer = focused != nullptr ? focused->getPeer() : nullptr;

    if (peer == nullptr)
        return false;

    const auto used = peer->handleKeyPress (key);
    settle();
    return used;
}

void DesktopWindowTest::settle (int milliseconds)
{
    pumpMessagesFor (milliseconds);
}

// The framework knows where its window is from the window manager's reports, which a loaded
// display delivers late (a window placed or moved just after it showed); the server says where the
// window is now, so a press meant for a view never lands beside its window.
juce::Point<int> DesktopWindowTest::screenPixelOf (juce::Component& view, juce::Point<int> position) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto known = displays.logicalToPhysical (view.localPointToGlobal (position));
    auto* peer = view.getPeer();

    if (peer == nullptr)
        return known;

    const auto origin = pointer.screenOriginOf (peer->getNativeHandle());
    const auto knownOrigin = displays.logicalToPhysical (peer->getComponent().localPointToGlobal (juce::Point<int>()));
    return origin.has_value() ? known - knownOrigin + *origin : known;
}

void DesktopWindowTest::movePointerTo (juce::Point<int> screenPixel)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    pointer.moveTo (screenPixel);
    awaitPointer ([&] { return displays.logicalToPhysical (source.getScreenPosition()).roundToInt() == screenPixel; },
                  "the pointer's move");

    // The server has the pointer there; the framework now takes the move's events (the look above
    // may have left them queued).
    takeQueuedEvents();
}

namespace
{
// Notes presses and releases as any view gets them: a press that a view answers at once (a menu
// taking the pointer, a window closing) may leave the buttons' state changed again by the next look.
struct PointerButtonEvents final : juce::MouseListener
{
    PointerButtonEvents() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~PointerButtonEvents() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }
    int presses = 0, releases = 0;
};
}

// The framework takes the buttons as held from the press the server reports until its release.
// Now and then, just after a window of the application closed (an import's progress alert, a file
// chooser), a loaded test display delivers no press to any window at all, not even late; a hand
// would click again, and so does this, after letting go. A press the window saw is never repeated.
void DesktopWindowTest::setButtons (juce::ModifierKeys buttons, bool down)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const PointerButtonEvents seen;
    const auto wasSeen = [&] { return source.isDragging() == down || (down ? seen.presses : seen.releases) > 0; };

    if (! down)
    {
        pointer.release (buttons);
        awaitPointer (wasSeen, "the release");
        return;
    }

    for (int attempt = 1; attempt < 3; ++attempt)
    {
        pointer.press (buttons);

        if (settleUntil (wasSeen, 5000))
            return;

        std::cout << "no window saw the press (attempt " << attempt << "); pressing again" << std::endl;
        pointer.release (buttons);
        settle (200);
    }

    pointer.press (buttons);
    awaitPointer (wasSeen, "the press");
}

void DesktopWindowTest::awaitPointer (const std::function<bool()>& condition, const char* what)
{
    EXPECT_TRUE (settleUntil (condition, 20000)) << "the window never saw " << what;
}

// The conditions ask the server where the pointer is, on the framework's connection, which leaves
// the events read meanwhile in the client library's queue; after each look they are handed on.
bool DesktopWindowTest::settleUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return pumpMessagesUntil ([&]
    {
        if (condition())
            return true;

        takeQueuedEvents();
        return false;
    }, timeoutMs);
}

void DesktopWindowTest::takeQueuedEvents()
{
    WindowSystemQueue::dispatchQueued();
    dispatchPendingMessages();
}
