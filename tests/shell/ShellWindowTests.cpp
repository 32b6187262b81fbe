#include "FakeShellHost.h"

#include "platform/linux/DesktopClipboard.h"
#include "support/DesktopWindowTest.h"
#include "ui/shell/Infobar.h"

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

    void clickLogo (juce::ModifierKeys::Flags held)
    {
        auto& logo = *bar.getSettingsButton();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (held);
        click (logo, logo.getLocalBounds().getCentre(), juce::ModifierKeys (held | juce::ModifierKeys::leftButtonModifier));
    }

    FakeShellHost host;
    Infobar bar { host };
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

    clickLogo (juce::ModifierKeys::noModifiers);

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (DesktopClipboard::getText(), "before");
    EXPECT_EQ (host.hint, Infobar::settingsHint) << "the pointer rests on the logo";
}
