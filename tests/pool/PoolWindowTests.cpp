#include "support/GeneratedDrumLoops.h"
#include "support/ReviewSheet.h"
#include "support/StandaloneEditorWindowTest.h"

#include "platform/linux/DesktopKeys.h"
#include "ui/chopedit/ChopEditPanel.h"
#include "ui/dialogs/DialogsSection.h"
#include "ui/dialogs/InputDialog.h"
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

        // A loaded machine may deliver the click late: the blocks run on until it is heard.
        settleUntil ([&]
        {
            if (processor->voiceDisplay.triggerCounter.load() > triggers && loudest > 0.01f && strip.getHeldChop() == i)
                return true;

            loudest = std::max (loudest, runBlock());
            return false;
        }, hangGuardMs);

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

namespace
{
// The shown item of an open popup menu that says `text`.
juce::Component* shownMenuItem (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            for (auto* item : window->getChildren())
                if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                    return item;

    return nullptr;
}

// What a producer does with the held saved chop through the window: Ctrl+C and Ctrl+V copy it,
// Delete takes one away; a chop played from a digit key or from MIDI is the one the chop edit panel
// then shows; the tile's menu opens the window that takes an exact speed.
TEST_F (PoolWindowTest, TheHeldChopAnswersTheKeysAndFollowsWhatPlays)
{
    ASSERT_NE (screen, nullptr);
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());

    auto& commands = editor->getCommands();
    const auto positions = commands.getActiveChopPositions();
    ASSERT_GE (positions.size(), 3u);

    for (size_t i = 0; i < 2; ++i)
        ASSERT_EQ (commands.pool.saveChopToPool ((float) positions[i] / 100.0f, (float) positions[i + 1] / 100.0f), (int) i);

    auto& strip = screen->getPoolStrip (0);
    const auto& pool = processor->tracks[0].savedChops;
    const auto tilesShow = [&] (int n) { return runUntil ([&] { settle (5); return strip.getNumTiles() == n && strip.isShowing(); }); };
    ASSERT_TRUE (tilesShow (2));

    const auto ctrl = juce::ModifierKeys (DesktopKeys::primaryModifier);
    click (*strip.getTile (0), strip.getTile (0)->geometry().playArea.getCentre());
    settleUntil ([&] { return strip.getHeldChop() == 0; }, hangGuardMs);
    ASSERT_EQ (strip.getHeldChop(), 0);
    pressKey (juce::KeyPress ('c', ctrl, 'c'));
    EXPECT_EQ (editor->getContext().hint().get(), "Copied Chop 1");
    pressKey (juce::KeyPress ('v', ctrl, 'v'));
    EXPECT_EQ (pool.get().count, 3) << "pasted on its own track";
    ASSERT_TRUE (tilesShow (3));

    click (*strip.getTile (2), strip.getTile (2)->geometry().playArea.getCentre());
    settleUntil ([&] { return strip.getHeldChop() == 2; }, hangGuardMs);
    ASSERT_EQ (strip.getHeldChop(), 2);
    pressKey (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (pool.get().count, 2) << "Delete takes the held chop away";
    EXPECT_EQ (strip.getHeldChop(), -1);
    ASSERT_TRUE (tilesShow (2));

    // Key 2 plays saved chop 1: it is held and opened for editing.
    auto& keys = screen->getComputerKeyboard();
    bool twoDown = false;
    keys.isCharacterDown = [&] (juce::juce_wchar c) { return twoDown && c == '2'; };
    keys.heldModifiers = [] { return juce::ModifierKeys(); };
    twoDown = true;
    editor->getPeer()->handleKeyUpOrDown (true);
    runBlock();
    twoDown = false;
    editor->getPeer()->handleKeyUpOrDown (false);
    EXPECT_EQ (strip.getHeldChop(), 1);
    EXPECT_EQ (screen->getChopEditPanel().getSavedChopIndex(), 1);

    // A MIDI note on middle C plays saved chop 0: the next refresh holds and opens it.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    runBlock();
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    runBlock();
    midi.clear();
    EXPECT_TRUE (runUntil ([&] { settle (5); return strip.getHeldChop() == 0 && screen->getChopEditPanel().getSavedChopIndex() == 0; }));

    // The tile's menu opens the window for an exact speed; Save stores it on the chop.
    click (*strip.getTile (1), strip.getTile (1)->geometry().playArea.getCentre(), juce::ModifierKeys::rightButtonModifier);
    juce::Component* item = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (item = shownMenuItem ("Type Speed Offset...")) != nullptr; }, 5000));
    movePointer (*item, item->getLocalBounds().getCentre());
    pumpMessagesUntil ([&] { return item == nullptr; }, 400);   // the menu lights the item under the pointer
    click (*item, item->getLocalBounds().getCentre());

    auto& dialogs = screen->getDialogs();
    ASSERT_TRUE (runUntil ([&] { settle (5); return dialogs.getDialog (DialogsSection::chopSpeed) != nullptr; }));
    auto* window = dynamic_cast<InputDialog*> (dialogs.getDialog (DialogsSection::chopSpeed));
    ASSERT_NE (window, nullptr);
    auto* input = window->getInput();
    click (*input, input->getLocalBounds().getCentre());
    settleUntil ([&] { return input->getCurrentTextEditor() != nullptr; }, hangGuardMs);
    ASSERT_NE (input->getCurrentTextEditor(), nullptr);
    input->getCurrentTextEditor()->selectAll();

    for (auto c : juce::String ("3.5"))
        pressKey (juce::KeyPress (c, {}, c));

    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (runUntil ([&] { settle (5); return dialogs.getDialog (DialogsSection::chopSpeed) == nullptr; }));
    EXPECT_FLOAT_EQ (pool.get().chops[1].speedSemitoneOffset, 3.5f);
    EXPECT_FLOAT_EQ (pool.get().chops[0].speedSemitoneOffset, 0.0f);
}
}
