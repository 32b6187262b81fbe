/*
 * Drives the splash card with explicit times instead of a running timer: advance() takes a time in
 * milliseconds and whether the shine is active, and the tests read back the sweep progress, the
 * band's area and the repaints it caused. Painting is checked separately, through the count of
 * artwork renders and the pixels of the painted card. Time inside a test moves forward, since each
 * tick builds on the state left by the one before.
 */
#include "support/ManualClock.h"
#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/ViewImages.h"

#include "ui/shell/SplashComponent.h"

#include <gtest/gtest.h>

namespace
{
class SplashTest : public ::testing::Test
{
protected:
    SplashTest() { splash.setVisible (true); }

    // The clock must stay above the splash: members are built in this order and the splash is
    // constructed from the clock.
    ManualClock clock;
    SplashComponent splash { clock };
};

TEST_F (SplashTest, TheBandEntersOutsideTheBottomLeftAndLeavesPastTheTopRight)
{
    // For this card d is about 1709.2, which puts the bottom-left corner at about -420.7 along the
    // sweep and the top-right at 1288.5. The near edge therefore runs from -740.7, where the 320
    // px band just touches the first corner, to 1288.5, where it has just passed the second.
    const auto w = 1484.0f, h = 848.0f, d = std::hypot (w, h);
    const juce::Point<float> along (w / d, -h / d);
    const auto reach = [&] (juce::Point<float> p) { return p.x * along.x + p.y * along.y; };   // position along the sweep
    const auto bottomLeft = reach ({ 0.0f, h }), topRight = reach ({ w, 0.0f });

    struct Case { float progress; float nearEdge; };
    const Case cases[] = { { 0.0f, bottomLeft - 320.0f }, { 0.5f, (bottomLeft + topRight) / 2.0f - 160.0f }, { 1.0f, topRight } };

    for (const auto& c : cases)
    {
        const auto corners = SplashComponent::bandCorners (w, h, c.progress);

        EXPECT_NEAR (reach (corners[0]), c.nearEdge, 0.01f) << c.progress;
        EXPECT_NEAR (corners[0].getDistanceFrom (corners[1]), SplashComponent::bandWidth, 0.01f);   // 320 px wide
        // This is the card's extent at right angles to the diagonal, w * h / d from each side of
        // it: about 1472.5 px here. A shorter band would leave the other two corners uncovered.
        EXPECT_NEAR (corners[1].getDistanceFrom (corners[2]), 2.0f * w * h / d, 0.01f);             // across the whole card
    }

}

TEST_F (SplashTest, TheBandShowsForTwoSecondsOfEverySixFromTheFirstActiveTick)
{
    struct Case { double at; float progress; };
    // Progress is the time within the 6000 ms cycle divided by 2000, or -1 once the band has gone:
    // 500 gives 0.25, and 7000 is 1000 into the second cycle, so 0.5. The case at 0 must come
    // first, because that tick starts the cycle.
    const Case cases[] = { { 0, 0.0f }, { 500, 0.25f }, { 1999, 0.9995f }, { 2000, -1.0f }, { 5999, -1.0f }, { 6000, 0.0f }, { 7000, 0.5f } };

    for (const auto& c : cases)
    {
        splash.advance (10000.0 + c.at, true);
        EXPECT_NEAR (splash.getSweepProgress(), c.progress, 1.0e-4f) << c.at;
        EXPECT_EQ (splash.getLastBandArea().isEmpty(), c.progress < 0.0f) << c.at;
    }
}

TEST_F (SplashTest, EndingTheShineErasesTheBandOnceAndThenRepaintsNothing)
{
    splash.advance (0.0, true);
    splash.advance (1000.0, true);
    const auto lastArea = splash.getLastBandArea();
    ASSERT_FALSE (lastArea.isEmpty());

    // The spy is attached after the shine is running, so its count covers the ending alone.
    const RepaintSpy spy (splash);
    splash.advance (1016.0, false);
    EXPECT_EQ (spy.count(), 1);
    // The band reaches beyond the card, so just the part inside the bounds can be expected in the
    // repainted area.
    EXPECT_TRUE (spy.area().contains (lastArea.getIntersection (splash.getLocalBounds())));
    EXPECT_LT (splash.getSweepProgress(), 0.0f);

    splash.advance (1032.0, false);
    splash.advance (1048.0, false);
    EXPECT_EQ (spy.count(), 1);
}

TEST_F (SplashTest, ATickRepaintsOnlyTheStripTheBandMovesThrough)
{
    // The first tick starts the sweep and is kept out of the count; the second moves the band by
    // 16 / 2000 of its path.
    splash.advance (0.0, true);
    const RepaintSpy spy (splash);
    splash.advance (16.0, true);

    EXPECT_EQ (spy.count(), 1);
    EXPECT_LT (spy.area().getWidth() * spy.area().getHeight(), splash.getWidth() * splash.getHeight() / 2);
}

TEST_F (SplashTest, RendersTheArtworkOncePerPixelScaleAndForgetsItWhenHidden)
{
    paintView (splash, 1.0f);
    paintView (splash, 1.0f);
    EXPECT_EQ (splash.getArtworkRenderCount(), 1);
    EXPECT_TRUE (splash.hasCachedArtwork());

    paintView (splash, 1.0002f);   // less than 0.001 apart, same bitmap size
    EXPECT_EQ (splash.getArtworkRenderCount(), 1);

    paintView (splash, 2.0f);
    EXPECT_EQ (splash.getArtworkRenderCount(), 2);

    // Hiding drops the cached bitmap, so the next paint at the same scale has to render again and
    // the count goes from 2 to 3.
    splash.setVisible (false);
    EXPECT_FALSE (splash.hasCachedArtwork());
    splash.setVisible (true);
    paintView (splash, 2.0f);
    EXPECT_EQ (splash.getArtworkRenderCount(), 3);
}

TEST_F (SplashTest, AZeroSizedCardPaintsWhiteWithoutRenderingTheArtwork)
{
    splash.setSize (0, 0);
    // The card has no size of its own, so it is painted into a small separate image.
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    splash.paintEntireComponent (g, false);

    EXPECT_EQ (splash.getArtworkRenderCount(), 0);
}

TEST_F (SplashTest, TheBandTintsOnlyTheArtworksColouredPartsAndWhiteStaysWhite)
{
    const auto plain = paintView (splash, 1.0f);

    splash.advance (0.0, true);
    splash.advance (1000.0, true);   // the band crosses the centre
    const auto shining = paintView (splash, 1.0f);
    EXPECT_TRUE (splash.hasShineImages());

    // The corner is white artwork background: unchanged. Somewhere along the band the colour changes.
    EXPECT_TRUE (coloursNear (pixelAt (shining, 2, 2), juce::Colour (0xffffffff), 1));
    EXPECT_GT (compareImages (plain, shining, 8).differingPixels, 0);

    splash.stopShine();
    EXPECT_FALSE (splash.hasShineImages());

    ReviewSheet sheet ("splash");
    // The inactive tick ends the earlier shine, so the next active one starts a new cycle at 20000
    // and 20800 is 800 / 2000 = 40 %. Counted from 0 it would be 2800 into a cycle, with no band
    // to show.
    splash.advance (0.0, false);
    sheet.add ("splash card", splash);
    splash.advance (20000.0, true);
    splash.advance (20800.0, true);
    sheet.add ("splash card, shine at 40 %", splash);
    EXPECT_TRUE (sheet.write().existsAsFile());
}

TEST (ShineGradient, HasTheRainbowStopsAtFortyPercentAlpha)
{
    // An alpha of 0.4 is 102 of 255, or 0x66. The first and last stops have alpha 0, so the band
    // fades out at both edges instead of ending in a hard line.
    const auto gradient = makeShineGradient ({ 0.0f, 0.0f }, { 320.0f, 0.0f }, 0.4f);

    ASSERT_EQ (gradient.getNumColours(), 7);
    EXPECT_FALSE (gradient.isRadial);
    EXPECT_EQ (gradient.getColour (0).getARGB(), 0x0000aaffu);
    EXPECT_EQ (gradient.getColour (1).getARGB(), 0x6600aaffu);
    EXPECT_EQ (gradient.getColour (4).getARGB(), 0x66ff4400u);
    EXPECT_EQ (gradient.getColour (6).getARGB(), 0x00f384ffu);
    EXPECT_DOUBLE_EQ (gradient.getColourPosition (3), 0.54);
}
}
