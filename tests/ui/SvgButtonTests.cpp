/*
 * Checks the button in two layers: the drawable that forms its face, and the button that sizes
 * itself from that face, derives a hover image, filters mouse input and paints a label. Most tests
 * build a button, set its public fields directly and then send it mouse events or paint it into an
 * image. The fields take effect at different moments: the tint is used when setImages() runs,
 * while the busy and disabled flags are set after construction and still decide what later events
 * and paints do. The spinner has no timer, so whoever owns the button has to advance it.
 */
#include "support/JuceTestEnvironment.h"
#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"
#include "ui/widgets/ButtonFaceDrawable.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/SvgButton.h"
#include "ui/widgets/UiPalette.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour red { 0xffff0000 }, green { 0xff00ff00 };

// Returns a button at the origin that has been made visible, with black text and a font height of
// 14. Padding defaults to 0, so the button is then exactly as large as its face.
std::unique_ptr<SvgButton> makeButton (const juce::Drawable& face, const juce::String& text = {},
                                       bool disabled = false, std::function<void()> onClick = {}, float padding = 0.0f)
{
    auto button = std::make_unique<SvgButton> ("button", text, face, juce::Font (14.0f), juce::Colour (0xff000000), 14.0f,
                                               0.0f, 0.0f, padding, disabled, std::move (onClick));
    button->setVisible (true);
    return button;
}

juce::Image paintDrawable (const juce::Drawable& drawable, int imageWidth, int imageHeight)
{
    // The image starts transparent and the drawable is drawn at full opacity, so the pixels read
    // from it are the drawable's own colours.
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    drawable.draw (g, 1.0f);
    return image;
}

TEST (ButtonFace, HasAFaceAndAnOutlineOnlyWhenThick)
{
    struct Case { float thickness; int children; juce::Rectangle<float> outline; float corner; };
    // The stroke is centred on its path, so the path is inset by half the thickness to keep the
    // outer edge on the face's border. With thickness 1 the inset is 0.5, which leaves 211 - 1 =
    // 210 by 26 - 1 = 25 and a corner of 2 - 0.5 = 1.5.
    const Case cases[] = {
        { 0.0f, 1, {}, 0.0f },
        { 1.0f, 2, { 0.5f, 0.5f, 210.0f, 25.0f }, 1.5f },
        { 2.0f, 2, { 1.0f, 1.0f, 209.0f, 24.0f }, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto face = createButtonFaceDrawable (UiPalette::dialogButtonFace, juce::Colours::black, 211.0f, c.thickness);
        ASSERT_EQ (face->getNumChildComponents(), c.children) << "thickness " << c.thickness;
        // The bounds are the same for every thickness: an outline must not make the face larger,
        // since the button takes its size from it.
        EXPECT_EQ (face->getDrawableBounds().toNearestInt(), juce::Rectangle<int> (0, 0, 211, 26));

        const auto* body = dynamic_cast<juce::DrawableRectangle*> (face->getChildComponent (0));
        ASSERT_NE (body, nullptr);
        EXPECT_EQ (body->getRectangle().getBoundingBox(), juce::Rectangle<float> (0.0f, 0.0f, 211.0f, 26.0f));
        EXPECT_EQ (body->getCornerSize(), juce::Point<float> (2.0f, 2.0f));
        EXPECT_EQ (body->getFill().colour, UiPalette::dialogButtonFace);
        EXPECT_EQ (body->getStrokeType().getStrokeThickness(), 0.0f);

        if (c.children == 2)
        {
            const auto* edge = dynamic_cast<juce::DrawableRectangle*> (face->getChildComponent (1));
            ASSERT_NE (edge, nullptr);
            EXPECT_EQ (edge->getRectangle().getBoundingBox(), c.outline) << "thickness " << c.thickness;
            EXPECT_EQ (edge->getCornerSize(), juce::Point<float> (c.corner, c.corner));
            // The outline has no fill of its own; an opaque one would hide the body, which is the
            // child below it.
            EXPECT_EQ (edge->getFill().colour, juce::Colours::transparentBlack);
            EXPECT_EQ (edge->getStrokeFill().colour, juce::Colours::black);
            EXPECT_EQ (edge->getStrokeType().getStrokeThickness(), c.thickness);
        }
    }
}

TEST (SvgButton, SizesItselfFromTheDrawableAndPadding)
{
    const auto face = createButtonFaceDrawable (juce::Colours::black, {}, 127.0f, 0.0f);
    SvgButton button ("b", "Go", *face, juce::Font (12.0f), juce::Colours::white, 15.0f, 10.7f, 3.2f, 4.5f, false, {});

    // Position and size are cut to whole pixels, not rounded: 10.7 becomes 10 and 127 + 4.5 =
    // 131.5 becomes 131. The padding is added once to each dimension, not once per side, so the
    // height is 26 + 4.5, cut to 30.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (10, 3, 131, 30));
    // The separate height argument overrides the height of the font passed in, which was 12.
    EXPECT_FLOAT_EQ (button.font.getHeight(), 15.0f);
    EXPECT_TRUE (button.isEnabled());
    EXPECT_FALSE (button.spinner.isVisible());
    EXPECT_TRUE (button.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    SvgButton off ("b", "Go", *face, juce::Font (12.0f), juce::Colours::white, 15.0f, 0.0f, 0.0f, 0.0f, true, {});
    EXPECT_FALSE (off.isEnabled());
    EXPECT_TRUE (off.getMouseCursor() == juce::MouseCursor::NormalCursor);
}

TEST (SvgButton, SpinnerIsACentredSquareOfHalfTheSmallerSide)
{
    struct Case { int width, height; juce::Rectangle<int> spinner; };
    // Whole-number division throughout: for 127 by 26 the side is 26 / 2 = 13, x is (127 - 13) / 2
    // = 57 and y is (26 - 13) / 2 = 6. An odd remainder goes to the right and the bottom, and an
    // empty button gives an empty spinner.
    const Case cases[] = { { 40, 20, { 15, 5, 10, 10 } }, { 21, 21, { 5, 5, 10, 10 } }, { 127, 26, { 57, 6, 13, 13 } },
                           { 0, 0, { 0, 0, 0, 0 } } };
    const auto face = createButtonFaceDrawable (juce::Colours::black, {}, 10.0f, 0.0f);

    for (const auto& c : cases)
    {
        auto button = makeButton (*face);
        button->setSize (c.width, c.height);
        EXPECT_EQ (button->spinner.getBounds(), c.spinner) << c.width << " x " << c.height;
    }
}

TEST (SvgButton, HoverImageIsDerivedOnlyWithAVisibleTint)
{
    const auto whiteWithRedEdge = createButtonFaceDrawable (juce::Colours::white, red, 40.0f, 4.0f);
    auto button = makeButton (*whiteWithRedEdge);

    button->setImages (*whiteWithRedEdge, nullptr);
    EXPECT_EQ (button->hoverImage, nullptr) << "a transparent tint derives nothing";

    // The lowest alpha above zero is enough to derive an image; the test is for a tint that is not
    // fully transparent, not for a strong one.
    button->hoverTint = green.withAlpha ((juce::uint8) 0x01);
    button->setImages (*whiteWithRedEdge, nullptr);
    ASSERT_NE (button->hoverImage, nullptr);

    button->hoverTint = green;
    // Setting hoverTint alone does not rebuild the image, so setImages() is called again after
    // each change of the tint.
    button->setImages (*whiteWithRedEdge, nullptr);
    const auto hover = paintDrawable (*button->hoverImage, 40, 26);
    EXPECT_EQ (hover.getPixelAt (20, 13), green) << "white took the tint";
    // y = 1 falls inside the 4 px red outline, while the centre pixel above lies on the white
    // body.
    EXPECT_EQ (hover.getPixelAt (20, 1), red) << "other colours stay";

    const auto given = createButtonFaceDrawable (UiPalette::amber, {}, 40.0f, 0.0f);
    // The green tint is still set here, so this shows that an explicit hover image takes
    // precedence over a derived one.
    button->setImages (*whiteWithRedEdge, given.get());
    EXPECT_EQ (paintDrawable (*button->hoverImage, 40, 26).getPixelAt (20, 13), UiPalette::amber) << "a given hover wins";
}

TEST (SvgButton, BusyOrDisabledSuppressInput)
{
    struct Case { bool disabledFlag, busy; bool clicks, rightClicks, hovers; };
    // Busy blocks everything, whether or not the button is also disabled. Disabled alone blocks
    // both kinds of press but still reports the pointer entering and leaving.
    const Case cases[] = {
        { false, false, true, true, true },
        { true, false, false, false, true },
        { false, true, false, false, false },
        { true, true, false, false, false },
    };
    const auto face = createButtonFaceDrawable (juce::Colours::black, {}, 40.0f, 0.0f);

    for (const auto& c : cases)
    {
        int clicks = 0, rightClicks = 0, hovers = 0;
        // The button is built enabled and the flags are set afterwards, so the suppression seen
        // here comes from the fields and not from the constructor's argument.
        auto button = makeButton (*face, {}, false, [&] { ++clicks; });
        button->disabled = c.disabledFlag;
        button->busy = c.busy;
        button->onRightClick = [&] (const juce::MouseEvent&) { ++rightClicks; };
        // Enter and exit share one counter, so a button that reports hovering ends at 2.
        button->onMouseEnter = [&] { ++hovers; };
        button->onMouseExit = [&] { ++hovers; };

        ViewEvents::enter (*button);
        // One left and one right press are sent in every case. A click count of 2 would mean that
        // the right press had also run the click callback.
        ViewEvents::click (*button, { 5.0f, 5.0f });
        ViewEvents::click (*button, { 5.0f, 5.0f }, ViewEvents::rightButton);
        ViewEvents::exit (*button);

        const auto name = testing::Message() << "disabled " << c.disabledFlag << ", busy " << c.busy;
        EXPECT_EQ (clicks, c.clicks ? 1 : 0) << name << ": a right press never clicks";
        EXPECT_EQ (rightClicks, c.rightClicks ? 1 : 0) << name;
        EXPECT_EQ (hovers, c.hovers ? 2 : 0) << name << ": the pointer is not over a view without a display";
    }

    int clicks = 0;
    auto button = makeButton (*face, {}, false, [&] { ++clicks; });
    ViewEvents::click (*button, { 5.0f, 5.0f }, ViewEvents::rightButton);
    EXPECT_EQ (clicks, 0) << "without onRightClick a right press does nothing either";
}

TEST (SvgButton, LabelIsDimmedWhenDisabledAndHiddenWhenBusy)
{
    // With a transparent face, any alpha found in the painted image must come from the label.
    const auto clear = createButtonFaceDrawable (juce::Colours::transparentBlack, {}, 60.0f, 0.0f);

    struct Case { bool disabledFlag, busy; juce::String text; juce::uint8 alpha; };
    // 0xb2 is 178 of 255, so a disabled label is drawn at about 70 % opacity. A busy button and an
    // empty text both leave the image fully transparent.
    const Case cases[] = {
        { false, false, "MMM", 0xff }, { true, false, "MMM", 0xb2 }, { false, true, "MMM", 0 }, { false, false, "", 0 },
    };

    for (const auto& c : cases)
    {
        auto button = makeButton (*clear, c.text, c.disabledFlag);
        button->textColour = juce::Colour (0x40ff0000);   // its own alpha never counts
        button->busy = c.busy;
        // A visible spinner would add pixels of its own and spoil the measurement for the busy
        // case.
        button->spinner.setVisible (false);

        const auto image = paintView (*button);
        // The strongest alpha is taken because the edges of the glyphs are antialiased; only
        // pixels fully inside a stroke show the opacity the label was drawn with.
        juce::uint8 strongest = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = juce::jmax (strongest, image.getPixelAt (x, y).getAlpha());

        EXPECT_EQ (strongest, c.alpha) << "text \"" << c.text << "\", disabled " << c.disabledFlag << ", busy " << c.busy;
    }
}

TEST (SvgButton, SupersamplingFitsTheDrawableToTheWholeButton)
{
    const auto face = createButtonFaceDrawable (red, {}, 40.0f, 0.0f);

    struct Case { bool supersample, centre; juce::Point<int> probe; bool covered; };
    // The face is 40 by 26 and the button 50 by 36. Fitting keeps the proportions, so the scale is
    // the smaller of 50 / 40 = 1.25 and 36 / 26 = 1.38, which gives 50 by 32.5. Centred, that
    // leaves 1.75 px clear at the top, so the pixel row at y = 1 is just a quarter covered and
    // fails the opaque check below. At its own size the face is 40 wide and cannot reach x = 45.
    const Case cases[] = {
        { true, false, { 45, 5 }, true },    // stretched over the padding
        { false, false, { 45, 5 }, false },  // drawn at its own size
        { false, false, { 20, 13 }, true },
        { true, false, { 25, 1 }, true },    // fitted to the top-left
        { true, true, { 25, 1 }, false },    // fitted and centred: a band above it stays clear
    };

    for (const auto& c : cases)
    {
        auto button = makeButton (*face, {}, false, {}, 10.0f);
        ASSERT_EQ (button->getBounds(), juce::Rectangle<int> (0, 0, 50, 36));
        button->supersample = c.supersample;
        button->centreDrawable = c.centre;

        const auto pixel = paintView (*button).getPixelAt (c.probe.x, c.probe.y);
        EXPECT_EQ (pixel.getAlpha() == 0xff && pixel.getRed() == 0xff, c.covered)
            << "supersample " << c.supersample << ", centre " << c.centre << " at " << c.probe.toString();
    }
}

TEST (SvgButton, ReviewSheet)
{
    ReviewSheet sheet ("svg-buttons");
    const auto font = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont();

    struct Face { const char* caption; juce::Colour fill, outline; float width, thickness; juce::Colour text; };
    const Face faces[] = {
        { "dialog: black", juce::Colours::black, {}, 211.0f, 0.0f, juce::Colours::white },
        { "dialog: dark grey", juce::Colour (0xff2a2a2a), {}, 211.0f, 0.0f, juce::Colours::white },
        { "dialog: white, outline", juce::Colours::white, juce::Colours::black, 211.0f, 1.0f, juce::Colours::black },
        { "dialog: light grey, outline", juce::Colour (0xffd4d4d4), juce::Colours::black, 211.0f, 1.0f, juce::Colours::black },
        { "advert: amber", UiPalette::amber, {}, 127.0f, 0.0f, juce::Colours::black },
    };

    for (const auto& f : faces)
    {
        const auto face = createButtonFaceDrawable (f.fill, f.outline, f.width, f.thickness);
        SvgButton button ("b", "Continue", *face, font, f.text, 14.0f, 0.0f, 0.0f, 0.0f, false, {});
        button.supersample = false;
        // The button is gone at the end of each pass, before write() runs, so the sheet has to
        // draw it during this call.
        sheet.add (f.caption, button);
    }

    const auto face = createButtonFaceDrawable (juce::Colours::black, {}, 211.0f, 0.0f);
    SvgButton disabled ("b", "Disabled", *face, font, juce::Colours::white, 14.0f, 0.0f, 0.0f, 0.0f, true, {});
    sheet.add ("disabled label", disabled);

    SvgButton busy ("b", "Busy", *face, font, juce::Colours::white, 14.0f, 0.0f, 0.0f, 0.0f, false, {});
    busy.busy = true;
    // The spinner is made visible by hand, next to the flag, as the owner of a busy button would
    // do.
    busy.spinner.setVisible (true);
    sheet.add ("busy", busy);

    const auto icon = juce::Drawable::createFromImageData (BinaryData::small_white_export_icon_svg,
                                                           BinaryData::small_white_export_icon_svgSize);
    SvgButton iconButton ("icon", {}, *icon, font, juce::Colours::white, 14.0f, 0.0f, 0.0f, 8.0f, false, {});
    // The tint has to be set before setImages(), which derives the gold hover image from it.
    iconButton.hoverTint = UiPalette::gold;
    iconButton.setImages (*icon, nullptr);
    sheet.add ("icon, supersampled", iconButton);
    // Forces the hovered state without a real pointer, so the same button can be added to the
    // sheet a second time.
    iconButton.setState (juce::Button::buttonOver);
    sheet.add ("icon, hovered (gold tint)", iconButton);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
}

TEST (SvgButton, TheSpinnerStepsOnlyWhenItsOwnerAdvancesItWhileBusy)
{
    const auto face = createButtonFaceDrawable (juce::Colours::black, {}, 127.0f, 0.0f);
    SvgButton button ("b", "Go", *face, juce::Font (12.0f), juce::Colours::white, 15.0f, 0.0f, 0.0f, 0.0f, false, {});
    button.setVisible (true);
    RepaintSpy spy (button);

    button.spinner.advance();
    // Letting messages run for a while would expose a timer inside the spinner, which a check
    // straight after advance() could miss.
    pumpMessagesFor (60);
    EXPECT_EQ (spy.count(), 0) << "hidden while the button is idle, and no timer of its own";

    button.spinner.setVisible (true);
    // Showing the spinner causes a repaint of its own; the reset leaves the count to the step that
    // follows.
    spy.reset();
    button.spinner.advance();
    EXPECT_EQ (spy.count(), 1);
}
