/*
 * Checks how CustomComboBoxLookAndFeel draws a juce::ComboBox and the rows of its popup list, by
 * painting into memory images and reading pixels back. The fixture holds one look and one 200 x 30
 * box that uses it. The box is painted through paintView, while rows go straight from
 * drawPopupMenuItem into a transparent image, so no popup has to open and alpha 0 means that
 * nothing was drawn there. Fonts and cursors are asked for directly, and the last test writes a
 * sheet of pictures to a file.
 */
#include "support/ReviewSheet.h"
#include "support/ViewImages.h"

#include "ui/widgets/CustomComboBoxLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
const juce::Colour white { 0xffffffff }, black { 0xff000000 }, highlight { 0xffd3d3d3 }, separator { 0xff808080 };
constexpr int tolerance = 2;

class CustomComboBoxLookAndFeelTest : public ::testing::Test
{
protected:
    CustomComboBoxLookAndFeelTest()
    {
        combo.addItemList ({ "1 Bar", "2 Bars", "4 Bars" }, 1);
        combo.setSelectedId (2, juce::dontSendNotification);
        combo.setBounds (0, 0, 200, 30);
        combo.setLookAndFeel (&lookAndFeel);
    }

    // The box drops its pointer to the look before either member is destroyed, since JUCE wants no
    // component still using a LookAndFeel when that goes.
    ~CustomComboBoxLookAndFeelTest() override { combo.setLookAndFeel (nullptr); }

    static juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& painter)
    {
        // The image starts cleared, so a pixel the painter leaves alone keeps alpha 0; the tests
        // for insets, separators and text extent rely on it.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        painter (g);
        return image;
    }

    // Draws one row, 20 pixels high, as a plain item without submenu, shortcut text or icon. A
    // null colour means that the item has none of its own.
    juce::Image item (int width, bool active, bool highlighted, const juce::Colour* colour = nullptr,
                      bool ticked = false, const juce::String& text = "2 Bars")
    {
        return paint (width, 20, [&] (juce::Graphics& g) {
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, 20 }, false, active, highlighted, ticked, false, text,
                                           {}, nullptr, colour);
        });
    }

    // Leftmost image column holding a pixel near colour, or -1.
    static int leftmostColumn (const juce::Image& image, juce::Colour colour)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            if (imageContainsColour (image, { x, 0, 1, image.getHeight() }, colour, 80))
                return x;

        return -1;
    }

    CustomComboBoxLookAndFeel lookAndFeel;
    juce::ComboBox combo;
};
}

TEST_F (CustomComboBoxLookAndFeelTest, ClosedBoxIsWhiteSquareWithOnePixelBorderAndDownArrow)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = paintView (combo, scale);
        // Takes positions in the box's own units and truncates to a pixel of the scaled image: x
        // 199.8 gives column 199 at scale 1 and 399 at scale 2, the last one in both.
        const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };

        for (const auto corner : { juce::Point<float> (0.2f, 0.2f), { 199.8f, 0.2f }, { 0.2f, 29.8f }, { 199.8f, 29.8f } })
            EXPECT_TRUE (coloursNear (at (corner.x, corner.y), black, tolerance)) << corner.toString();

        EXPECT_TRUE (coloursNear (at (1.5f, 1.5f), white, tolerance)) << "one pixel of border";
        EXPECT_TRUE (coloursNear (at (198.5f, 28.5f), white, tolerance));

        // Triangle (178.25, 18), (173.9, 12), (182.6, 12): solid at its middle, white just outside.
        EXPECT_TRUE (coloursNear (at (178.25f, 14.0f), black, tolerance));
        EXPECT_TRUE (coloursNear (at (178.25f, 11.5f), white, tolerance)) << "flat top at 12";
        EXPECT_TRUE (coloursNear (at (178.25f, 18.6f), white, tolerance)) << "tip at 18";
        EXPECT_TRUE (coloursNear (at (173.2f, 12.4f), white, tolerance)) << "left corner at 173.9";
        EXPECT_TRUE (coloursNear (at (183.3f, 12.4f), white, tolerance)) << "right corner at 182.6";
    }
}

TEST_F (CustomComboBoxLookAndFeelTest, PressedBoxLooksTheSame)
{
    const auto draw = [this] (bool down) {
        return paint (200, 30, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 200, 30, down, 171, 0, 29, 30, combo); });
    };

    EXPECT_EQ (compareImages (draw (false), draw (true), 0).differingPixels, 0);
}

TEST_F (CustomComboBoxLookAndFeelTest, BoxColourSetOnTheBoxWinsButTheListKeepsTheLooksHighlight)
{
    const juce::Colour own { 0xff40a0e0 };
    combo.setColour (juce::ComboBox::backgroundColourId, own);

    EXPECT_TRUE (coloursNear (pixelAt (paintView (combo), 100, 5), own, tolerance));
    EXPECT_TRUE (coloursNear (pixelAt (item (100, true, true), 50, 1), highlight, tolerance));
}

TEST_F (CustomComboBoxLookAndFeelTest, ItemRows)
{
    const juce::Colour red { 0xffd02020 };
    struct Row
    {
        const char* name;
        bool active, highlighted;
        const juce::Colour* own;
        bool filled;
        juce::Colour textColour;
    };
    // The fill needs an item that is both active and highlighted. Where it is drawn the text is
    // black, even for an item with its own colour; without it the own colour is used, also when
    // disabled.
    const Row rows[] = {
        { "active under the mouse", true, true, nullptr, true, black },
        { "active, not under the mouse", true, false, nullptr, false, black },
        { "disabled under the mouse", false, true, nullptr, false, black },
        { "own colour", true, false, &red, false, red },
        { "own colour, disabled", false, false, &red, false, red },
        { "own colour under the mouse", true, true, &red, true, black },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto image = item (100, row.active, row.highlighted, row.own);

        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the fill is inset by one pixel";
        EXPECT_EQ (image.getPixelAt (99, 19).getAlpha(), 0);
        // (1, 1) and (98, 18) are opposite corners of a 100 x 20 row less one pixel on each side,
        // so a fill that is shifted or too small fails at one of them.
        EXPECT_EQ (coloursNear (image.getPixelAt (1, 1), highlight, tolerance), row.filled);
        EXPECT_EQ (coloursNear (image.getPixelAt (98, 18), highlight, tolerance), row.filled);
        // An item that cannot be chosen is greyed: its colour at a third of its strength, never whole.
        const auto shown = row.active ? row.textColour : row.textColour.withMultipliedAlpha (0.35f);
        EXPECT_TRUE (imageContainsColour (image, image.getBounds(), shown, 40));
        EXPECT_FALSE (imageContainsColour (image, image.getBounds(), row.textColour == red ? black : red, 40));

        if (! row.active)
        {
            EXPECT_FALSE (imageContainsColour (image, image.getBounds(), row.textColour, 40));
        }
    }
}

TEST_F (CustomComboBoxLookAndFeelTest, SelectedItemShowsNoTick)
{
    EXPECT_EQ (compareImages (item (100, true, false, nullptr, true), item (100, true, false), 0).differingPixels, 0);
}

TEST_F (CustomComboBoxLookAndFeelTest, SeparatorIsOneGreyLineInsetFiveFromEachSide)
{
    struct Row { const char* name; int width, height; };
    // With insets of 5 the usual row has its line at x 5 to 94. A width of 8 would need x from 5
    // to below 3, and a height of 0 has no room, so both must draw nothing.
    const Row rows[] = { { "usual", 100, 10 }, { "narrower than the insets", 8, 10 }, { "no height", 100, 0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::Image image (juce::Image::ARGB, 120, 12, true);
        {
            // The Graphics object goes out of scope before the pixels are read, so that drawing a
            // context may hold back has reached the image.
            juce::Graphics g (image);
            // Active and highlighted are set and a text is given, yet only the line may appear:
            // the separator flag outranks them.
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, row.width, row.height }, true, true, true, false, false, "x", {},
                                           nullptr, nullptr);
        }

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const bool onLine = y == 0 && row.height > 0 && x >= 5 && x < row.width - 5;
                EXPECT_EQ (coloursNear (image.getPixelAt (x, y), separator, 0), onLine) << x << ", " << y;
                EXPECT_TRUE (onLine || image.getPixelAt (x, y).getAlpha() == 0) << x << ", " << y;
            }
        }
    }
}

TEST_F (CustomComboBoxLookAndFeelTest, TextIndentIsAWidthsTwentiethUpToFive)
{
    // The same text in rows of different widths: its left edge moves by the difference of indents.
    const auto leftAt = [this] (int width) { return leftmostColumn (item (width, true, false, nullptr, false, "H"), black); };
    // An H begins with a straight stem, and subtracting this row's left edge cancels the one pixel
    // inset and the glyph's own side bearing, leaving only the indent.
    const auto reference = leftAt (20);    // indent 1

    struct Row { int width, indent; };
    // The division drops the fraction: 39 / 20 gives 1 and 99 / 20 gives 4. At 100 the indent
    // reaches 5, and at 400 it stays there instead of growing to 20.
    for (const auto& row : { Row { 39, 1 }, Row { 60, 3 }, Row { 99, 4 }, Row { 100, 5 }, Row { 400, 5 } })
    {
        SCOPED_TRACE (row.width);
        EXPECT_EQ (leftAt (row.width) - reference, row.indent - 1);
    }
}

TEST_F (CustomComboBoxLookAndFeelTest, LongItemTextStaysOnOneLineInsideItsRow)
{
    const auto image = item (80, true, false, nullptr, false, "A very long musical length that cannot fit");
    juce::RectangleList<int> ink;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ink.addWithoutMerging ({ x, y, 1, 1 });

    // A row 80 wide has an indent of 80 / 20 = 4 inside the one pixel inset, so ink may cover x 5
    // to 74. A height under 16 leaves no room for a second line.
    EXPECT_GE (ink.getBounds().getX(), 1 + 4);
    EXPECT_LE (ink.getBounds().getRight(), 80 - 1 - 4);
    EXPECT_LT (ink.getBounds().getHeight(), 16);
}

TEST_F (CustomComboBoxLookAndFeelTest, FourteenPixelFontOnlyForLabelsInsideAComboBox)
{
    // A label counts as being in a combo box when its parent derives from juce::ComboBox, not just
    // when it is exactly that type.
    struct SubclassedBox : juce::ComboBox {};
    SubclassedBox subclassed;
    juce::Label inSubclass, loose;
    subclassed.addChildComponent (inSubclass);
    loose.setFont (juce::Font (30.0f));

    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (inSubclass).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (loose).getHeight(), 30.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (combo).getHeight(), 14.0f);
}

TEST_F (CustomComboBoxLookAndFeelTest, BoxAndItsTextLabelShowThePointingHand)
{
    EXPECT_TRUE (combo.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    ASSERT_EQ (combo.getNumChildComponents(), 1);
    EXPECT_TRUE (combo.getChildComponent (0)->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
}

TEST_F (CustomComboBoxLookAndFeelTest, ReviewSheet)
{
    ReviewSheet sheet ("combo-box");
    const auto onWhite = [&sheet] (const juce::String& caption, juce::Component& view) {
        sheet.add (caption, view.getWidth(), view.getHeight(), [&view] (juce::Graphics& g) {
            g.fillAll (juce::Colours::white);
            view.paintEntireComponent (g, true);
        });
    };
    onWhite ("closed, 200 x 30", combo);

    juce::ComboBox empty;
    empty.setTextWhenNothingSelected ("Choose a key");
    empty.setBounds (0, 0, 160, 26);
    empty.setLookAndFeel (&lookAndFeel);
    onWhite ("closed, nothing selected, 160 x 26", empty);
    empty.setLookAndFeel (nullptr);

    const juce::Colour red { 0xffd02020 };
    struct ListRow { bool separator, active, highlighted; const juce::Colour* own; const char* text; };
    const ListRow list[] = {
        { false, true, false, nullptr, "1 Bar" },
        { false, true, true, nullptr, "2 Bars (under the mouse)" },
        { false, true, false, nullptr, "4 Bars (selected: no tick)" },
        { true, true, false, nullptr, "" },
        { false, false, true, nullptr, "Disabled under the mouse" },
        { false, true, false, &red, "Own colour" },
        { false, true, false, nullptr, "A long item that has to be squeezed onto its single line" },
    };
    // Seven rows of 20 make 140; one of them is a separator 8 high, so 12 comes off and 128
    // remains. Another separator in the list needs another 12 taken off.
    const auto height = 20 * (int) std::size (list) - 12;
    sheet.add ("open list, 200 wide", 200, height, [&] (juce::Graphics& g) {
        lookAndFeel.drawPopupMenuBackground (g, 200, height);
        int y = 0;
        for (const auto& row : list)
        {
            const auto rowHeight = row.separator ? 8 : 20;
            lookAndFeel.drawPopupMenuItem (g, { 0, y, 200, rowHeight }, row.separator, row.active, row.highlighted,
                                           false, false, row.text, {}, nullptr, row.own);
            y += rowHeight;
        }
    });

    // Passes when the file was written; how the drawings look is not checked here.
    EXPECT_TRUE (sheet.write().existsAsFile());
}
