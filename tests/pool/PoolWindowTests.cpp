#include "support/GeneratedDrumLoops.h"
#include "support/ReviewSheet.h"
#include "support/StandaloneEditorWindowTest.h"

#include "ui/pool/ChopPoolStrip.h"

#include <gtest/gtest.h>

namespace
{
// The standalone application's editor in a real window over a processor whose blocks the test runs
// between message pumps: chops saved through the editing commands show as tiles on the track
// page, and clicks on the tiles, delivered through the window, play them.
using PoolWindowTest = StandaloneEditorWindowTest;

TEST_F (PoolWindowTest, ThreeSavedChopsShowAsTilesAndEachClickPlaysItsChop)
{
    ASSERT_NE (screen, nullptr);
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());

    // Three chops, each from one hit to the next, saved as the waveform's save click does.
    auto& commands = editor->getCommands();
    const auto positions = commands.getActiveChopPositions();
    ASSERT_GE (positions.size(), 4u);

    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ (commands.pool.saveChopToPool ((float) positions[i] / 100.0f, (float) positions[i + 1] / 100.0f), (int) i);

    auto& strip = screen->getPoolStrip (0);
    ASSERT_TRUE (runUntil ([&] { settle (5); return strip.getNumTiles() == 3 && strip.isShowing(); })) << "the tiles come with the strip's next refresh";
    ASSERT_NE (strip.getSaveTile(), nullptr);

    ReviewSheet sheet ("pool-window");
    sheet.add ("track A with three saved chops", *screen);
    sheet.write();

    for (int i = 0; i < 3; ++i)
    {
        for (int b = 0; b < 200 && runBlock() > 1.0e-4f; ++b) {}

        auto* tile = strip.getTile (i);
        ASSERT_NE (tile, nullptr) << i;
        EXPECT_EQ (tile->getComponentID(), "chopPoolTile0_" + juce::String (i));

        const auto triggers = processor->voiceDisplay.triggerCounter.load();
        click (*tile, tile->geometry().playArea.getCentre());

        float loudest = 0.0f;

        for (int b = 0; b < 8; ++b)
            loudest = std::max (loudest, runBlock());

        EXPECT_EQ (processor->voiceDisplay.triggerCounter.load(), triggers + 1) << i;
        const auto& record = processor->voiceDisplay.lastTriggered[0];
        EXPECT_EQ (record.track.load(), 0) << i;
        EXPECT_TRUE (record.isSaved.load()) << i;
        EXPECT_EQ (record.savedIndex.load(), i) << i;
        EXPECT_GT (loudest, 0.01f) << i << ": the click is heard";
        EXPECT_EQ (strip.getHeldChop(), i) << i;
    }
}
}
