#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"

#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/topbar/TopBarSection.h"

#include <gtest/gtest.h>

// The screen's build of the strips at its top: the background, the track header's place, then
// the top bar, in that order from the bottom, and the bar at its place.

TEST (TopBarOnTheScreen, TheBackgroundTheHeaderThenTheBarFromTheBottom)
{
    ScopedTemporaryHome home;
    ViewContextRig rig;
    RealtimeScreen screen (rig.context);
    screen.setBounds (PluginInterface::mainScreenBounds());

    const auto& children = screen.getChildren();
    ASSERT_GE (children.size(), 3);
    EXPECT_EQ (children[1]->getName(), "trackHeaderSection");
    EXPECT_EQ (children[2], &screen.getTopBar());
    EXPECT_EQ (screen.getTopBar().getBounds(), juce::Rectangle<int> (0, 0, 1484, TopBarSection::height));
    EXPECT_TRUE (screen.getTopBar().isVisible());
    EXPECT_EQ (screen.getTopBar().getSaveButton(), nullptr) << "inside a host";
}
