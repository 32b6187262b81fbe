#include "platform/linux/WindowSystemQueue.h"
#include "support/DesktopWindowTest.h"

#include <gtest/gtest.h>

namespace
{
// A view that counts the presses and releases it gets and, at a press, opens a small window under
// the pointer and closes it again midway through the drag: the display reports the pointer leaving and
// entering, as it does whenever a window comes and goes under the system pointer.
struct CoveredWhileDragged : juce::Component
{
    CoveredWhileDragged() { setSize (300, 120); }

    void mouseDown (const juce::MouseEvent&) override
    {
        ++presses;
        cover.setSize (60, 40);
        cover.setTopLeftPosition (juce::Desktop::getMousePosition() - juce::Point<int> (30, 20));
        cover.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        cover.setVisible (true);
    }

    void mouseDrag (const juce::MouseEvent&) override
    {
        if (++drags == 6)
            cover.removeFromDesktop();
    }

    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    juce::Component cover;
    int presses = 0, releases = 0, drags = 0;
};

// A view that counts the pointer's entries and exits.
struct Crossings : juce::Component
{
    Crossings() { setSize (200, 120); }

    void mouseEnter (const juce::MouseEvent&) override { ++enters; }
    void mouseExit (const juce::MouseEvent&) override  { ++exits; }

    int enters = 0, exits = 0;
};

struct DesktopPointerWindowTest : DesktopWindowTest {};

TEST_F (DesktopPointerWindowTest, ADragIsOnePressAndOneReleaseWhileWindowsComeAndGoUnderThePointer)
{
    CoveredWhileDragged view;
    showInWindow (view);

    drag (view, { 40, 60 }, { 240, 60 }, 8);
    settleUntil ([&] { return view.releases > 0 && view.drags >= 8; }, hangGuardMs);

    EXPECT_EQ (view.presses, 1);
    EXPECT_EQ (view.releases, 1);
    EXPECT_EQ (view.drags, 8) << "every step of the drag reached the view";
}

// The pointer leaves the window while the framework asks the server where it is: the answer's round
// trip reads the leave into the client library's queue, where the framework never looks until more
// data comes. Handing on the queue delivers it.
TEST_F (DesktopPointerWindowTest, AnEventALookAtTheServerLeftUnreadIsDeliveredFromTheQueue)
{
    Crossings view;
    showInWindow (view);
    movePointer (view, { 100, 60 });
    ASSERT_TRUE (settleUntil ([&] { return view.enters > 0; }, 5000));

    SystemPointer hand;
    ASSERT_TRUE (hand.isAvailable());
    const auto exitsBefore = view.exits;
    hand.moveTo (view.getScreenBounds().getBottomRight() + juce::Point<int> (150, 150));
    juce::Desktop::getMousePosition();   // the framework's own look at the pointer: a round trip

    EXPECT_EQ (view.exits, exitsBefore) << "the leave waits in the library's queue, as no message ran";
    WindowSystemQueue::dispatchQueued();
    EXPECT_EQ (view.exits, exitsBefore + 1);
}

// A window shown just after a click in another, which a window manager may keep the focus from (the
// click is the newer interaction), still ends up with the keyboard focus; the first window then has
// it no more.
TEST_F (DesktopPointerWindowTest, AWindowShownAfterAClickInAnotherTakesTheKeyboardFocus)
{
    Crossings first, second;
    showInWindow (first);
    click (first, { 100, 60 });
    ASSERT_TRUE (first.getPeer()->isFocused());

    showInWindow (second);

    EXPECT_TRUE (second.getPeer()->isFocused());
    EXPECT_TRUE (settleUntil ([&] { return ! first.getPeer()->isFocused(); }, hangGuardMs));
}
}
