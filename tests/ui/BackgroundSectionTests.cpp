#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewImages.h"

#include "processor/PluginProcessor.h"
#include "ui/screen/BackgroundSection.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{
class BackgroundTest : public ::testing::Test
{
protected:
    BackgroundTest()
    {
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    }

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;
};

TEST_F (BackgroundTest, DrawsTheFadedBandTheTiledPictureAndTheRule)
{
    BackgroundSection background;
    background.setBounds (0, 0, 1600, 819);   // wider than the design: the band stops, the rest spans
    background.setVisible (true);
    const auto image = paintView (background);

    // The band's opaque top quarter is dark grey up to x = 1483 and absent beyond.
    EXPECT_TRUE (coloursNear (pixelAt (image, 10, 5), juce::Colour (0xff1f1f1f), 2));
    EXPECT_TRUE (coloursNear (pixelAt (image, 1483, 5), juce::Colour (0xff1f1f1f), 2));
    EXPECT_FALSE (coloursNear (pixelAt (image, 1550, 5), juce::Colour (0xff1f1f1f), 2));

    // The rule spans the full width, brightest in the middle.
    EXPECT_TRUE (coloursNear (pixelAt (image, 800, BackgroundSection::ruleY), juce::Colour (0xff3c3938), 2));
    EXPECT_TRUE (coloursNear (pixelAt (image, 0, BackgroundSection::ruleY), juce::Colour (0xff1e2224), 3));
    EXPECT_TRUE (coloursNear (pixelAt (image, 1599, BackgroundSection::ruleY), juce::Colour (0xff1e2224), 3));

    // The picture tiles from the top-left corner: one tile's width on, the same pixel.
    EXPECT_EQ (pixelAt (image, 100, 300), pixelAt (image, 842, 300));
}

TEST_F (BackgroundTest, FallsBackToAFlatColourWithoutThePicture)
{
    BackgroundSection background;
    background.setBounds (0, 0, 1484, 819);
    background.setVisible (true);
    background.setBackgroundImage ({});
    const auto image = paintView (background);

    EXPECT_EQ (pixelAt (image, 300, 400), juce::Colour (0xff12161a));
    EXPECT_TRUE (coloursNear (pixelAt (image, 742, BackgroundSection::ruleY), juce::Colour (0xff3c3938), 2));
}

TEST_F (BackgroundTest, ClipsTheRuleAndTheBandOnAShortArea)
{
    BackgroundSection background;
    background.setBounds (0, 0, 400, 60);
    background.setVisible (true);
    const auto image = paintView (background);

    EXPECT_EQ (image.getHeight(), 60);
    EXPECT_TRUE (coloursNear (pixelAt (image, 200, 5), juce::Colour (0xff1f1f1f), 2));

    ReviewSheet sheet ("background_section");
    BackgroundSection full;
    full.setBounds (0, 0, 1484, 819);
    full.setVisible (true);
    sheet.add ("background section, 1484 x 819", full);
    EXPECT_TRUE (sheet.write().existsAsFile());
}
}
