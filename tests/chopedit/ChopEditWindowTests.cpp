#include "ChopEditWindowFixture.h"

#include "support/ReviewSheet.h"

#include "platform/linux/DesktopKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
// The standalone application's editor in a real window over a processor whose blocks the test runs
// between message pumps: a saved chop of a steady tone opens in the chop edit panel from its pool
// tile, and the panel's speed knob, dragged through the window, retunes what the engine plays.
class ChopEditWindowTest : public ChopEditWindowFixture
{
protected:
    static constexpr double toneHz = 440.0;

    // Plays the saved chop from its start and measures the frequency of the engine's output from
    // the rising zero crossings of about 0.2 s, after the voice's first blocks.
    double playedFrequency()
    {
        restartChop();

        for (int b = 0; b < 12; ++b)
            runBlock();

        int crossings = 0, samples = 0;
        float last = 0.0f;

        for (int b = 0; b < 40; ++b)
        {
            runBlock();

            for (int i = 0; i < blockSize; ++i, ++samples)
            {
                const auto s = block.getSample (0, i);
                crossings += last <= 0.0f && s > 0.0f ? 1 : 0;
                last = s;
            }
        }

        return crossings * sessionRate / samples;
    }
};

TEST_F (ChopEditWindowTest, DraggingTheSpeedKnobRetunesWhatPlaysAndCtrlZRestoresIt)
{
    // Pressing the chop's tile holds it, which opens it in the panel.
    openToneChop (toneHz);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (panel().getTrack(), 0);

    auto& controls = panel().getControls();
    click (*controls.advanceModeButton, controls.advanceModeButton->getLocalBounds().getCentre());
    ASSERT_TRUE (runUntil ([&] { settle (5); return controls.offsetKnobs[0]->isShowing(); })) << "ADVANCE shows the speed row";

    ReviewSheet sheet ("chopedit-window");
    sheet.add ("the held chop in ADVANCE, in the editor", panel());
    sheet.write();

    const auto before = playedFrequency();
    EXPECT_NEAR (before, toneHz, toneHz * 0.02) << "the chop plays the tone as it is";

    // Mid-drag the engine plays the previewed value while the model still holds the old one.
    auto& knob = *controls.offsetKnobs[0];
    auto& slider = *knob.slider;
    knob.onDragStart();
    slider.setValue (12.0, juce::sendNotificationSync);
    ASSERT_TRUE (processor->dragPreview.active.load());
    const auto previewed = playedFrequency();
    EXPECT_NEAR (previewed, 2.0 * toneHz, 2.0 * toneHz * 0.02) << "the preview is heard";
    EXPECT_EQ (processor->tracks[0].savedChops.get().chops[0].speedSemitoneOffset, 0.0f);
    slider.setValue (0.0, juce::sendNotificationSync);
    knob.onDragEnd();
    EXPECT_FALSE (processor->dragPreview.active.load());

    const auto centre = slider.getLocalBounds().getCentre();
    const auto steps = editor->getUndoManager().getUndoDescriptions().size();

    drag (slider, centre, centre.translated (0, -60), 10);
    ASSERT_TRUE (runUntil ([&] { settle (5); return processor->tracks[0].savedChops.get().chops[0].speedSemitoneOffset > 1.0f; }));

    const auto speed = processor->tracks[0].savedChops.get().chops[0].speedSemitoneOffset;
    EXPECT_EQ (editor->getUndoManager().getUndoDescriptions().size(), steps + 1)
        << "one step for the whole drag: " << editor->getUndoManager().getUndoDescriptions().joinIntoString (", ");
    EXPECT_EQ (editor->getUndoManager().getUndoDescription(), "Chop Speed Change");
    EXPECT_FALSE (processor->dragPreview.active.load()) << "the preview ends with the drag";

    const auto raised = playedFrequency();
    const auto expected = toneHz * std::pow (2.0, speed / 12.0);
    EXPECT_NEAR (raised, expected, expected * 0.02) << "speed +" << speed;

    EXPECT_TRUE (pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0)));
    ASSERT_TRUE (runUntil ([&] { settle (5); return processor->tracks[0].savedChops.get().chops[0].speedSemitoneOffset == 0.0f; }));
    ASSERT_TRUE (runUntil ([&] { settle (5); return juce::approximatelyEqual (slider.getValue(), 0.0); })) << "the knob follows the undo";

    const auto restored = playedFrequency();
    EXPECT_NEAR (restored, toneHz, toneHz * 0.02);
    // An explore of the chop ends with a change of page, which also lets the held chop go.
    ASSERT_TRUE (editor->getCommands().explore.start (0, 0, 1));
    processor->activePage = 2;
    ASSERT_TRUE (runUntil ([&] { settle (5); return panel().getSavedChopIndex() == -1; })) << "the panel empties";
    EXPECT_FALSE (processor->explore.active.load());
    EXPECT_EQ (processor->explore.parameter.load(), -1);

    std::cout << "played frequency: " << before << " Hz, previewing +12 " << previewed << " Hz, speed +" << speed << " gives " << raised << " Hz (expected "
              << expected << "), after undo " << restored << " Hz" << std::endl;
}
}
