#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"

#include "ui/header/NameLabel.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"

#include <gtest/gtest.h>

// The header on the screen: at its place under the top bar, shown on track pages only, and
// following the page's track.

TEST (HeaderOnTheScreen, ShownOnTrackPagesAndFollowingTheTrack)
{
    ScopedTemporaryHome home;
    ViewContextRig rig;
    RealtimeScreen screen (rig.context);
    screen.setBounds (PluginInterface::mainScreenBounds());
    auto& header = screen.getTrackHeader();
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (0, 79, 1484, 40));

    rig.session->getTrack (4).displayName.set ("Vox");
    rig.session->activePage = 5;
    screen.refresh();
    header.refreshTrackInfo();
    EXPECT_TRUE (header.isVisible());
    EXPECT_EQ (header.getNameLabel().getText(), "Vox");

    rig.session->activePage = 0;
    screen.refresh();
    EXPECT_FALSE (header.isVisible());
}
