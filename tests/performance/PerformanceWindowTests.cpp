#include "support/GeneratedDrumLoops.h"
#include "support/ReviewSheet.h"
#include "support/StandaloneEditorWindowTest.h"

#include "ui/keyboard/ChopKeyboardSection.h"
#include "ui/performance/PerformanceSection.h"
#include "ui/pool/ChopPoolStrip.h"
#include "ui/screen/ComputerKeyboard.h"

#include <gtest/gtest.h>

namespace
{
// The standalone application's editor in a real window over a processor whose blocks the test runs
// between message pumps: one saved chop on each of three tracks, played on the performance page
// from its keys, first the on-screen keyboard's (clicked through the window), then the computer
// keyboard's digit row (key changes through the window).
class PerformanceWindowTest : public StandaloneEditorWindowTest
{
protected:
    void importAndSave (int track, const juce::File& file)
    {
        ASSERT_TRUE (processor->engine->queueHandleFileDialogImport (file.getFullPathName(), track, false));
        ASSERT_TRUE (runUntil ([&] { return trackChopped (track); })) << track;

        // Played through on a press, so that the release does not end it before the test looks.
        processor->tracks[(size_t) track].triggerMode.mode = Model::TrackTriggerMode::shot;

        auto& commands = editor->getCommands();
        commands.pages.setActivePage (track + 1);
        const auto positions = commands.getActiveChopPositions();
        ASSERT_GE (positions.size(), 2u) << track;
        ASSERT_EQ (commands.pool.saveChopToPool ((float) positions[0] / 100.0f, (float) positions[1] / 100.0f), 0) << track;
    }

    // Lets the last chop ring out, plays, and says what the engine started and whether it was heard.
    void expectPlays (int track, const std::function<void()>& press, const char* how)
    {
        for (int b = 0; b < 400 && runBlock() > 1.0e-4f; ++b) {}

        const auto triggers = processor->voiceDisplay.triggerCounter.load();
        press();

        // What the engine reports after each block: the saved chop it started, or a voice playing it.
        float loudest = 0.0f;
        bool reported = false;
        const auto& display = processor->voiceDisplay;
        const auto isOurs = [track] (int t, bool saved, int index) { return t == track && saved && index == 0; };

        const auto step = [&]
        {
            loudest = std::max (loudest, runBlock());
            const auto& last = display.lastTriggered[0];
            reported = reported || isOurs (last.track.load(), last.isSaved.load(), last.savedIndex.load());

            for (const auto& slot : display.slots)
                reported = reported || isOurs (slot.track.load(), slot.isSaved.load(), slot.savedIndex.load());
        };

        for (int b = 0; b < 8; ++b)
            step();

        // A loaded machine may deliver the press late: the blocks run on until it is heard.
        settleUntil ([&]
        {
            if (reported && loudest > 0.01f)
                return true;

            step();
            return false;
        }, hangGuardMs);

        EXPECT_EQ (display.triggerCounter.load(), triggers + 1) << how << " " << track;
        EXPECT_TRUE (reported) << how << " " << track << ": the engine started saved chop 0 of the track";
        EXPECT_GT (loudest, 0.01f) << how << " " << track << ": it is heard";
    }
};

TEST_F (PerformanceWindowTest, ThePagePlaysSavedChopsOfThreeTracksFromTheirKeys)
{
    ASSERT_NE (screen, nullptr);
    showInWindow (*editor);
    processor->startupWindowOpen = false;
    processor->projects.cardRequested = false;

    const auto loops = GeneratedDrumLoops::standardSet();

    for (int t = 0; t < 3; ++t)
    {
        const auto loop = GeneratedDrumLoops::make (loops[(size_t) t % loops.size()], 44100.0);
        const auto file = folder.file ("drums" + juce::String (t) + ".wav");
        ASSERT_TRUE (ImportTestFiles::writeWav (file, loop.audio, 44100.0, 24));
        importAndSave (t, file);
    }

    editor->getCommands().pages.setActivePage (0);
    auto& page = screen->getPerformanceSection();
    ASSERT_TRUE (runUntil ([&] {
        settle (5);
        return page.isShowing() && page.getStrip (0).getNumTiles() == 1 && page.getStrip (1).getNumTiles() == 1 && page.getStrip (2).getNumTiles() == 1;
    })) << "three bands come with the page's next refresh";

    EXPECT_EQ (page.getStrip (1).getBounds(), page.getTrackBandBounds (1));
    EXPECT_TRUE (page.getButton (PerformanceLayout::overlap).isVisible());

    ReviewSheet sheet ("performance-window");
    sheet.add ("the performance page with one saved chop on tracks A, B and C", *screen);
    sheet.write();

    auto& keys = screen->getChopKeyboard();

    for (int t = 0; t < 3; ++t)
    {
        const auto note = 60 + t;
        const auto bounds = PianoRoll::getKeyBounds (note, keys.getPianoRoll().getKeyArea());
        const auto at = juce::Point<float> (bounds.getCentreX(), bounds.getBottom() - 5.0f).roundToInt();
        expectPlays (t, [&] { click (keys, at); }, "on-screen key");
    }

    // The digit row: the window tells the focused screen that key states changed.
    screen->grabInitialFocus();
    settle();
    auto& computerKeys = screen->getComputerKeyboard();
    juce::juce_wchar down = 0;
    computerKeys.isCharacterDown = [&down] (juce::juce_wchar c) { return c == down; };
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    for (int t = 0; t < 3; ++t)
    {
        expectPlays (t, [&] { down = (juce::juce_wchar) ('1' + t); peer->handleKeyUpOrDown (true); settle (5); }, "digit key");
        down = 0;
        peer->handleKeyUpOrDown (false);
        settle (5);
    }
}
}
