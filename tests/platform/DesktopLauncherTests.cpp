#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/PlatformFolders.h"
#include "support/JuceTestEnvironment.h"
#include "support/NothingLeftBehind.h"
#include "support/ScopedTestEnvironment.h"
#include "support/StandInOpener.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The census is the first base, so it checks once the test is over: a handler that has ended was
// never the host's child, so none is left a zombie.
class DesktopLauncherTest : private NothingLeftBehind, public ::testing::Test
{
protected:
    // Not done in a constructor, because one test needs a home with no handler in it. Call it
    // before argumentsReceived(), which uses the opener without a null check.
    void installOpener()   { opener = std::make_unique<StandInOpener> (home.getHome()); }

    juce::StringArray argumentsReceived()   { return opener->takeArguments(); }

    // The opener is built inside this home, so home is declared first and destroyed last.
    ScopedTemporaryHome home;
    std::unique_ptr<StandInOpener> opener;
};

TEST_F (DesktopLauncherTest, LinksReachTheHandlerAsOneArgumentUntouched)
{
    installOpener();
    const juce::URL link ("https://example.invalid/a b?x=1&y='2'");

    ASSERT_TRUE (DesktopLauncher::openLink (link).wasOk());
    // Comparing whole arrays checks the count as well: a link split at its space or its ampersand
    // would arrive as more than one argument.
    EXPECT_EQ (argumentsReceived(), juce::StringArray (link.toString (true)));
}

TEST_F (DesktopLauncherTest, FoldersOpenByTheirAbsolutePath)
{
    installOpener();
    // The name begins with a dash, but the absolute path begins with a slash, so the handler
    // cannot take it for an option.
    const auto folder = home.getHome().getChildFile ("-x; $(touch pwned) `touch pwned` 'q\"");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (DesktopLauncher::openFolder (folder).wasOk());
    EXPECT_EQ (argumentsReceived(), juce::StringArray (folder.getFullPathName()));
    EXPECT_FALSE (home.getHome().getChildFile ("pwned").exists()) << "no shell saw the path";
}

TEST_F (DesktopLauncherTest, RevealAndOpenDocumentHandTheHandlerOnePathAndNoShell)
{
    installOpener();
    const auto folder = home.getHome().getChildFile ("$(touch x)");
    ASSERT_TRUE (folder.createDirectory());
    const auto document = folder.getChildFile ("notes `touch y`.txt");
    ASSERT_TRUE (document.replaceWithText ("text"));

    struct Case { const char* name; std::function<juce::Result()> call; juce::String expected; };
    // The calls are wrapped in functions so that each one launches inside the loop, and its
    // arguments are taken before the next starts. Revealing a file expects its parent folder,
    // while opening a document expects the file itself.
    const Case cases[] = {
        { "reveal a folder", [&] { return DesktopLauncher::revealInFileManager (folder); },   folder.getFullPathName() },
        { "reveal a file",   [&] { return DesktopLauncher::revealInFileManager (document); }, folder.getFullPathName() },
        { "open a document", [&] { return DesktopLauncher::openDocument (document); },        document.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.call().wasOk()) << c.name;
        EXPECT_EQ (argumentsReceived(), juce::StringArray (c.expected)) << c.name;
    }

    EXPECT_FALSE (home.getHome().getChildFile ("x").exists()) << "no shell saw the folder's name";
    EXPECT_FALSE (home.getHome().getChildFile ("y").exists()) << "no shell saw the file's name";
    EXPECT_TRUE (DesktopLauncher::openDocument (folder.getChildFile ("missing.txt")).getErrorMessage().contains ("does not exist"));
    EXPECT_TRUE (DesktopLauncher::revealInFileManager (folder.getChildFile ("missing")).getErrorMessage().contains ("does not exist"));
}

TEST_F (DesktopLauncherTest, RefusesWhatItCannotOpenWithAClearMessage)
{
    installOpener();

    struct Case { juce::String link; const char* message; };
    const Case cases[] = {
        { "file:///etc/passwd", "Only web links" },
        { "javascript:alert(1)", "Only web links" },
        { "--help", "Only web links" },
        { "", "Only web links" },
        { "https://", "no host" },
    };

    for (const auto& c : cases)
    {
        const auto result = DesktopLauncher::openLink (juce::URL (c.link));
        EXPECT_TRUE (result.failed()) << c.link;
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << c.link << ": " << result.getErrorMessage();
    }

    const auto missing = DesktopLauncher::openFolder (home.getHome().getChildFile ("missing"));
    EXPECT_TRUE (missing.getErrorMessage().contains ("does not exist")) << missing.getErrorMessage();

    // A handler runs as a process of its own, so one started by mistake gets 50 ms to show itself
    // before the check.
    pumpMessagesFor (50);
    EXPECT_FALSE (opener->wasLaunched()) << "nothing refused was started";
}

TEST_F (DesktopLauncherTest, WithoutAHandlerTheCallSaysSo)
{
    const auto result = DesktopLauncher::openLink (juce::URL ("https://example.invalid/"));
    EXPECT_TRUE (result.getErrorMessage().contains ("xdg-open was not found")) << result.getErrorMessage();
}

TEST_F (DesktopLauncherTest, DesktopFolderFollowsTheXdgUserDirectories)
{
    // With no user-dirs.dirs the answer is Desktop under the home, though that folder was not
    // created here. The second query must see the file written in between, so the first answer may
    // not be kept.
    EXPECT_EQ (PlatformFolders::getUserDesktopFolder(), home.getHome().getChildFile ("Desktop"));

    home.getHome().getChildFile ("Bureau").createDirectory();
    // create() makes the .config folder too, so the text that follows has a place to go.
    home.getHome().getChildFile (".config/user-dirs.dirs").create();
    home.getHome().getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ (PlatformFolders::getUserDesktopFolder(), home.getHome().getChildFile ("Bureau"));
}
}
