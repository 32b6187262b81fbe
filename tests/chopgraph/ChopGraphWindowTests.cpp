#include "chopedit/ChopEditWindowFixture.h"
#include "support/ReviewSheet.h"

#include "platform/linux/DesktopKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
// The standalone application's editor in a real window over a processor whose blocks the test runs
// between message pumps: a saved chop of a steady tone opens in AUTOMATION, and a volume lane drawn
// on its graph with the pointer turns down what the engine plays.
class ChopGraphWindowTest : public ChopEditWindowFixture
{
protected:
    // Plays the saved chop from its start and returns the loudest sample of about 0.2 s of the
    // engine's output, after the voice's first blocks.
    float playedLevel()
    {
        restartChop();

        for (int b = 0; b < 12; ++b)
            runBlock();

        auto level = 0.0f;

        for (int b = 0; b < 40; ++b)
            level = std::max (level, runBlock());

        return level;
    }

    AutomationLane storedVolumeLane() { return processor->tracks[0].savedChops.get().chops[0].volumeLane; }
};

TEST_F (ChopGraphWindowTest, AVolumeLaneDrawnWithThePointerTurnsDownWhatTheChopPlays)
{
    openToneChop (330.0);
    ASSERT_FALSE (HasFatalFailure());

    auto& controls = panel().getControls();
    click (*controls.automationModeButton, controls.automationModeButton->getLocalBounds().getCentre());
    auto& graph = *controls.automationGraph;
    ASSERT_TRUE (runUntil ([&] { settle (5); return graph.isShowing(); })) << "AUTOMATION shows the graph";
    click (*controls.laneButtons[3], controls.laneButtons[3]->getLocalBounds().getCentre());
    ASSERT_TRUE (runUntil ([&] { settle (5); return graph.getLane() == 3; }));
    ASSERT_TRUE (runUntil ([&] { settle (5); return graph.getPeaks().fetches > 0; })) << "the graph shows the chop's waveform";

    const auto before = playedLevel();
    ASSERT_GT (before, 0.2f) << "the flat lane plays the tone";

    // Both ends pulled down below the plot (-12 dB), then a point added at the bottom between them.
    const auto steps = editor->getUndoManager().getUndoDescriptions().size();
    const auto start = graph.pointPosition (0.0f, 0.0f).toInt(), end = graph.pointPosition (100.0f, 0.0f).toInt();
    const auto bottom = graph.getHeight() + 10;
    // A loaded display may end a drag early, so the test waits for each lane change, not for -12.
    drag (graph, start, { start.x, bottom }, 10);
    ASSERT_TRUE (runUntil ([&] { settle (5); return storedVolumeLane().points[0].value < -6.0f; }))
        << "stored " << storedVolumeLane().points[0].value << ", shown " << graph.getCurve().points[0].value << ", dragging "
        << graph.getDragIndex() << ", steps " << editor->getUndoManager().getUndoDescriptions().joinIntoString (", ");
    drag (graph, end, { end.x, bottom }, 10);
    ASSERT_TRUE (runUntil ([&] { settle (5); return storedVolumeLane().points[1].value < -6.0f; }));
    // A press on empty space adds the point and drags it (the drag lets the system pointer settle
    // before the press, which a plain click does not).
    const auto middle = graph.pointPosition (50.0f, -12.0f).toInt();
    drag (graph, middle, { middle.x, bottom }, 4);
    ASSERT_TRUE (runUntil ([&] { settle (5); return storedVolumeLane().count == 3; }))
        << "chop " << panel().getSavedChopIndex() << ", graph shown " << graph.isShowing() << ", curve of " << graph.getCurve().count;

    EXPECT_EQ (editor->getUndoManager().getUndoDescriptions().size(), steps + 3)
        << "one step per gesture: " << editor->getUndoManager().getUndoDescriptions().joinIntoString (", ");
    EXPECT_EQ (editor->getUndoManager().getUndoDescription(), "Chop Automation Edit");

    ReviewSheet sheet ("chopgraph-window");
    sheet.add ("a volume lane drawn at -12 dB, in the editor", panel());
    sheet.write();

    // The loudest of the measured part of the chop (blocks 12 to 52 of its 2.7 s: 2 to 11 %).
    auto loudest = -100.0f;

    for (auto x = 2.0f; x <= 11.0f; x += 0.25f)
        loudest = std::max (loudest, storedVolumeLane().valueAt (x));

    const auto lowered = playedLevel();
    const auto expected = before * std::pow (10.0f, loudest / 20.0f);
    EXPECT_NEAR (lowered, expected, expected * 0.1f) << "the lane's " << loudest << " dB";
    EXPECT_LT (lowered, before * 0.5f);

    // Ctrl+Z three times brings the flat lane back, and the tone at its level.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0)));

    ASSERT_TRUE (runUntil ([&] { settle (5); return storedVolumeLane().isDefault(); }));
    ASSERT_TRUE (runUntil ([&] { settle (5); return graph.getCurve().isDefault(); })) << "the graph follows the undo";
    const auto restored = playedLevel();
    EXPECT_NEAR (restored, before, before * 0.02f);

    std::cout << "played level: " << before << " flat, " << lowered << " with the lane at " << loudest << " dB (expected " << expected
              << "), after undo " << restored << std::endl;
}
}
