/*
 * Checks how an application's icon is found in the theme folders and rendered to pixels, against
 * real files and a real sound server. Each test writes icon files into the data folders the server
 * object has put into the environment, and most then start a player whose stream carries an icon
 * name. The code under test gets just the application identifier and has to go from the stream to
 * the icon name to the file. The last test does the same through the helper program, which runs as
 * a child process.
 */
#include "PrivateSoundServer.h"

#include "capture_helper/IconThemeLookup.h"
#include "capture_helper/ProcessIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using namespace TavikCapture;

namespace
{
// A red disc on a transparent square, as an application's PNG icon.
void writeDiscIcon (const juce::File& file, int side)
{
    file.getParentDirectory().createDirectory();
    juce::Image image (juce::Image::ARGB, side, side, true);
    {
        // The Graphics object has to be gone before the image is encoded, so that the drawing is
        // complete; hence the inner scope.
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        // The margin is an eighth of the side: 6 pixels at 48, leaving a disc 36 wide. That keeps
        // the corners transparent and the centre solid red.
        g.fillEllipse (image.getBounds().toFloat().reduced ((float) side / 8.0f));
    }

    juce::PNGImageFormat png;
    // FileOutputStream appends to an existing file, so the file must be new. Each test has a
    // folder of its own.
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (png.writeImageToStream (image, out));
}

void writeText (const juce::File& file, const char* text)
{
    // A failing ASSERT leaves this helper but not the test that called it.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

// The icon theme lives in the server's private data folders.
class ProcessIconTest : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so tests can count on a running
    // server.
    void SetUp() override { ASSERT_TRUE (server.getStartError().isEmpty()) << server.getStartError(); }

    // These two must match the folders the server sets as XDG_DATA_HOME and XDG_DATA_DIRS.
    juce::File userIcons() const   { return server.getFolder().getChildFile ("data/icons/hicolor"); }
    juce::File systemData() const  { return server.getFolder().getChildFile ("system-data"); }

    PrivateSoundServer server;
};

TEST_F (ProcessIconTest, ThemeLookupPrefersSizesFrom32UpThenScalableThenSmaller)
{
    // The lookup is judged by the path it returns, so the content need not be an image. "small"
    // exists at 16 and as scalable, "large" at 48 and 256, "old" in pixmaps alone.
    writeText (userIcons().getChildFile ("16x16/apps/small.png"), "x");
    writeText (systemData().getChildFile ("icons/hicolor/scalable/apps/small.svg"), "x");
    writeText (systemData().getChildFile ("icons/hicolor/256x256/apps/large.png"), "x");
    writeText (userIcons().getChildFile ("48x48/apps/large.png"), "x");
    writeText (systemData().getChildFile ("pixmaps/old.png"), "x");

    struct Case { juce::String name; juce::File expected; };
    const Case cases[] = {
        { "small", systemData().getChildFile ("icons/hicolor/scalable/apps/small.svg") },
        { "large", userIcons().getChildFile ("48x48/apps/large.png") },
        { "old", systemData().getChildFile ("pixmaps/old.png") },
        { "missing", {} },
        { "", {} },
        // Any program that plays sound names its own icon: nothing but a plain name is looked up.
        { systemData().getChildFile ("pixmaps/old.png").getFullPathName(), {} },
        { "/etc/passwd", {} },
        { "../pixmaps/old", {} },
        { "..", {} },
        { ".hidden", {} },
        { "old\\x", {} },
        { juce::String::repeatedString ("a", 256), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findApplicationIcon (c.name), c.expected) << c.name;
}

TEST_F (ProcessIconTest, APlayingApplicationsIconComesAs32By32PremultipliedBgra)
{
    // The source is 48 pixels wide and 32 are asked for, so the icon has to be scaled.
    writeDiscIcon (userIcons().getChildFile ("48x48/apps/tavik-disc.png"), 48);
    ASSERT_GE (server.startTonePlayer (440.0, "tavik.test.icon", "Icon Player", "tavik-disc"), 0);

    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE (renderProcessIcon ("tavik.test.icon", 32, pixels));
    // 32 * 32 pixels of 4 bytes.
    ASSERT_EQ (pixels.size(), 4096u);

    // Rows follow each other without padding: pixel (16, 16) starts at byte (16 * 32 + 16) * 4 =
    // 2112.
    const auto pixel = [&pixels] (int x, int y) { return pixels.data() + (y * 32 + x) * 4; };
    EXPECT_EQ (pixel (16, 16)[0], 0);     // blue
    EXPECT_EQ (pixel (16, 16)[2], 255);   // red
    EXPECT_EQ (pixel (16, 16)[3], 255);   // alpha
    EXPECT_EQ (pixel (0, 0)[3], 0);       // the corner stays transparent
    EXPECT_EQ (pixel (0, 0)[2], 0);       // and premultiplied: no colour without alpha
}

TEST_F (ProcessIconTest, NoApplicationOrNoIconLeavesThePixelsAlone)
{
    ASSERT_GE (server.startTonePlayer (440.0, "tavik.test.plain", "Plain Player"), 0);

    // Marker values: a failed call must neither clear nor resize the caller's buffer.
    std::vector<std::uint8_t> pixels { 1, 2, 3 };
    EXPECT_FALSE (renderProcessIcon ("tavik.test.plain", 32, pixels));
    EXPECT_FALSE (renderProcessIcon ("not.playing", 32, pixels));
    EXPECT_FALSE (renderProcessIcon ("TAVIK.test.plain", 32, pixels));   // exact identifiers only
    EXPECT_EQ (pixels, (std::vector<std::uint8_t> { 1, 2, 3 }));
}

TEST_F (ProcessIconTest, SelfTestIconCountsThePixelsWithAlpha)
{
    writeDiscIcon (userIcons().getChildFile ("32x32/apps/tavik-disc.png"), 32);
    ASSERT_GE (server.startTonePlayer (440.0, "tavik.test.icon", "Icon Player", "tavik-disc"), 0);

    struct Case { const char* identifier; int exitCode; const char* says; };
    const Case cases[] = {
        { "tavik.test.icon", 0, "Icon for tavik.test.icon: 32x32, 4096 bytes, " },
        { "not.playing", 1, "No icon for 'not.playing'." },
    };

    for (const auto& c : cases)
    {
        // The helper inherits this process's environment and so reaches the private server and its
        // icon folders.
        SpawnedProcess helper;
        ASSERT_TRUE (helper.start ({ TAVIK_CAPTURE_HELPER_PATH, "--selftest", juce::String ("--icon=") + c.identifier }).wasOk());
        const auto outcome = helper.waitForExit ({});
        EXPECT_EQ (outcome.exitCode, c.exitCode) << helper.getOutput();
        EXPECT_TRUE (helper.getOutput().contains (c.says)) << helper.getOutput();
        // The pixel count is checked for the successful case alone; 1024 is 32 * 32.
        EXPECT_TRUE (c.exitCode != 0 || helper.getOutput().contains ("/1024 pixels with alpha")) << helper.getOutput();
    }
}
}
