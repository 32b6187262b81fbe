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

struct DesktopPointerWindowTest : DesktopWindowTest {};

TEST_F (DesktopPointerWindowTest, ADragIsOnePressAndOneReleaseWhileWindowsComeAndGoUnderThePointer)
{
    CoveredWhileDragged view;
    showInWindow (view);

    drag (view, { 40, 60 }, { 240, 60 }, 8);

    EXPECT_EQ (view.presses, 1);
    EXPECT_EQ (view.releases, 1);
    EXPECT_EQ (view.drags, 8) << "every step of the drag reached the view";
}
}
