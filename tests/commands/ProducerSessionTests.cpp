/*
 * Runs a chain of edits on one imported track through the processor and checks that undo and redo
 * retrace it state by state. The track is written out as text by describeTrack, so states[0] is
 * the track before the first step and states[i + 1] the track after step i. Later steps address
 * chops saved by earlier ones, so the order of the steps matters.
 */
#include "TrackDescription.h"
#include "import/ImportSessionTest.h"

#include "commands/EditingCommands.h"
#include "core/UndoableStateCommand.h"
#include "support/GeneratedDrumLoops.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
class ProducerSessionTest : public ImportSessionTest
{
protected:
    void importLoop() { ImportSessionTest::importLoop (GeneratedDrumLoops::make ({ "loop", 96.0, false, false, false, 3 }).audio, "loop", 0); }

    // The snapshot hosts get off the message thread, which every edit refreshes.
    juce::String savedStateText() { return processor->hostState.copySnapshot(); }

    // The initialisers below dereference processor, so the base class has to create it in its
    // constructor; SetUp would be too late. commands is handed undoManager and hint, so it stays
    // declared after them.
    juce::UndoManager undoManager { 30000, 30 };
    HintText hint;
    EditingCommands commands { *processor, *processor, undoManager, hint, processor->editingServices,
                               processor->engine->getRequests() };
};
}

// A producer's session: import a loop, save three chops, give one a speed and a lane, split one,
// lock a marker, then undo everything and redo everything; the track matches the state after each
// step on the way back and forth, and the saved state follows.
TEST_F (ProducerSessionTest, EditsUndoAndRedoStepByStep)
{
    importLoop();
    processor->activePage = 1;
    // Read once before any edit, so the steps share one list. Five entries are needed because the
    // steps index up to fraction (4).
    const auto positions = commands.getActiveChopPositions();
    ASSERT_GE (positions.size(), 5u);

    // Positions are percentages of the track while the commands take fractions, so 25.0 becomes
    // 0.25.
    const auto fraction = [&] (size_t i) { return (float) (positions[i] / 100.0); };
    AutomationLane rise;
    rise.points[1].value = 7.0f;

    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "save first", [&] { EXPECT_EQ (commands.pool.saveChopToPool (fraction (0), fraction (1)), 0); } },
        { "save second", [&] { EXPECT_EQ (commands.pool.saveChopToPool (fraction (1), fraction (3)), 1); } },
        { "save third", [&] { EXPECT_EQ (commands.pool.saveChopToPool (fraction (3), fraction (4)), 2); } },
        { "chop speed", [&] { commands.savedChopEdits.setSavedChopSpeed (0, 0, 5.0f); } },
        { "chop lane", [&] { commands.savedChopEdits.setSavedChopAutomationLane (0, 0, 0, rise); } },
        { "split second", [&] { commands.splitting.splitSavedChop (1, (fraction (1) + fraction (3)) / 2.0f); } },
        { "lock a marker", [&] { commands.splitting.placeLockedChop (-1, fraction (4) + 0.01f); } },
        { "track speed", [&] { commands.tuning.setTrackSpeed (true, 1.0f); } },
    };

    std::vector<juce::String> states { describeTrack (processor->getTrack (0)) };

    for (const auto& [name, step] : steps)
    {
        const auto revision = processor->modelRevision.load();
        step();
        states.push_back (describeTrack (processor->getTrack (0)));
        EXPECT_NE (states.back(), states[states.size() - 2]) << name << " changed the track";
        EXPECT_GT (processor->modelRevision.load(), revision) << name;
    }

    EXPECT_TRUE (savedStateText().contains ("Chop 4")) << "the saved state holds the split's new chop";

    // The condition tests i and then decrements it, so the body sees 7 down to 0 and the unsigned
    // index ends the loop without a wrapped pass.
    for (auto i = steps.size(); i-- > 0;)
    {
        // A failed undo stops the test, since the later comparisons would all be one state off.
        ASSERT_TRUE (UndoableStateCommand::undoEdit (*processor, undoManager)) << steps[i].first;
        EXPECT_EQ (describeTrack (processor->getTrack (0)), states[i]) << "undo " << steps[i].first;
    }

    EXPECT_FALSE (savedStateText().contains ("Chop 1")) << "the saved state follows the undo";

    for (size_t i = 0; i < steps.size(); ++i)
    {
        ASSERT_TRUE (UndoableStateCommand::redoEdit (*processor, undoManager)) << steps[i].first;
        EXPECT_EQ (describeTrack (processor->getTrack (0)), states[i + 1]) << "redo " << steps[i].first;
    }
}
