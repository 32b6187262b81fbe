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

// The backdrop's kept picture, laid under a frame of narrow strips at a scaled window, gives the
// pixels a whole paint gives there: under the strips, nothing beside them.
TEST_F (BackgroundTest, AFrameOfStripsShowsWhatTheWholeBackdropShowsThere)
{
    // Painted inside a parent, as on the screen: a component keeps its picture only there.
    juce::Component screen;
    BackgroundSection background;
    screen.setBounds (0, 0, 1484, 819);
    screen.addAndMakeVisible (background);
    background.setBounds (screen.getLocalBounds());

    for (const auto scale : { 0.9f, 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        juce::RectangleList<int> strips;

        for (const auto x : { 3, 130, 131 + 8, 700, 1470 })
            strips.add ({ x, 60, 8, 137 });

        const auto paint = [&] (bool stripsOnly)
        {
            juce::Image image (juce::Image::ARGB, (int) std::ceil (1484.0f * scale), (int) std::ceil (819.0f * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));

            if (stripsOnly)
                g.reduceClipRegion (strips);

            screen.paintEntireComponent (g, true);

            if (! stripsOnly)
            {
                // The whole paint, cut to the strips afterwards.
                juce::Image cut (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
                juce::Graphics cg (cut);
                cg.addTransform (juce::AffineTransform::scale (scale));
                cg.reduceClipRegion (strips);
                cg.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
                return cut;
            }

            return image;
        };

        const auto whole = paint (false);
        const auto inStrips = paint (true);   // from the picture the whole paint kept
        EXPECT_EQ (compareImages (inStrips, whole, 0).differingPixels, 0);
    }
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
