/*
 * Checks that hover and navigation carry over between the performance page and the rest of the
 * screen. The fixture stores saved chops in the session and ticks once; the tests then call the
 * sections' callbacks directly and read the outcome from the piano roll, the strips and the
 * session. Page 0 is the performance page and track t has page t + 1. A go-to made from page 0
 * changes the active page at once but keeps its target pending until the next tick shows that
 * page.
 */
#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"

#include "ui/keyboard/ChopKeyboardSection.h"
#include "ui/performance/PerformancePageLinks.h"
#include "ui/performance/PerformanceSection.h"
#include "ui/pool/ChopPoolStrip.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/waveform/WaveformComponent.h"

#include <gtest/gtest.h>

// The performance page in the main screen over a stand-in for the engine: a hovered tile lights
// its key, a hovered key marks its tile, and "Go to saved chop" opens the saved chop on its
// track's page.

namespace
{
class PerformanceLinksTest : public ::testing::Test
{
protected:
    PerformanceLinksTest()
    {
        screen->setBounds (PluginInterface::mainScreenBounds());
        screen->setVisible (true);
        session.activePage = 0;

        // Track 1 stays empty, so a track's index differs from its place among the keys. Chop i
        // runs from 60 + 10i to 65 + 10i percent, so chop 2 covers 80 to 85.
        for (int t : { 0, 2 })
        {
            Model::SavedChops pool;
            pool.count = 3;

            for (int i = 0; i < 3; ++i)
            {
                pool.chops[(size_t) i].startPercent = 60.0 + 10.0 * i;
                pool.chops[(size_t) i].endPercent = 65.0 + 10.0 * i;
            }

            session.getTrack (t).savedChops.store (pool);
        }

        rig.tick.tick();
        screen->getChopKeyboard().refresh();
    }

    // Declaration order matters: the temporary home exists before the rig, the screen is built
    // from the rig's context, and the two references are taken from objects already constructed.
    ScopedTemporaryHome home;
    ViewContextRig rig;
    SessionModel& session = *rig.session;
    std::unique_ptr<RealtimeScreen> screen = std::make_unique<RealtimeScreen> (rig.context);
    PerformancePageLinks& links = screen->getPerformanceLinks();
};

TEST_F (PerformanceLinksTest, HoverLinksTilesAndKeysBothWays)
{
    auto& section = screen->getPerformanceSection();
    auto& keys = screen->getChopKeyboard();

    section.onTileHover (2, 1, true);
    // Keys start at note 60. Track 0's three chops take 60 to 62, track 1 takes none, so track 2
    // starts at 63 and its chop 1 sits on 64.
    EXPECT_EQ (keys.getPianoRoll().hoveredNote, 60 + 3 + 1) << "track C's second saved chop is the fifth performance key";
    section.onTileHover (2, 1, false);
    EXPECT_EQ (keys.getPianoRoll().hoveredNote, -1);

    section.getStrip (2).refresh();
    ASSERT_EQ (section.getStrip (2).getNumTiles(), 3);
    keys.onHoveredKeyChanged (2, 1, -1);
    EXPECT_TRUE (section.getStrip (2).getTile (1)->isMarked);
    EXPECT_FALSE (section.getStrip (2).getTile (0)->isMarked);

    keys.onHoveredKeyChanged (-1, -1, -1);
    EXPECT_FALSE (section.getStrip (2).getTile (1)->isMarked);
    EXPECT_FALSE (rig.screen.keyboardHover.active) << "the performance page has no waveform to highlight";
}

TEST_F (PerformanceLinksTest, GoToSavedChopOpensItOnItsTrackPage)
{
    auto& waveform = screen->getWaveform (2);
    screen->getPerformanceSection().onOpenSavedChop (2, 2);
    EXPECT_EQ (session.activePage.load(), 3);
    EXPECT_EQ (links.getPendingSavedChop(), 2) << "until the screen shows the page";

    rig.tick.tick();
    EXPECT_EQ (rig.screen.shownPage, 3);
    EXPECT_EQ (links.getPendingTrack(), -1);
    EXPECT_EQ (screen->getPoolStrip (2).getHeldChop(), 2);
    // The visible range is a fraction of the whole, while chops are stored in percent: chop 2's 80
    // to 85 becomes 0.80 to 0.85.
    EXPECT_LE (waveform.getVisibleStart(), 0.80f);
    EXPECT_GE (waveform.getVisibleEnd(), 0.85f) << "the saved chop is in view";

    // On its own page the go-to applies at once.
    links.goToSavedChop (2, 0);
    EXPECT_EQ (screen->getPoolStrip (2).getHeldChop(), 0);
    EXPECT_EQ (links.getPendingTrack(), -1);
}

TEST_F (PerformanceLinksTest, GoToSavedChopIgnoresWhatCannotBeShown)
{
    struct Row { int track, savedChop; bool externalRecord; const char* name; };
    const Row rows[] = {
        { 2, 3, false, "past the pool" },
        { 1, 0, false, "a track without saved chops" },
        { 9, 0, false, "no such track" },
        { 2, -1, false, "no such saved chop" },
        { 2, 1, true, "External Record keeps the page" },
    };

    // The rows share one fixture, so a row that did navigate would also fail those after it. The
    // last target is a valid one, refused only because of the External Record flag.
    for (const auto& row : rows)
    {
        rig.status->externalRecord.externalRecordOpen = row.externalRecord;
        links.goToSavedChop (row.track, row.savedChop);
        EXPECT_EQ (session.activePage.load(), 0) << row.name;
        EXPECT_EQ (links.getPendingTrack(), -1) << row.name;
        EXPECT_EQ (links.getPendingSavedChop(), -1) << row.name;
    }
}
}
