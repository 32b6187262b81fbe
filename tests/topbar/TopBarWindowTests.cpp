/*
 * Drives the top bar of a real standalone editor by clicks in a desktop window and checks what the
 * processor and the screen do in answer. The fixture builds the processor and editor, closes what
 * covers the screen at startup and opens track page 1. The effects of a click arrive through the
 * message loop, so the tests pump messages until the awaited state shows, for at most 3000 ms,
 * before they check the details.
 */
#include "support/DesktopWindowTest.h"
#include "support/JuceTestEnvironment.h"
#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"

#include "processor/PluginProcessor.h"
#include "state/ProjectCommands.h"
#include "ui/cards/ProjectsOverlay.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "ui/topbar/PageTabComponent.h"
#include "ui/topbar/TopBarSection.h"
#include "ui/waveform/WaveformComponent.h"

#include <gtest/gtest.h>

namespace
{
// The standalone application's editor in a real window over the real processor, driven by the
// pointer through the window.
class TopBarWindowTest : public DesktopWindowTest
{
protected:
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        // Set before the editor is created, because the bar is built for a host or for the
        // standalone application and has no save button inside a host.
        processor->isStandalone = true;
        processor->prepareToPlay (48000.0, 256);
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        screen = dynamic_cast<RealtimeScreen*> (editor->getRootView().getMainScreen());
        ASSERT_NE (screen, nullptr);
        showInWindow (*editor);
        processor->startupWindowOpen = false;        // the splash has gone
        processor->projects.cardRequested = false;   // the card the application opens with, closed
        processor->activePage = 1;
        // Page 1 is track index 0, page 0 being the performance page. A failure here is fatal, so
        // the test body does not run against a screen that is still covered.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! screen->isAnyCardOpen() && screen->getWaveform (0).isShowing(); }, 3000));
    }

    void TearDown() override
    {
        // The editor goes before the processor it was created from; the screen pointer belongs to
        // the editor's tree and is dangling from here on.
        editor.reset();
        processor.reset();
        DesktopWindowTest::TearDown();
    }

    TopBarSection& bar() { return screen->getTopBar(); }

    void clickCentre (juce::Component& control)
    {
        // A failed assertion leaves only this helper, not the test that called it; the wait after
        // the click then reports the missing effect.
        ASSERT_TRUE (control.isShowing()) << control.getName();
        click (control, control.getLocalBounds().getCentre());
    }

    // The track whose page shows: exactly one waveform showing, or -1 for none.
    int shownTrackPage()
    {
        int shown = -1;

        // A second showing waveform turns the result into -2, and it stays -2 for further ones:
        // tracks 0 and 1 together give -1, 0, -2. An overlap of two pages therefore never equals
        // an awaited track.
        for (int t = 0; t < numTracks; ++t)
            if (screen->getWaveform (t).isShowing())
                shown = shown == -1 ? t : -2;

        return shown;
    }

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;
    RealtimeScreen* screen = nullptr;
};
}

TEST_F (TopBarWindowTest, SwitchingTabsShowsEachTracksPage)
{
    clickCentre (bar().getTab (0));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return shownTrackPage() == -1; }, 3000)) << "the performance page shows no track";
    EXPECT_EQ (processor->activePage.load(), 0);

    // The tab window still shows track A's tab: a click opens its page.
    clickCentre (bar().getTab (1));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return shownTrackPage() == 0; }, 3000));

    // Starts on track 0 and steps one track per click, so the page is always t + 1. Waiting on
    // each step keeps the next click from overtaking the page change.
    for (int t = 1; t < numTracks; ++t)
    {
        clickCentre (bar().getNextButton());
        ASSERT_TRUE (pumpMessagesUntil ([this, t] { return shownTrackPage() == t; }, 3000)) << "track " << t << ", shown " << shownTrackPage();
        EXPECT_EQ (processor->activePage.load(), t + 1);
        EXPECT_TRUE (bar().getTab (t + 1).isShowing());
        EXPECT_TRUE (bar().getTab (t + 1).isCurrent);
    }

    clickCentre (bar().getPrevButton());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return shownTrackPage() == numTracks - 2; }, 3000));

    ReviewSheet sheet ("topbar-window");
    sheet.add ("the standalone editor's screen on track H, switched to by the arrows", *screen);
    sheet.write();
}

TEST_F (TopBarWindowTest, TheSaveButtonSavesAProjectThatTheProjectsCardLists)
{
    auto* save = bar().getSaveButton();
    ASSERT_NE (save, nullptr);
    // Zero stands for a session not saved yet, which lets the wait below take a number above zero
    // as the finished save.
    ASSERT_EQ (processor->sessionNumber.load(), 0);

    clickCentre (*save);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return processor->sessionNumber.load() > 0; }, 3000));
    const auto session = processor->sessionNumber.load();

    clickCentre (*bar().getProjectsButton());
    auto* card = screen->getProjectsOverlay();
    ASSERT_NE (card, nullptr);
    // The list is awaited along with the card, since front() below needs an entry to exist.
    ASSERT_TRUE (pumpMessagesUntil ([card] { return card->isShowing() && card->getEntries().size() == 1; }, 3000));
    EXPECT_EQ (card->getEntries().front().sessionNumber, session);
    EXPECT_TRUE (card->getEntries().front().projectFile.existsAsFile());
    EXPECT_TRUE (card->getStatusText().startsWith ("1 saved project."));

    ReviewSheet sheet ("topbar-window-projects");
    sheet.add ("the projects card after the top bar's save", *screen);
    sheet.write();
}
