#include "support/ScopedTestEnvironment.h"
#include "support/ReviewSheet.h"
#include "support/ViewContextRig.h"
#include "support/ViewEvents.h"

#include "ui/trackpage/TrackPage.h"
#include "ui/trackpage/TrackPageLinks.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"

#include <gtest/gtest.h>

#include <cmath>

// The main screen's nine pool strips over a stand-in for the engine: where they sit, which shows,
// and what the screen does with a picked tile, a hovered tile and the save tile.
namespace
{
class ScreenPoolTest : public ::testing::Test
{
protected:
    ScreenPoolTest()
    {
        screen->setBounds (PluginInterface::mainScreenBounds());
        screen->setVisible (true);
        setPool (1, 3);
        setPool (2, 2);
        showPage (2);
    }

    void setPool (int trackIndex, int count)
    {
        Model::SavedChops pool;
        pool.count = count;

        for (int i = 0; i < count; ++i)
        {
            pool.chops[(size_t) i].startPercent = i * 10.0 - (i == 0 ? 5.0 : 0.0);
            pool.chops[(size_t) i].endPercent = i * 10.0 + 8.0;
        }

        rig.session->getTrack (trackIndex).savedChops.store (pool);
    }

    void showPage (int page)
    {
        rig.session->activePage = page;
        rig.tick.tick();
        rig.tick.tick();
    }

    ScopedTemporaryHome home;
    ViewContextRig rig;
    std::unique_ptr<RealtimeScreen> screen = std::make_unique<RealtimeScreen> (rig.context);
    ScreenState& state = rig.screen;
};
}

TEST_F (ScreenPoolTest, NineStripsUnderTheWaveformOnlyTheShownTracksVisible)
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& strip = screen->getPoolStrip (t);
        EXPECT_EQ (strip.getName(), "poolStrip" + juce::String (t));
        EXPECT_EQ (strip.getTrack(), t);
        EXPECT_EQ (strip.getParentComponent(), &screen->getTrackPage (t));
        EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (20, 336, 1444, 113));
        EXPECT_EQ (ViewTick::isShown (strip), t == 1) << t;
    }

    EXPECT_EQ (screen->getPoolStrip (1).getNumTiles(), 3);
    ASSERT_NE (screen->getPoolStrip (1).getSaveTile(), nullptr);

    showPage (0);

    for (int t = 0; t < numTracks; ++t)
        EXPECT_FALSE (ViewTick::isShown (screen->getPoolStrip (t))) << "the performance page has its own strips";
}

// The save tile arms the mode on a track page with room in its pool, dims that page's tiles and
// says so; a second click, a page change or a full pool turn it off.
TEST_F (ScreenPoolTest, TheSaveTileTogglesThePoolSaveMode)
{
    auto& strip = screen->getPoolStrip (1);
    strip.setHeldChop (2);
    screen->getPoolStrip (2).setHeldChop (1);
    strip.setHoveredChop (0);

    ViewEvents::click (*strip.getSaveTile(), { 40.0f, 50.0f });
    EXPECT_TRUE (state.poolSaveMode);
    EXPECT_EQ (rig.hint.get(), TrackPageLinks::poolSaveHint);
    EXPECT_TRUE (strip.getSaveTile()->isSaveArmed);
    EXPECT_TRUE (strip.getTile (0)->isDisabled);
    EXPECT_FALSE (strip.getTile (0)->isHoveredExternally) << "arming lets go of the hovered chop";
    EXPECT_EQ (strip.getHeldChop(), -1) << "and of every held chop";
    EXPECT_EQ (screen->getPoolStrip (2).getHeldChop(), -1);

    ViewEvents::click (*strip.getSaveTile(), { 40.0f, 50.0f });
    EXPECT_FALSE (state.poolSaveMode);
    EXPECT_TRUE (rig.hint.get().isEmpty());
    EXPECT_FALSE (strip.getTile (0)->isDisabled);

    struct Row { const char* name; std::function<void()> change; };
    const Row rows[] = {
        { "a page change", [this] { showPage (3); } },
        { "a full pool", [this] { setPool (1, 20); rig.tick.tick(); rig.tick.tick(); } },
    };

    for (const auto& row : rows)
    {
        showPage (2);
        setPool (1, 3);
        rig.tick.tick();
        rig.tick.tick();
        strip.onSaveTileClicked (1);
        ASSERT_TRUE (state.poolSaveMode) << row.name;
        row.change();
        EXPECT_FALSE (state.poolSaveMode) << row.name;
        EXPECT_TRUE (rig.hint.get().isEmpty()) << row.name;
        EXPECT_FALSE (screen->getPoolStrip (1).getSaveTile() != nullptr && screen->getPoolStrip (1).getSaveTile()->isSaveArmed) << row.name;
    }

    // Turning the mode off leaves a hint another part wrote meanwhile.
    showPage (2);
    setPool (1, 3);
    rig.tick.tick();
    rig.tick.tick();
    strip.onSaveTileClicked (1);
    rig.hint.set ("another part's hint");
    strip.onSaveTileClicked (1);
    EXPECT_EQ (rig.hint.get(), "another part's hint");

    // The performance page and a full pool never arm it.
    showPage (2);
    setPool (1, 20);
    strip.onSaveTileClicked (1);
    EXPECT_FALSE (state.poolSaveMode);
    showPage (0);
    strip.onSaveTileClicked (1);
    EXPECT_FALSE (state.poolSaveMode);
}

// Opening another saved chop ends an exploration of a different one; every open clears a knob's
// drag preview.
TEST_F (ScreenPoolTest, PickingATileEndsAnotherChopsExplorationAndClearsTheDragPreview)
{
    struct Row { const char* name; int track, chop; bool exploring; };
    const Row rows[] = {
        { "the explored chop", 1, 2, true },
        { "another chop", 1, 0, false },
        { "another track", 2, 2, false },
        { "none", 1, -1, false },
    };

    auto& explore = rig.status->explore;
    auto& preview = rig.status->dragPreview;

    for (const auto& row : rows)
    {
        explore.active = true;
        explore.track = 1;
        explore.savedChopIndex = 2;
        explore.parameter = 0;
        preview.active = true;
        preview.chop = 2;

        auto& strip = screen->getPoolStrip (row.track);
        strip.setHeldChop (row.chop == -1 ? 0 : -1);
        strip.setHeldChop (row.chop);

        EXPECT_EQ (explore.active.load(), row.exploring) << row.name;
        EXPECT_EQ (explore.track.load(), row.exploring ? 1 : -1) << row.name;
        EXPECT_FALSE (preview.active.load()) << row.name;
        EXPECT_EQ (preview.chop.load(), -1) << row.name;
    }
}

// A hovered tile lights its chop on the keyboard and asks the waveform to highlight its span; an
// index past the pool reaches the keyboard but not the highlight.
TEST_F (ScreenPoolTest, AHoveredTileHighlightsItsChop)
{
    auto& strip = screen->getPoolStrip (1);
    ViewEvents::enter (*strip.getTile (0), { 40.0f, 50.0f });
    EXPECT_TRUE (state.poolHover.active);
    EXPECT_EQ (state.poolHover.savedChop, 0);
    EXPECT_FLOAT_EQ (state.poolHover.start, 0.0f) << "a negative start clamps to 0";
    EXPECT_FLOAT_EQ (state.poolHover.end, 0.08f);

    ViewEvents::exit (*strip.getTile (0));
    EXPECT_FALSE (state.poolHover.active);
    EXPECT_EQ (state.poolHover.savedChop, -1);

    strip.onTileHoverChanged (1, 7, true);
    EXPECT_FALSE (state.poolHover.active);
    strip.onTileHoverChanged (1, 7, false);
}

// The track page as a producer sees it, the strip under the waveform: build/review/pool-screen.png.
TEST_F (ScreenPoolTest, ReviewSheet)
{
    std::vector<WaveformPeak> peaks;

    for (int i = 0; i < 1403; ++i)
    {
        const auto level = 0.1f + 0.85f * std::exp (-(float) (i % 140) / 20.0f);
        peaks.push_back ({ -level, level * 0.9f });
    }

    rig.peaks.set (1, peaks, 48000 * 8);
    rig.engineFrame.trackHasAudio[1] = true;
    rig.engineFrame.audioGeneration[1] = 1;
    rig.publish();
    showPage (2);

    ReviewSheet sheet ("pool-screen");
    sheet.add ("track B's page: three saved chops and the save tile", *screen);
    screen->getPoolStrip (1).onSaveTileClicked (1);
    sheet.add ("save mode armed", *screen);
    EXPECT_TRUE (sheet.write().existsAsFile());
}
