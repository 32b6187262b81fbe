#include "support/ReviewSheet.h"
#include "support/StandaloneEditorWindowTest.h"
#include "support/ViewImages.h"

#include "ui/pool/ChopPoolStrip.h"
#include "ui/waveform/WaveformComponent.h"

#include <gtest/gtest.h>

namespace
{
// The standalone application's editor in a real window over a processor whose blocks the test runs
// between message pumps, with a drum loop imported and chopped on track A: what the producer does
// on the waveform goes in through the window as the system's pointer and keys would.
struct WaveformEditingWindowTest : StandaloneEditorWindowTest
{
    void openTrackA()
    {
        openTrackAWithDrumLoop();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (runUntil ([&] { settle (5); return waveform().getMarkers().size() >= 4 && waveform().isShowing(); }));
    }

    WaveformComponent& waveform() { return screen->getWaveform (0); }
    const Model::SavedChops& pool() { return processor->tracks[0].savedChops.get(); }

    // The point of the waveform at a fraction of the track, low in the body (clear of the marker strip).
    juce::Point<int> pointAt (float position)
    {
        auto& view = waveform();
        int x = 0;

        while (x + 1 < view.getWidth() && view.xToPosition (x) < position)
            ++x;

        return { x, view.getHeight() - 12 };
    }

    // The popup menu's window while one shows.
    static juce::Component* shownMenu()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && dynamic_cast<PluginProcessorEditor*> (c) == nullptr
                                                     && c->findParentComponentOfClass<PluginProcessorEditor>() == nullptr
                                                     && dynamic_cast<juce::ResizableWindow*> (c) == nullptr)
                return c;

        return nullptr;
    }
};

TEST_F (WaveformEditingWindowTest, ARightClickSavesAGapAnAltDragMovesItUndoPutsItBackAndAClickPlaysIt)
{
    ASSERT_NE (screen, nullptr);
    openTrackA();
    ASSERT_FALSE (HasFatalFailure());

    // Right-click between the second and the third marker: that gap becomes a saved chop and a tile.
    const auto markers = waveform().getMarkers();
    const auto gapStart = markers[1].position, gapEnd = markers[2].position;
    click (waveform(), pointAt ((gapStart + gapEnd) / 2.0f), juce::ModifierKeys::rightButtonModifier);
    settleUntil ([&] { return pool().count == 1; }, hangGuardMs);

    ASSERT_EQ (pool().count, 1) << editor->getCommands().hintText().get();
    EXPECT_NEAR (pool().chops[0].startPercent, gapStart * 100.0, 0.01);
    EXPECT_NEAR (pool().chops[0].endPercent, gapEnd * 100.0, 0.01);
    auto& strip = screen->getPoolStrip (0);
    ASSERT_TRUE (runUntil ([&] { settle (5); return strip.getNumTiles() == 1; })) << "the tile comes with the strip's next refresh";
    EXPECT_EQ (strip.getHeldChop(), 0);
    ASSERT_TRUE (runUntil ([&] { settle (5); return waveform().getBoxes().size() == 1; }));

    ReviewSheet sheet ("waveform-editing-window");
    sheet.add ("a gap saved by a right-click", *screen);

    // The saved chop's own menu, on a right-click over it.
    const auto middle = (gapStart + gapEnd) / 2.0f;
    click (waveform(), pointAt (middle), juce::ModifierKeys::rightButtonModifier);
    juce::Component* menu = nullptr;
    ASSERT_TRUE (runUntil ([&] { settle (5); return (menu = shownMenu()) != nullptr; })) << "the menu shows";
    sheet.add ("the saved chop's menu", *menu);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (runUntil ([&] { settle (5); return shownMenu() == nullptr; }));

    // An Alt-drag moves the box; undo (Ctrl+Z) puts it back.
    const auto startBefore = pool().chops[0].startPercent;
    const auto shift = (gapEnd - gapStart) * 0.5f;
    const auto steps = editor->getUndoManager().getUndoDescriptions().size();
    drag (waveform(), pointAt (middle), pointAt (middle + shift), 8,
          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    settleUntil ([&]
    {
        return editor->getUndoManager().getUndoDescriptions().size() == steps + 1 && pool().chops[0].startPercent > startBefore + 0.1;
    }, hangGuardMs);
    ASSERT_EQ (editor->getUndoManager().getUndoDescriptions().size(), steps + 1) << "the move is one step";
    ASSERT_GT (pool().chops[0].startPercent, startBefore + 0.1) << editor->getCommands().hintText().get();
    ASSERT_TRUE (runUntil ([&] { settle (5); return waveform().getBoxes()[0].start > (float) startBefore / 100.0f + 0.001f; }));
    sheet.add ("moved with Alt held", *screen);

    ASSERT_TRUE (pressKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_DOUBLE_EQ (pool().chops[0].startPercent, startBefore);
    ASSERT_TRUE (runUntil ([&] { settle (5); return std::abs (waveform().getBoxes()[0].start - (float) startBefore / 100.0f) < 0.0005f; }));

    // A click on it plays it: the engine starts that saved chop and it is heard.
    for (int b = 0; b < 200 && runBlock() > 1.0e-4f; ++b) {}

    const auto triggers = processor->voiceDisplay.triggerCounter.load();
    click (waveform(), pointAt (middle));
    float loudest = 0.0f;

    for (int b = 0; b < 8; ++b)
        loudest = std::max (loudest, runBlock());

    // A loaded machine may deliver the click late: the blocks run on until it is heard.
    settleUntil ([&]
    {
        if (processor->voiceDisplay.triggerCounter.load() > triggers && loudest > 0.01f)
            return true;

        loudest = std::max (loudest, runBlock());
        return false;
    }, hangGuardMs);

    EXPECT_EQ (processor->voiceDisplay.triggerCounter.load(), triggers + 1);
    const auto& record = processor->voiceDisplay.lastTriggered[0];
    EXPECT_TRUE (record.isSaved.load());
    EXPECT_EQ (record.savedIndex.load(), 0);
    EXPECT_GT (loudest, 0.01f) << "the click is heard";
    sheet.write();
}
}
