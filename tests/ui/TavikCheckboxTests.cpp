/*
 * Paints a checkbox into an image and samples single pixels, then sends it synthetic mouse events
 * and reads back its toggle state, click count and cursor. The fixture makes a visible box whose
 * part colours differ enough to tell which part drew a pixel, and finds the label by the bounds of
 * its colour. Expected positions follow one layout: a 16-wide box at the left, centred in the
 * height, with the label from x 24. The last test writes pictures to look at and asserts only that
 * the file exists.
 */
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/widgets/FontOptions.h"
#include "ui/widgets/TavikCheckbox.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour grey { 0xff808080 };
const juce::Colour fill { 0xff3050c0 }, outline { 0xff20a040 }, check { 0xffe0c020 }, text { 0xffd02090 };
constexpr int checkboxTolerance = 2;

class TavikCheckboxTest : public ::testing::Test
{
protected:
    // Colours far apart from each other, so a pixel tells which part drew it.
    std::unique_ptr<TavikCheckbox> make (int width, int height, const juce::String& label = "Label")
    {
        auto box = std::make_unique<TavikCheckbox> (label, FontOptions (14.0f).toFont());
        box->setBounds (0, 0, width, height);
        box->setVisible (true);    // an invisible button takes no clicks
        box->setBoxColours (fill, outline);
        box->setCheckColour (check);
        box->setTextColour (text);
        return box;
    }

    // Bounds of the solid pixels close to the colour, in image pixels, so a caller that painted at
    // scale 2 must double its limits. The alpha test drops the faint edges of glyphs, which keep
    // their colour over the transparent background. No match gives an empty rectangle, which the
    // tests read as no text.
    static juce::Rectangle<int> textPixels (const juce::Image& image, juce::Colour colour)
    {
        juce::RectangleList<int> found;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (coloursNear (image.getPixelAt (x, y), colour, 60) && image.getPixelAt (x, y).getAlpha() > 200)
                    found.addWithoutMerging ({ x, y, 1, 1 });

        return found.getBounds();
    }
};
}

TEST_F (TavikCheckboxTest, BoxCheckSquareAndLabelSitWhereTheHeightPutsThem)
{
    // boxTop is (height - 16) / 2 for the 16-high box: 24 gives 4, 17 gives 0.5, and 10 gives -3,
    // so the top 3 units are cut off.
    struct Row { const char* name; int height; float boxTop; };
    const Row rows[] = {
        { "height 24: box at y 4", 24, 4.0f },
        { "height 17: box on a half pixel", 17, 0.5f },
        { "height 10: box top cut off", 10, -3.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto box = make (200, row.height);
        box->setToggleState (true, juce::dontSendNotification);
        const float scale = 2.0f;    // half-pixel positions become whole image pixels
        const auto image = paintView (*box, scale);
        // Turns view coordinates into an image pixel by truncation. At scale 2, x 3.6 reads pixel
        // 7, the last before the check square starts at 4, and x 12.4 reads pixel 24, the first
        // after it ends at 12.
        const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

        // Outline 1.5 wide inside the box, then fill, then the 8 x 8 square from (4, top + 4).
        const auto top = row.boxTop;
        // At height 10 this sample would be at y -0.5, outside the image.
        if (top + 2.5f >= 0.0f)
        {
            EXPECT_TRUE (coloursNear (at (8.0f, top + 2.5f), fill, checkboxTolerance));
        }

        // x 15 lies in the right outline, which runs from 14.5 to 16. A checked box draws it in
        // the check colour, not in the outline colour set by make().
        EXPECT_TRUE (coloursNear (at (15.0f, top + 8.0f), check, checkboxTolerance)) << "a checked box's outline";
        EXPECT_TRUE (coloursNear (at (8.0f, top + 8.0f), check, checkboxTolerance));
        EXPECT_TRUE (coloursNear (at (3.6f, top + 8.0f), fill, checkboxTolerance));
        EXPECT_TRUE (coloursNear (at (12.4f, top + 8.0f), fill, checkboxTolerance));
        EXPECT_EQ (at (17.0f, (float) row.height * 0.5f).getAlpha(), 0) << "nothing between box and label";

        if (top > 0.0f)
        {
            EXPECT_EQ (at (8.0f, top - 0.5f).getAlpha(), 0) << "nothing above the box";
        }
        else
        {
            // With the top at -3, y 0 is already 3 into the box: past the 1.5 outline and 1 short
            // of the check square.
            EXPECT_TRUE (coloursNear (at (8.0f, 0.0f), fill, checkboxTolerance)) << "the outline's top is cut off";
        }

        const auto label = textPixels (image, text);
        EXPECT_GE (label.getX(), 24 * (int) scale);
        EXPECT_FALSE (label.isEmpty());
    }
}

TEST_F (TavikCheckboxTest, WidthOfTwentyFourOrLessDrawsNoLabel)
{
    // The label starts at x 24, so these widths leave it no room, a negative width, and an empty
    // view to paint.
    for (const int width : { 24, 20, 0 })
    {
        SCOPED_TRACE (width);
        auto box = make (width, 24);
        EXPECT_TRUE (textPixels (paintView (*box), text).isEmpty());
    }
}

TEST_F (TavikCheckboxTest, LongLabelEndsOnOneLineInsideItsArea)
{
    // The label area is 96 wide, too narrow for this text, and 60 high, so a second line would fit
    // if the label wrapped.
    auto box = make (120, 60, "Include Effect Tails (Reverb & Delay) and a great deal more besides");
    const auto label = textPixels (paintView (*box), text);

    EXPECT_GE (label.getX(), 24);
    EXPECT_LE (label.getRight(), 120);
    EXPECT_LT (label.getHeight(), 20) << "one line, centred";
    EXPECT_NEAR (label.getCentreY(), 30, 4);
}

TEST_F (TavikCheckboxTest, EachClickTogglesFromUnchecked)
{
    auto box = make (200, 24);
    int clicks = 0;
    box->onClick = [&] { ++clicks; };
    EXPECT_FALSE (box->getToggleState());

    for (const bool expected : { true, false, true })
    {
        ViewEvents::click (*box, { 8.0f, 12.0f });
        EXPECT_EQ (box->getToggleState(), expected);
    }

    EXPECT_EQ (clicks, 3);
}

TEST_F (TavikCheckboxTest, HoverShadesFillAndSquareButNotTheOutline)
{
    // The largest channel picks the direction for the whole colour. 230 is 0.902 of full, above
    // 0.9, so 230 x 5/6 gives 191 (0xbf). 229 is 0.898, so it becomes 255 - 26 x 5/6 = 233 (0xe9),
    // and its zero channels rise to 42 (0x2a).
    struct Row { const char* name; juce::uint32 fill, hoveredFill, check, hoveredCheck; };
    const Row rows[] = {
        { "default colours", 0xffffffff, 0xffd4d4d4, 0xff000000, 0xff2a2a2a },
        { "largest channel 230 darkens", 0xffe60000, 0xffbf0000, 0xff48423a, 0xff66615a },
        { "largest channel 229 brightens", 0xffe50000, 0xffe92a2a, 0xfff2b708, 0xffc99806 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto box = make (200, 24);
        box->setBoxColours (juce::Colour (row.fill), outline);
        box->setCheckColour (juce::Colour (row.check));
        box->setToggleState (true, juce::dontSendNotification);
        box->setState (juce::Button::buttonOver);
        const auto image = paintView (*box);

        // x 2 is fill, between the outline that ends at 1.5 and the square that starts at 4; x 0
        // is the outline.
        EXPECT_TRUE (coloursNear (pixelAt (image, 2, 12), juce::Colour (row.hoveredFill), checkboxTolerance));
        EXPECT_TRUE (coloursNear (pixelAt (image, 8, 12), juce::Colour (row.hoveredCheck), checkboxTolerance));
        EXPECT_TRUE (coloursNear (pixelAt (image, 0, 12), juce::Colour (row.check), checkboxTolerance)) << "outline unshaded";
    }
}

TEST_F (TavikCheckboxTest, HoldingTheButtonDownLooksLikeHovering)
{
    auto box = make (200, 24);
    box->setToggleState (true, juce::dontSendNotification);
    box->setState (juce::Button::buttonOver);
    const auto hovered = paintView (*box, 2.0f);
    box->setState (juce::Button::buttonDown);
    const auto down = paintView (*box, 2.0f);

    EXPECT_EQ (compareImages (hovered, down, 0).differingPixels, 0);
}

TEST_F (TavikCheckboxTest, DisabledDrawsGreyOverItsNormalFill)
{
    // A JUCE component counts as disabled when its parent is, so both rows must look the same
    // though the box's own flag differs.
    struct Row { const char* name; bool selfEnabled, parentEnabled; };
    const Row rows[] = {
        { "disabled itself", false, true },
        { "inside a disabled parent", true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::Component parent;
        parent.setBounds (0, 0, 200, 24);
        auto box = make (200, 24);
        parent.addAndMakeVisible (*box);
        box->setToggleState (true, juce::dontSendNotification);
        box->setEnabled (row.selfEnabled);
        parent.setEnabled (row.parentEnabled);

        const auto image = paintView (*box);
        EXPECT_TRUE (coloursNear (pixelAt (image, 0, 12), grey, checkboxTolerance));
        EXPECT_TRUE (coloursNear (pixelAt (image, 8, 12), grey, checkboxTolerance));
        EXPECT_TRUE (coloursNear (pixelAt (image, 2, 12), fill, checkboxTolerance));
        EXPECT_FALSE (textPixels (image, grey).isEmpty());
        EXPECT_TRUE (textPixels (image, text).isEmpty());

        ViewEvents::enter (*box, { 8.0f, 12.0f });
        EXPECT_TRUE (box->getMouseCursor() == juce::MouseCursor::NormalCursor);
    }
}

TEST_F (TavikCheckboxTest, PointerShowsTheHandOnlyWhileOverAnEnabledCheckbox)
{
    auto box = make (200, 24);

    ViewEvents::enter (*box, { 8.0f, 12.0f });
    EXPECT_TRUE (box->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    ViewEvents::exit (*box, { 300.0f, 12.0f });
    EXPECT_TRUE (box->getMouseCursor() == juce::MouseCursor::NormalCursor);
}

TEST_F (TavikCheckboxTest, ReviewSheet)
{
    ReviewSheet sheet ("checkbox", juce::Colour (0xff2b2927));
    struct Row { const char* caption; bool checked, hovered, enabled; int width; const char* label; };
    const Row rows[] = {
        { "unchecked", false, false, true, 220, "Hard Limiter (Clip Prevention)" },
        { "checked", true, false, true, 220, "Hard Limiter (Clip Prevention)" },
        { "checked, hovered", true, true, true, 220, "Hard Limiter (Clip Prevention)" },
        { "unchecked, hovered", false, true, true, 220, "Hard Limiter (Clip Prevention)" },
        { "disabled, checked", true, false, false, 220, "Hard Limiter (Clip Prevention)" },
        { "long label", true, false, true, 160, "Include Effect Tails (Reverb & Delay)" },
    };

    for (const auto& row : rows)
    {
        // The export dialog's default colours on white.
        juce::Component backdrop;
        backdrop.setBounds (0, 0, row.width, 24);
        TavikCheckbox box (row.label, FontOptions (14.0f).toFont());
        box.setBounds (backdrop.getLocalBounds());
        backdrop.addAndMakeVisible (box);
        box.setToggleState (row.checked, juce::dontSendNotification);
        box.setEnabled (row.enabled);
        // Set after the box is shown and enabled, because a JUCE button works out its state afresh
        // when either changes and would drop the hover.
        box.setState (row.hovered ? juce::Button::buttonOver : juce::Button::buttonNormal);
        // The painter refers to this iteration's box, so it is valid only until the iteration
        // ends. White goes down first because the checkbox leaves the area around its box and
        // label transparent.
        sheet.add (juce::String ("dialog, ") + row.caption, row.width, 24, [&] (juce::Graphics& g) {
            g.fillAll (juce::Colours::white);
            box.paintEntireComponent (g, true);
        });
    }

    // The reel card's colours on its dark card.
    TavikCheckbox hd ("HD Quality", FontOptions (14.0f).toFont());
    hd.setBounds (0, 0, 140, 24);
    hd.setTextColour (juce::Colour (0xffffffff));
    // The outline is transparent, so the unchecked box shows its fill only; once checked, the
    // outline takes the check colour.
    hd.setBoxColours (juce::Colour (0xff48423a), juce::Colour (0x00000000));
    hd.setCheckColour (juce::Colour (0xfff2b708));
    sheet.add ("reel card, unchecked", hd);
    hd.setToggleState (true, juce::dontSendNotification);
    sheet.add ("reel card, checked", hd);
    hd.setState (juce::Button::buttonOver);
    sheet.add ("reel card, checked, hovered", hd);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
