#include "DesktopWindowTest.h"

#include "JuceTestEnvironment.h"

#include <dlfcn.h>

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
}

void DesktopWindowTest::SetUp()
{
    keepWindowSystemLibrariesLoaded();
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
        << "no display: this suite runs through tests/support/with-display.sh (ctest does so)";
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
    view.setVisible (true);
    view.toFront (true);
    windows.add (&view);

    const auto shown = pumpMessagesUntil ([&]
    {
        auto* peer = view.getPeer();
        return view.isShowing() && peer != nullptr && peer->isFocused();
    }, 5000);

    ASSERT_TRUE (shown) << "the window did not show with the keyboard focus";
    settle();
}

void DesktopWindowTest::movePointer (juce::Component& view, juce::Point<int> position)
{
    // The real pointer goes there too: the framework asks the system where it is when it decides
    // which view the pointer is over.
    juce::Desktop::setMousePosition (view.localPointToGlobal (position));
    sendMouse (view, position, {});
    settle();
}

void DesktopWindowTest::click (juce::Component& view, juce::Point<int> position, juce::ModifierKeys buttons)
{
    movePointer (view, position);
    juce::Component::SafePointer<juce::Component> alive (&view);
    sendMouse (view, position, buttons);
    settle (20);

    if (alive != nullptr)
        sendMouse (view, position, {});

    settle();
}

void DesktopWindowTest::drag (juce::Component& view, juce::Point<int> from, juce::Point<int> to, int steps,
                              juce::ModifierKeys buttons)
{
    // The system pointer is brought to the start and left to settle: its own motion, reported late
    // on a loaded display, would otherwise arrive mid-drag with no button held and end the drag.
    movePointer (view, from);
    settle (300);
    juce::Component::SafePointer<juce::Component> alive (&view);
    sendMouse (view, from, buttons);
    settle (20);

    // The system pointer stays where the press began: moving it would report its own motion with
    // no button held, which ends the drag.
    for (int step = 1; step <= steps && alive != nullptr; ++step)
    {
        const auto at = from + (to - from) * step / steps;
        sendMouse (view, at, buttons);
        settle (10);
    }

    if (alive != nullptr)
        sendMouse (view, to, {});

    settle();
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

void DesktopWindowTest::sendMouse (juce::Component& view, juce::Point<int> position, juce::ModifierKeys mods)
{
    if (auto* peer = view.getPeer())
    {
        const auto inPeer = peer->globalToLocal (view.localPointToGlobal (position).toFloat());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }
}
