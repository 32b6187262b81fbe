#include "FakeShellHost.h"

#include "platform/linux/DesktopClipboard.h"
#include "support/DesktopWindowTest.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewEvents.h"
#include "ui/shell/Infobar.h"
#include "ui/shell/RelativeTimeText.h"

namespace
{
class InfobarWindowTest : public DesktopWindowTest
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModifierKeys::currentModifiers = {};
        DesktopWindowTest::TearDown();
    }

    // The click goes straight to the logo: the window's own pointer events would replace the
    // modifier keys with the ones the system holds. Without `thenSettle` it returns as soon as the
    // click has been handled.
    void clickLogo (juce::ModifierKeys::Flags held, bool thenSettle = true)
    {
        auto& logo = *bar.getSettingsButton();
        movePointer (logo, logo.getLocalBounds().getCentre());
        ASSERT_TRUE (pumpMessagesUntil ([&logo] { return logo.isMouseOver (true); }, 5000)) << "the pointer reached the logo";
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (held);
        ViewEvents::click (logo, logo.getLocalBounds().getCentre().toFloat(),
                           juce::ModifierKeys (held | juce::ModifierKeys::leftButtonModifier));
        juce::ModifierKeys::currentModifiers = {};

        if (thenSettle)
            settle();
    }

    ScopedTemporaryHome home;
    FakeShellHost host;
    Infobar bar { host.context };
};
}

TEST_F (InfobarWindowTest, ShiftOnTheLogoCopiesTheDiagnosticsText)
{
    showInWindow (bar);
    DesktopClipboard::copyText ("before");
    host.diagnostics = "Engine: 2 voices\nSample rate: 48000";

    clickLogo (juce::ModifierKeys::shiftModifier);

    EXPECT_EQ (DesktopClipboard::getText(), host.diagnostics);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu with Shift";
}

TEST_F (InfobarWindowTest, APlainClickOnTheLogoOpensTheSettingsMenu)
{
    showInWindow (bar);
    DesktopClipboard::copyText ("before");

    clickLogo (juce::ModifierKeys::noModifiers, false);

    // The menu opens during the click, as a modal window of its own. It is looked for at once: a
    // menu closes itself when none of the application's windows holds the focus for a moment,
    // which a busy virtual display's window manager can cause while the menu window maps.
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (DesktopClipboard::getText(), "before");
    EXPECT_EQ (host.hint.get(), Infobar::settingsHint) << "the pointer rests on the logo";
}

TEST_F (InfobarWindowTest, TheScreenshotMessageOutlivesTheLogosOwnHover)
{
    host.editor.setSize (100, 60);
    showInWindow (bar);

    clickLogo (juce::ModifierKeys::altModifier);
    settleUntil ([&] { return home.getHome().getChildFile ("Desktop").getNumberOfChildFiles (juce::File::findFiles) == 1; }, hangGuardMs);

    EXPECT_EQ (host.hint.get(), Infobar::screenshotHint) << "the pointer still rests on the logo";
    EXPECT_EQ (home.getHome().getChildFile ("Desktop").getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (InfobarWindowTest, HoldingShiftOverTheLogoShowsTheBuildDate)
{
    showInWindow (bar);
    auto& logo = *bar.getSettingsButton();
    auto held = juce::ModifierKeys();
    bar.heldModifiers = [&held] { return held; };
    movePointer (logo, logo.getLocalBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&logo] { return logo.isMouseOver (true); }, 5000)) << "the pointer reached the logo";
    ASSERT_EQ (host.hint.get(), Infobar::settingsHint);

    struct Step { const char* name; int flags; juce::String expected; };
    const Step steps[] = {
        { "Shift pressed", juce::ModifierKeys::shiftModifier, "Build Date: " + RelativeTimeText() },
        { "Shift released", 0, Infobar::settingsHint },
        { "Shift and Command", juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier, "Build Date: " + RelativeTimeText() },
        { "Shift released, Command kept", juce::ModifierKeys::commandModifier, "Build Date: " + RelativeTimeText() },
    };

    for (const auto& step : steps)
    {
        held = juce::ModifierKeys (step.flags);
        host.tick.tick();
        EXPECT_EQ (host.hint.get(), step.expected) << step.name;
    }
}
