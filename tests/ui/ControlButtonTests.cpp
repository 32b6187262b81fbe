/*
 * Tests the small button widgets in isolation: their layout, their colours in each state, and
 * which callbacks a pointer action or a paint sets off. Most tests run a table of cases, building
 * a fresh widget per row, setting its public fields and state, then painting it to an image or
 * sending it synthetic mouse events. Colours are mostly compared after blending over opaque black,
 * with a small tolerance. A closing test lays the widgets out on a review sheet for a person to
 * look at.
 */
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"
#include "ui/widgets/BasicControlButton.h"
#include "ui/widgets/CircleIconButton.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TransparentHotspot.h"
#include "ui/widgets/UiPalette.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
using Segment = TavikControlButton::Segment;

TEST (TavikControlButton, FaceGeometryFollowsSizeAndSegment)
{
    // One layout request and the result expected from it: size, segment and the icon and text
    // flags go in, the rest should come out.
    struct Case
    {
        const char* name;
        int width, height, segment;
        bool icon, text;
        juce::Rectangle<float> box;
        float corner;
        bool roundLeft, roundRight;
        juce::Rectangle<float> iconArea, textArea;
    };

    // A free side of the box is inset by 1 and a joined side by 0, so neighbours in a row meet
    // without a gap: at width 60 the left end spans 1 to 60, the middle 0 to 60 and the right end
    // 0 to 59. The corner never exceeds half the box's height: the asked 3 becomes 1 for a box 2
    // high and 0 for one without height. Sizes that would turn negative stop at zero.
    const Case cases[] = {
        { "standalone", 60, 22, Segment::standalone, false, true, { 1, 1, 58, 20 }, 3.0f, true, true, {}, { 4, 2, 52, 18 } },
        { "left end", 60, 22, Segment::leftEnd, false, true, { 1, 1, 59, 20 }, 3.0f, true, false, {}, { 4, 2, 52, 18 } },
        { "middle", 60, 22, Segment::middle, false, true, { 0, 1, 60, 20 }, 3.0f, false, false, {}, { 4, 2, 52, 18 } },
        { "right end", 60, 22, Segment::rightEnd, false, true, { 0, 1, 59, 20 }, 3.0f, false, true, {}, { 4, 2, 52, 18 } },
        { "4 px high", 60, 4, Segment::standalone, false, true, { 1, 1, 58, 2 }, 1.0f, true, true, {}, { 4, 2, 52, 0 } },
        { "1 px high", 60, 1, Segment::standalone, false, true, { 1, 1, 58, 0 }, 0.0f, true, true, {}, { 4, 2, 52, 0 } },
        { "icon and label", 60, 22, Segment::standalone, true, true, { 1, 1, 58, 20 }, 3.0f, true, true,
          { 4, 4.7f, 12.6f, 12.6f }, { 20, 2, 36, 18 } },
        { "icon alone", 60, 22, Segment::standalone, true, false, { 1, 1, 58, 20 }, 3.0f, true, true,
          { 23.7f, 4.7f, 12.6f, 12.6f }, { 4, 2, 52, 18 } },
        { "icon, narrow", 10, 22, Segment::standalone, true, true, { 1, 1, 8, 20 }, 3.0f, true, true,
          { -1.3f, 4.7f, 12.6f, 12.6f }, { 6, 2, 0, 18 } },
    };

    for (const auto& c : cases)
    {
        // The icon is centred vertically, (22 - 12.6) / 2 = 4.7. With a label it stands at x 4 and
        // the text starts at 20 but still ends at 56. Alone it is centred, (60 - 12.6) / 2 = 23.7.
        // At width 10 no room is left for text, so it is centred again and overhangs: (10 - 12.6)
        // / 2 = -1.3.
        const auto layout = TavikControlButton::layoutFor (c.width, c.height, c.segment, 3.0f, c.icon, c.text);
        EXPECT_EQ (layout.box, c.box) << c.name;
        EXPECT_FLOAT_EQ (layout.corner, c.corner) << c.name;
        EXPECT_EQ (layout.roundLeft, c.roundLeft) << c.name;
        EXPECT_EQ (layout.roundRight, c.roundRight) << c.name;
        // The icon's place comes from fractions that floats do not hold exactly, so it is compared
        // within a small distance, while the other rectangles must match exactly.
        EXPECT_TRUE (layout.iconArea.getTopLeft().getDistanceFrom (c.iconArea.getTopLeft()) < 1.0e-4f
                     && std::abs (layout.iconArea.getWidth() - c.iconArea.getWidth()) < 1.0e-4f) << c.name << ": " << layout.iconArea.toString();
        EXPECT_EQ (layout.textArea, c.textArea) << c.name;
    }
}

// A combination of state and flags with the fill it should give. The colour is written as ARGB, so
// its first byte is the alpha under test.
struct FaceColourCase
{
    const char* name;
    bool enabled, highlighted, filled, custom;
    juce::uint32 centre;   // the box's fill at its centre, over transparent black
};

TEST (TavikControlButton, FillFollowsStateAndEnablement)
{
    const juce::Colour base (0xff2080c0);
    // The translucent fill has alpha 38, doubled to 76 on hover. Disabling multiplies the alpha by
    // 0.4 whatever the fill, so the filled box goes from 255 to 102, which is 0x66. Custom colours
    // replace the base colour: hover lifts each channel by 15 to 17 steps, and in the last row it
    // is the filled flag, not the mouse state, that selects customDownFill.
    const FaceColourCase cases[] = {
        { "translucent", true, false, false, false, 0x262080c0 },
        { "translucent, hover", true, true, false, false, 0x4c2080c0 },
        { "translucent, disabled", false, false, false, false, 0x0f2080c0 },     // round (38 x 0.4) = 15
        { "translucent, disabled hover", false, true, false, false, 0x1e2080c0 }, // round (76 x 0.4) = 30
        { "filled", true, false, true, false, 0xff2080c0 },
        { "filled, disabled", false, false, true, false, 0x662080c0 },
        { "custom", true, false, false, true, 0xff102030 },
        { "custom, hover lightened", true, true, false, true, 0xff21303f },
        { "custom, pressed", true, false, true, true, 0xffeadfd2 },
    };

    for (const auto& c : cases)
    {
        juce::Component parent;
        // The label is empty so that no text covers the centre pixel sampled below.
        TavikControlButton button ({}, base);
        parent.addAndMakeVisible (button);
        parent.setEnabled (c.enabled);   // a disabled parent disables the button
        button.filled = c.filled;
        button.useCustomColours = c.custom;
        button.customFill = juce::Colour (0xff102030);
        button.customDownFill = UiPalette::cream;
        // Comes after the change of enablement, on which JUCE works out a button's state anew and
        // would drop a hover set earlier.
        button.setState (c.highlighted ? juce::Button::buttonOver : juce::Button::buttonNormal);

        // Over opaque black, so that translucent fills read back without premultiplication loss.
        const auto expected = juce::Colours::black.overlaidWith (juce::Colour (c.centre));
        const auto painted = pixelAt (paintView (button, 1.0f, juce::Colours::black), 30, 11);
        EXPECT_TRUE (coloursNear (painted, expected, 1))
            << c.name << ": " << expected.toDisplayString (true) << " expected, " << painted.toDisplayString (true) << " painted";
    }
}

TEST (TavikControlButton, OutlineAlphaScalesButTheLabelKeepsItsOwn)
{
    TavikControlButton button ("MMMMMMMM", juce::Colour (0xff2080c0));
    button.textColour = juce::Colour (0xffff0000);
    button.setEnabled (false);
    // At scale 2 the top image row holds only the outer half of the outline.
    const auto outline = paintView (button, 2.0f, juce::Colours::black).getPixelAt (60, 1);
    // 0x57 is the alpha expected of the outline on a disabled button, well above the 0x0f of the
    // disabled fill, so a sample that hit the fill instead would not match.
    EXPECT_TRUE (coloursNear (outline, juce::Colours::black.overlaidWith (juce::Colour (0x572080c0)), 2)) << outline.toDisplayString (true);

    // Wide letters leave some pixels fully covered by the text. Had the label been dimmed along
    // with the face, no pixel would come within 8 of pure red.
    const auto image = paintView (button);
    EXPECT_TRUE (imageContainsColour (image, image.getBounds(), juce::Colour (0xffff0000), 8)) << "label at full alpha";
}

TEST (TavikControlButton, SecondaryPressGoesToOnRightClickOnly)
{
    struct Case { const char* name; juce::ModifierKeys mods; bool handlerSet; int clicks, rightClicks; };
    // Without a handler a right click is not lost but falls back to onClick. The modifiers are
    // recorded in lastMouseMods in each case, which is how an owner can still tell the clicks
    // apart.
    const Case cases[] = {
        { "plain click", ViewEvents::leftButton, true, 1, 0 },
        { "right click", ViewEvents::rightButton, true, 0, 1 },
        { "right click without handler", ViewEvents::rightButton, false, 1, 0 },
        // Ctrl is the primary modifier here: a Ctrl-click is a click the owner reads from lastMouseMods.
        { "ctrl-click", ViewEvents::leftButton.withFlags (juce::ModifierKeys::ctrlModifier), true, 1, 0 },
    };

    for (const auto& c : cases)
    {
        TavikControlButton button ("x", UiPalette::stone);
        button.setVisible (true);
        int clicks = 0, rightClicks = 0;
        button.onClick = [&] { ++clicks; };

        if (c.handlerSet)
            button.onRightClick = [&] (const juce::MouseEvent&) { ++rightClicks; };

        ViewEvents::click (button, { 10.0f, 10.0f }, c.mods);
        EXPECT_EQ (clicks, c.clicks) << c.name;
        EXPECT_EQ (rightClicks, c.rightClicks) << c.name;
        EXPECT_EQ (button.lastMouseMods, c.mods.getRawFlags()) << c.name;
    }
}

TEST (TavikControlButton, HighlightChangesAreReportedWhenPainted)
{
    TavikControlButton button ("x", UiPalette::stone);
    std::vector<bool> reported;
    button.onHighlightChanged = [&] (bool on) { reported.push_back (on); };

    // Painted after each state, so that a change has its chance to be reported before the next
    // state replaces it.
    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonOver,
                              juce::Button::buttonDown, juce::Button::buttonNormal })
    {
        button.setState (state);
        paintView (button);
    }

    // Two reports for five paints: the first normal state changes nothing, the first hover gives
    // true, the repeated hover and the press still count as highlighted, and the return to normal
    // gives false.
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
}

TEST (BasicControlButton, TranslucentUnlessFilledAndDisablingChangesNothing)
{
    const juce::Colour base (0xff2080c0);
    struct Case { bool filled, highlighted, enabled; juce::uint32 centre; };
    // The third row is the contrast with TavikControlButton: a disabled button keeps alpha 0x26
    // here, where the other one fades to 0x0f.
    const Case cases[] = {
        { false, false, true, 0x262080c0 }, { false, true, true, 0x4c2080c0 },
        { false, false, false, 0x262080c0 }, { true, false, true, 0xff2080c0 },
    };

    for (const auto& c : cases)
    {
        BasicControlButton button ({}, base);
        button.filled = c.filled;
        button.setEnabled (c.enabled);
        button.setState (c.highlighted ? juce::Button::buttonOver : juce::Button::buttonNormal);
        const auto painted = pixelAt (paintView (button, 1.0f, juce::Colours::black), 30, 11);
        EXPECT_TRUE (coloursNear (painted, juce::Colours::black.overlaidWith (juce::Colour (c.centre)), 1))
            << "filled " << c.filled << ", highlighted " << c.highlighted << ", enabled " << c.enabled;
    }

    // The enter and exit callbacks come straight from the mouse events; no paint is needed between
    // them.
    BasicControlButton button ("x", base);
    int entered = 0, exited = 0;
    button.onMouseEnter = [&] { ++entered; };
    button.onMouseExit = [&] { ++exited; };
    ViewEvents::enter (button);
    ViewEvents::exit (button);
    EXPECT_EQ (entered, 1);
    EXPECT_EQ (exited, 1);
}

TEST (CircleIconButton, IconSizeTakesTheIconsOwnWhereUnset)
{
    struct Case { float width, height; juce::Point<float> offset; juce::Rectangle<float> area; };
    const auto* data = BinaryData::trim_cancel_icon_svg;
    const auto size = (size_t) BinaryData::trim_cancel_icon_svgSize;
    // Measured from the drawable itself, so the expectations follow the icon if its artwork
    // changes. The bounds are returned by value and outlive the temporary drawable.
    const auto own = juce::Drawable::createFromImageData (data, size)->getDrawableBounds();

    // The button is 40 x 40, so a 16-pixel icon starts at 20 - 8 = 12. A width or height of zero
    // or less is replaced by the icon's own, each on its own, as the second row shows. The offset
    // is added after centring: for 10 x 10 with (2, -3) the corner is 20 - 5 + 2 = 17 and 20 - 5 -
    // 3 = 12.
    const Case cases[] = {
        { 16.0f, 16.0f, {}, { 12.0f, 12.0f, 16.0f, 16.0f } },
        { 0.0f, 16.0f, {}, juce::Rectangle<float> (own.getWidth(), 16.0f).withCentre ({ 20.0f, 20.0f }) },
        { -1.0f, 0.0f, {}, own.withCentre ({ 20.0f, 20.0f }) },
        { 10.0f, 10.0f, { 2.0f, -3.0f }, { 17.0f, 12.0f, 10.0f, 10.0f } },
    };

    for (const auto& c : cases)
    {
        CircleIconButton button (data, size, c.width, c.height);
        button.iconOffset = c.offset;
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
        EXPECT_EQ (button.iconArea(), c.area) << c.width << " x " << c.height;
    }

    // Null data must leave a usable button without an icon, and iconArea has to cope with the
    // missing drawable.
    CircleIconButton empty (nullptr, 0, 16.0f, 16.0f);
    EXPECT_EQ (empty.icon, nullptr);
    EXPECT_TRUE (empty.iconArea().isEmpty());
}

TEST (CircleIconButton, CircleBrightensOnHover)
{
    CircleIconButton button (nullptr, 0, 0.0f, 0.0f);
    std::vector<bool> reported;
    button.onHighlightChanged = [&] (bool on) { reported.push_back (on); };

    // Takes the highest alpha along the middle row, which crosses the circle at its left and
    // right, so the test need not know where the edge lies. The button has no icon that could add
    // pixels of its own.
    const auto strongestOnTheCircle = [&]
    {
        const auto image = paintView (button);
        int alpha = 0;

        for (int x = 0; x < 40; ++x)
            alpha = juce::jmax (alpha, (int) image.getPixelAt (x, 20).getAlpha());

        return alpha;
    };

    const auto idle = strongestOnTheCircle();
    button.setState (juce::Button::buttonOver);
    const auto hovered = strongestOnTheCircle();

    EXPECT_LT (idle, hovered);
    // 0xb2 is 178, about 70 % of full alpha: an upper limit on the idle circle, which leaves room
    // for the hover to be stronger.
    EXPECT_LE (idle, 0xb2);
    // The idle paint reports nothing, because the button starts out not highlighted; only the
    // change to hover does.
    EXPECT_EQ (reported, std::vector<bool> { true });
}

TEST (TransparentHotspot, ClicksUnlessDraggedWithAnyButton)
{
    struct Case { const char* name; bool drag; juce::ModifierKeys mods; int clicks; };
    // Either button clicks, unlike TavikControlButton with its separate right-click handler. The
    // drag moves 13 pixels and ends inside the hotspot, so it is the movement, not leaving the
    // area, that cancels the click.
    const Case cases[] = {
        { "click", false, ViewEvents::leftButton, 1 },
        { "right click", false, ViewEvents::rightButton, 1 },
        { "drag", true, ViewEvents::leftButton, 0 },
    };

    for (const auto& c : cases)
    {
        TransparentHotspot hotspot;
        hotspot.setSize (20, 20);
        int clicks = 0;
        hotspot.onClick = [&] { ++clicks; };

        if (c.drag)
            ViewEvents::drag (hotspot, { 2.0f, 2.0f }, { 15.0f, 2.0f }, c.mods);
        else
            ViewEvents::click (hotspot, { 2.0f, 2.0f }, c.mods);

        EXPECT_EQ (clicks, c.clicks) << c.name;
        // The corner takes the mouse although nothing is painted there.
        EXPECT_TRUE (hotspot.hitTest (0, 0));
        EXPECT_TRUE (hotspot.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    }

    TransparentHotspot hotspot;
    hotspot.setSize (10, 10);
    // Invisible by default; the debug fill is pure red at alpha 64, laid over transparent black
    // and so read back as it was set.
    EXPECT_EQ (pixelAt (paintView (hotspot), 5, 5), juce::Colours::transparentBlack);
    hotspot.showDebugFill = true;
    EXPECT_EQ (pixelAt (paintView (hotspot), 5, 5), juce::Colour (0x40ff0000));
}

TEST (ControlButtons, ReviewSheet)
{
    ReviewSheet sheet ("control-buttons");

    // Sets the state anew on each call, so a button shown several times does not keep the hover or
    // press of its last picture. Reusing one button like this relies on add painting it at once.
    const auto add = [&sheet] (const char* caption, TavikControlButton& button, juce::Button::ButtonState state = juce::Button::buttonNormal)
    {
        button.setState (state);
        sheet.add (caption, button);
    };

    TavikControlButton plain ("SAVE", UiPalette::stone);
    add ("translucent", plain);
    add ("translucent, hovered", plain, juce::Button::buttonOver);
    add ("translucent, pressed", plain, juce::Button::buttonDown);

    TavikControlButton latched ("LOCK", UiPalette::peach);
    latched.filled = true;
    latched.textColour = juce::Colours::black;
    add ("filled", latched);

    TavikControlButton disabled ("OFF", UiPalette::stone);
    disabled.setEnabled (false);
    add ("disabled", disabled);

    TavikControlButton custom ("SOLO", {});
    custom.useCustomColours = true;
    custom.customFill = juce::Colour (0xff1f1d1a);
    custom.customDownFill = UiPalette::gold;
    custom.customText = UiPalette::gold;
    custom.customDownText = juce::Colour (0xff1f1d1a);
    custom.kerning = 0.06f;
    add ("custom colours", custom);
    add ("custom colours, hovered", custom, juce::Button::buttonOver);
    // Latching switches both custom colours together: the gold fill of customDownFill and the dark
    // customDownText that stays readable on it.
    custom.filled = true;
    add ("custom colours, latched", custom);

    TavikControlButton withIcon ("EXPORT", UiPalette::stone);
    withIcon.icon = juce::Drawable::createFromImageData (BinaryData::small_white_export_icon_svg,
                                                         BinaryData::small_white_export_icon_svgSize);
    withIcon.setSize (80, 22);
    add ("icon and label", withIcon);

    juce::Component row;
    row.setSize (240, 22);
    // Declared after the row, which does not own its children, so the buttons are destroyed first
    // and take themselves out of it.
    std::array<std::unique_ptr<TavikControlButton>, 4> stems;
    const char* names[] = { "VOCALS", "DRUMS", "BASS", "OTHER" };

    for (int i = 0; i < 4; ++i)
    {
        stems[(size_t) i] = std::make_unique<TavikControlButton> (names[i], UiPalette::trackColours[(size_t) i]);
        // Only the outer ends get round corners and an inset. Four buttons 60 wide, placed at 0,
        // 60, 120 and 180, fill the row's 240 exactly.
        stems[(size_t) i]->segment = i == 0 ? Segment::leftEnd : i == 3 ? Segment::rightEnd : Segment::middle;
        stems[(size_t) i]->filled = i == 1;
        row.addAndMakeVisible (*stems[(size_t) i]);
        stems[(size_t) i]->setTopLeftPosition (i * 60, 0);
    }

    sheet.add ("joined row", row);

    BasicControlButton basic ("RESET", UiPalette::stone);
    sheet.add ("basic", basic);
    basic.filled = true;
    basic.textColour = juce::Colours::black;
    sheet.add ("basic, filled", basic);

    CircleIconButton circle (BinaryData::trim_cancel_icon_svg, BinaryData::trim_cancel_icon_svgSize, 16.0f, 16.0f);
    sheet.add ("circle icon", circle);
    circle.setState (juce::Button::buttonOver);
    sheet.add ("circle icon, hovered", circle);

    TransparentHotspot hotspot;
    hotspot.setSize (60, 22);
    // Without the debug fill the picture would be empty, as a hotspot paints nothing.
    hotspot.showDebugFill = true;
    sheet.add ("hotspot, debug fill", hotspot);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
}
