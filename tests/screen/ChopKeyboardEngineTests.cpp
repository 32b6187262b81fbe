/*
 * Presses keys of the on-screen keyboard with made-up mouse events and checks both the sound of
 * the real engine and the lights the keyboard shows. A press or release takes effect only as audio
 * blocks run, and the keyboard shows the result only after a tick, so the steps go event, blocks,
 * tick. The second test measures the cost of ticks once nothing changes any more.
 */
#include "import/ImportSessionTest.h"

#include "support/GeneratedDrumLoops.h"
#include "support/ProcessorViewContext.h"
#include "support/RealtimeAudit.h"
#include "support/ViewEvents.h"

#include "ui/keyboard/ChopKeyboardSection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The on-screen keyboard over a processor with a drum loop imported on track A: the mouse plays
// the loop's chops through the real engine.
class ChopKeyboardEngineTest : public ImportSessionTest
{
protected:
    // The tick comes last because the keyboard takes in the imported chops there. Four keys cover
    // notes 61 and 62, which the tests press.
    void SetUp() override
    {
        ImportSessionTest::SetUp();

        importLoop (GeneratedDrumLoops::make ({ "loop", 96.0, false, false, false, 3 }).audio, "loop", 0);

        processor->activePage = 1;
        keys.setSize (1484, 96);
        tick.tick();
        ASSERT_GE (keys.getNumKeys(), 4);
    }

    // Black keys overlap the upper part of the white ones, so a white key is hit 5 pixels above
    // its bottom edge and a black key 10 pixels below its top.
    juce::Point<float> pointOf (int note)
    {
        const auto bounds = PianoRoll::getKeyBounds (note, keys.getPianoRoll().getKeyArea());
        return { bounds.getCentreX(), PianoRoll::isBlackKey (note) ? bounds.getY() + 10.0f : bounds.getBottom() - 5.0f };
    }

    // The keyboard's context over the real processor and engine; its tick drives the keyboard alone.
    ProcessorViewContext views { *processor };
    ViewTick& tick = views.tick;
    ChopKeyboardSection keys { views.context };
};
}

TEST_F (ChopKeyboardEngineTest, APressPlaysTheKeysChopAndItsReleaseFollowsThePlaybackMode)
{
    struct Row { int mode; bool soundsAfterRelease; const char* name; };
    const Row rows[] = {
        { Model::TrackTriggerMode::gate, false, "GATE stops with the button" },
        { Model::TrackTriggerMode::shot, true, "SHOT plays on" },
    };

    // With no saved chops on the track, the chops start at note 60, so chop 2 is on note 62.
    const auto chop = 2;
    const auto note = 60 + chop;

    for (const auto& row : rows)
    {
        processor->tracks[0].triggerMode.mode = row.mode;
        ASSERT_LT (peakOfNextBlocks (80), 1.0e-4f) << row.name << ": silence before the press";
        // Read before the press, so the check below proves exactly one trigger whatever earlier
        // rows added.
        const auto triggers = processor->voiceDisplay.triggerCounter.load();

        keys.mouseDown (ViewEvents::mouse (keys, pointOf (note)));
        EXPECT_GT (peakOfNextBlocks (8), 0.01f) << row.name << ": the key sounds";

        const auto& record = processor->voiceDisplay.lastTriggered[0];
        EXPECT_EQ (processor->voiceDisplay.triggerCounter.load(), triggers + 1) << row.name;
        EXPECT_EQ (record.track.load(), 0) << row.name;
        EXPECT_FALSE (record.isSaved.load()) << row.name;
        EXPECT_EQ (record.chopIndex.load(), chop) << row.name;

        tick.tick();
        EXPECT_TRUE (keys.getPianoRoll().litNotes[(size_t) note]) << row.name << ": the key lights";

        keys.mouseUp (ViewEvents::mouse (keys, pointOf (note)));
        peakOfNextBlocks (8);   // the release's fade
        const auto after = peakOfNextBlocks (4);

        tick.tick();

        if (row.soundsAfterRelease)
            EXPECT_GT (after, 0.001f) << row.name;
        else
            EXPECT_LT (after, 1.0e-4f) << row.name;

        EXPECT_EQ (keys.getPianoRoll().litNotes[(size_t) note], row.soundsAfterRelease) << row.name << ": the key stays lit while it sounds";

        // Whatever still sounds ends before the next row.
        engine().getRequests().post ({ EngineRequest::Kind::killAllChops });
        // The blocks let the engine act on the request; the next row starts by asserting silence.
        peakOfNextBlocks (20);
    }
}

// Sixty times a second while nothing changes: no allocation, no lock.
TEST_F (ChopKeyboardEngineTest, ASteadyRefreshAllocatesNothing)
{
    // The button stays down during the measurement, so the ticks run with a key lit. The first
    // tick takes in that change and keeps its cost out of the count.
    keys.mouseDown (ViewEvents::mouse (keys, pointOf (61)));
    peakOfNextBlocks (4);
    tick.tick();

    const auto counts = RealtimeAudit::measure ([&]
    {
        for (int i = 0; i < 60; ++i)
            tick.tick();
    });

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_TRUE (keys.getPianoRoll().litNotes[61]);
    keys.mouseUp (ViewEvents::mouse (keys, pointOf (61)));
}
