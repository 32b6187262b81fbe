#include "platform/linux/DesktopClipboard.h"
#include "platform/linux/SpawnedProcess.h"
#include "processor/DebugInfoReport.h"
#include "support/StandaloneEditorWindowTest.h"
#include "support/ViewEvents.h"
#include "ui/shell/Infobar.h"

namespace
{
const juce::File xclip ("/usr/bin/xclip");

// Everything after the build's age, which may have moved on between two builds of the report.
juce::String withoutBuildAge (const juce::String& report)
{
    return report.fromFirstOccurrenceOf ("\nApplication: ", true, false);
}

class DebugInfoClipboardTest : public StandaloneEditorWindowTest
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModifierKeys::currentModifiers = {};
        StandaloneEditorWindowTest::TearDown();
    }

    // The click reaches the button directly with Shift held: the window's own pointer events would
    // replace the modifier keys with the ones the display holds.
    void shiftClickSettings()
    {
        auto* bar = dynamic_cast<Infobar*> (editor->getRootView().getInformationBar());
        ASSERT_NE (bar, nullptr);
        auto& button = *bar->getSettingsButton();
        movePointer (button, button.getLocalBounds().getCentre());
        ASSERT_TRUE (pumpMessagesUntil ([&button] { return button.isMouseOver (true); }, 5000));

        const auto shift = juce::ModifierKeys::shiftModifier;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (shift);
        ViewEvents::click (button, button.getLocalBounds().getCentre().toFloat(),
                           juce::ModifierKeys (shift | juce::ModifierKeys::leftButtonModifier));
        juce::ModifierKeys::currentModifiers = {};
    }

    // The clipboard as another program on the display reads it; our message loop runs meanwhile,
    // since it is the owner that answers the request.
    juce::String readWithXclip()
    {
        SpawnedProcess reader;
        const auto started = reader.start ({ xclip.getFullPathName(), "-o", "-selection", "clipboard" });
        EXPECT_TRUE (started.wasOk()) << started.getErrorMessage();

        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        const auto outcome = reader.waitForExit ([deadline]
        {
            pumpMessagesFor (5);
            return juce::Time::getMillisecondCounter() > deadline;
        });
        EXPECT_TRUE (outcome.succeeded());
        return reader.getOutput();
    }
};
}

TEST_F (DebugInfoClipboardTest, ShiftOnTheSettingsButtonPutsTheReportOnTheXClipboard)
{
    if (! xclip.existsAsFile())
        GTEST_SKIP() << "xclip is not installed (scripts/setup.sh installs it)";

    showInWindow (*editor);
    processor->startupWindowOpen = false;
    ASSERT_TRUE (DesktopClipboard::copyText ("before"));
    runBlock();

    shiftClickSettings();
    pumpMessagesFor (50);

    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no settings menu";
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no settings menu";

    const auto copied = readWithXclip();
    EXPECT_TRUE (copied.startsWith ("Debug Info: \n\n-- Processor --\nBuilt: "));
    EXPECT_TRUE (copied.contains ("\nApplication: Tavik Sampler\n"));
    EXPECT_EQ (withoutBuildAge (copied), withoutBuildAge (buildDebugInfoReport (*processor)));
}
