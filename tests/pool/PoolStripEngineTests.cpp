#include "import/ImportSessionTest.h"

#include "support/GeneratedDrumLoops.h"
#include "support/ProcessorViewContext.h"
#include "support/RealtimeAudit.h"
#include "support/ViewEvents.h"

#include "ui/pool/ChopPoolStrip.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A track page's pool strip over a processor with a drum loop on track A and three chops saved
// through the editing commands: tiles play their chops through the real engine.
class PoolStripEngineTest : public ImportSessionTest
{
protected:
    void SetUp() override
    {
        ImportSessionTest::SetUp();
        importLoop (GeneratedDrumLoops::make ({ "loop", 96.0, false, false, false, 3 }).audio, "loop", 0);

        processor->activePage = 1;
        processor->tracks[0].triggerMode.mode = Model::TrackTriggerMode::gate;

        // Three chops that each begin on a hit of the loop.
        const auto positions = commands.getActiveChopPositions();
        ASSERT_GE (positions.size(), 4u);

        for (size_t i = 0; i < 3; ++i)
            ASSERT_GE (commands.pool.saveChopToPool ((float) positions[i] / 100.0f, (float) positions[i + 1] / 100.0f), 0);

        ASSERT_TRUE (runUntil ([this] { return playsModelChops (0); }));

        window.setBounds (0, 0, 1444, 113);
        window.addAndMakeVisible (strip);
        strip.setBounds (0, 0, 1444, 113);
        window.setVisible (true);
        advance();
        ASSERT_EQ (strip.getNumTiles(), 3);
    }

    void advance()
    {
        tick.tick();
        tick.tick();
    }

    void press (int index)
    {
        auto& tile = *strip.getTile (index);
        tile.mouseDown (ViewEvents::mouse (tile, tile.geometry().playArea.getCentre().toFloat()));
    }

    void release (int index)
    {
        auto& tile = *strip.getTile (index);
        tile.mouseUp (ViewEvents::mouse (tile, tile.geometry().playArea.getCentre().toFloat()));
    }

    ProcessorViewContext views { *processor };
    EditingCommands& commands = views.commands;
    ViewTick& tick = views.tick;
    juce::Component window;
    ChopPoolStrip strip { views.context, 0, false };
};
}

// Each tile plays its own saved chop while its button is down, shows its playhead, and stops with
// the release (the track holds its chops while a key is down).
TEST_F (PoolStripEngineTest, EachTilePlaysItsSavedChopUntilReleased)
{
    for (int index = 0; index < 3; ++index)
    {
        ASSERT_LT (peakOfNextBlocks (40), 1.0e-4f) << index << ": silence before the press";
        const auto triggers = processor->voiceDisplay.triggerCounter.load();

        press (index);
        EXPECT_GT (peakOfNextBlocks (8), 0.01f) << index << ": the tile sounds";
        EXPECT_EQ (processor->voiceDisplay.triggerCounter.load(), triggers + 1) << index;

        const auto& record = processor->voiceDisplay.lastTriggered[0];
        EXPECT_TRUE (record.isSaved.load()) << index;
        EXPECT_EQ (record.savedIndex.load(), index) << index;
        EXPECT_EQ (strip.getHeldChop(), index);

        advance();
        EXPECT_TRUE (strip.getTile (index)->playheadVisible) << index << ": the playhead follows the voice";

        release (index);
        peakOfNextBlocks (8);   // the release's fade
        EXPECT_LT (peakOfNextBlocks (4), 1.0e-4f) << index << ": the release stops it";
    }
}

// A rebuild (a pool edit, its undo, an import) takes away the tile whose button is down: its chop
// is released then, instead of sounding until Stop.
TEST_F (PoolStripEngineTest, ATileDestroyedWhilePressedReleasesItsChop)
{
    struct Row { const char* name; std::function<void()> before, rebuild; };
    const Row rows[] = {
        { "an edit of another chop", [] {}, [this] { commands.savedChopEdits.toggleSavedChopReverse (0, 0); } },
        { "an undo", [this] { commands.savedChopEdits.toggleSavedChopReverse (0, 2); }, [this] { commands.undo(); } },
    };

    for (const auto& row : rows)
    {
        row.before();
        advance();
        ASSERT_LT (peakOfNextBlocks (40), 1.0e-4f) << row.name << ": silence before the press";

        press (1);
        EXPECT_GT (peakOfNextBlocks (8), 0.01f) << row.name << ": the tile sounds";
        row.rebuild();
        advance();
        EXPECT_FALSE (strip.getTile (1)->isPressed) << row.name << ": the tiles were rebuilt";

        peakOfNextBlocks (8);   // the release's fade
        EXPECT_LT (peakOfNextBlocks (4), 1.0e-4f) << row.name << ": the chop stopped without a mouse-up";
    }
}

// Thirty times a second while a chop plays: the playheads move without an allocation or a lock.
TEST_F (PoolStripEngineTest, ASteadyRefreshWhileAChopPlaysAllocatesNothing)
{
    press (2);
    peakOfNextBlocks (4);
    advance();
    ASSERT_TRUE (strip.getTile (2)->playheadVisible);

    // Blocks between the ticks move the voice on (the engine's block allocates nothing either).
    const auto before = strip.getTile (2)->playheadFraction;
    const auto counts = RealtimeAudit::measure ([&]
    {
        for (int i = 0; i < 30; ++i)
        {
            runBlock();
            tick.tick();
        }
    });

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_GT (strip.getTile (2)->playheadFraction, before) << "the playhead moved";
    release (2);
}
