#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/PlatformFolders.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// A home whose only program is a stand-in xdg-open that writes the arguments it was given, one
// per NUL-terminated field, into a file.
class DesktopLauncherTest : public ::testing::Test
{
protected:
    void installOpener()
    {
        const auto opener = home.getHome().getChildFile ("bin/xdg-open");
        opener.create();
        opener.replaceWithText ("#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\0' \"$@\" > \"$HOME/args.tmp\" && mv \"$HOME/args.tmp\" \"$HOME/args\"\n", false, false, "\n");
        opener.setExecutePermission (true);
    }

    juce::StringArray argumentsReceived() const
    {
        const auto file = home.getHome().getChildFile ("args");

        if (! pumpMessagesUntil ([&] { return file.existsAsFile(); }, 5000))
            return {};

        juce::MemoryBlock data;
        file.loadFileAsData (data);
        juce::StringArray fields;
        const auto* bytes = static_cast<const char*> (data.getData());

        for (size_t start = 0, i = 0; i < data.getSize(); ++i)
        {
            if (bytes[i] == 0)
            {
                fields.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
                start = i + 1;
            }
        }

        return fields;
    }

    ScopedTemporaryHome home;
};

TEST_F (DesktopLauncherTest, LinksReachTheHandlerAsOneArgumentUntouched)
{
    installOpener();
    const juce::URL link ("https://example.invalid/a b?x=1&y='2'");

    ASSERT_TRUE (DesktopLauncher::openLink (link).wasOk());
    EXPECT_EQ (argumentsReceived(), juce::StringArray (link.toString (true)));
}

TEST_F (DesktopLauncherTest, FoldersOpenByTheirAbsolutePath)
{
    installOpener();
    const auto folder = home.getHome().getChildFile ("-x; $(touch pwned) `touch pwned` 'q\"");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (DesktopLauncher::openFolder (folder).wasOk());
    EXPECT_EQ (argumentsReceived(), juce::StringArray (folder.getFullPathName()));
    EXPECT_FALSE (home.getHome().getChildFile ("pwned").exists()) << "no shell saw the path";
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

    pumpMessagesFor (50);
    EXPECT_FALSE (home.getHome().getChildFile ("args").exists()) << "nothing refused was started";
}

TEST_F (DesktopLauncherTest, WithoutAHandlerTheCallSaysSo)
{
    const auto result = DesktopLauncher::openLink (juce::URL ("https://example.invalid/"));
    EXPECT_TRUE (result.getErrorMessage().contains ("xdg-open was not found")) << result.getErrorMessage();
}

TEST_F (DesktopLauncherTest, DesktopFolderFollowsTheXdgUserDirectories)
{
    EXPECT_EQ (PlatformFolders::getUserDesktopFolder(), home.getHome().getChildFile ("Desktop"));

    home.getHome().getChildFile ("Bureau").createDirectory();
    home.getHome().getChildFile (".config/user-dirs.dirs").create();
    home.getHome().getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ (PlatformFolders::getUserDesktopFolder(), home.getHome().getChildFile ("Bureau"));
}
}
