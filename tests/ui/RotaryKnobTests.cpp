/*
 * Tests a rotary knob from the inside out: the slider's snapping and mouse handling, the knob's
 * layout, value text and forwarded callbacks, and the look-and-feel's geometry, colours and
 * painted arc. The knob owns a slider and a look-and-feel, and hover state travels from the
 * slider's callbacks into the look-and-feel before the knob's own handlers run. Most checks call
 * the calculating methods directly; one reads painted pixels, and a review sheet draws the main
 * states.
 */
#include "support/JucePrinters.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/TavikRotaryKnob.h"
#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

TEST (TavikSlider, SnapsNearWholeNumbersOnlyWithoutAnInterval)
{
    struct Case { double interval; bool snapping; double attempted, expected; };
    // Without an interval a value close to a whole number is pulled onto it: 2.96 and 3.05 both
    // become 3, but 2.94 is 0.06 away and stays. An interval of 0.5 turns the pull off, so 2.96
    // passes through unchanged.
    const Case cases[] = {
        { 0.0, true, 2.96, 3.0 }, { 0.0, true, 2.94, 2.94 }, { 0.0, true, -0.04, 0.0 }, { 0.0, true, -2.5, -2.5 },
        { 0.0, true, 3.05, 3.0 }, { 0.0, false, 2.96, 2.96 }, { 0.5, true, 2.96, 2.96 },
    };

    for (const auto& c : cases)
    {
        TavikSlider slider (juce::Slider::LinearHorizontal);
        slider.setRange (-10.0, 10.0, c.interval);
        slider.snapToWholeNumbers = c.snapping;
        EXPECT_DOUBLE_EQ (slider.snapValue (c.attempted, juce::Slider::absoluteDrag), c.expected)
            << c.attempted << ", interval " << c.interval << ", snapping " << c.snapping;
    }
}

TEST (TavikSlider, DefaultsAreTheFrameworksButForTheModeSwapKeys)
{
    TavikSlider slider (juce::Slider::RotaryHorizontalVerticalDrag);
    const auto rotary = slider.getRotaryParameters();

    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Angles run clockwise from twelve o'clock. The sweep is 1.6 pi long, and its middle, 1.2 pi +
    // 0.8 pi = 2 pi, points straight up.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.2f * pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.8f * pi);
    EXPECT_FALSE (slider.getVelocityBasedMode());
    EXPECT_DOUBLE_EQ (slider.getVelocitySensitivity(), 1.0);
    EXPECT_EQ (slider.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ (slider.getVelocityOffset(), 0.0);
    EXPECT_TRUE (slider.getVelocityModeIsSwappable());
    EXPECT_TRUE (slider.snapToWholeNumbers);
}

TEST (TavikSlider, RightButtonReportsItsPressAndNothingElse)
{
    TavikSlider slider (juce::Slider::LinearHorizontal);
    slider.setBounds (0, 0, 200, 20);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (50.0);
    slider.setVisible (true);

    juce::StringArray calls;
    slider.onMouseDown = [&] (const juce::MouseEvent& e) { calls.add (e.mods.isRightButtonDown() ? "right down" : "down"); };
    slider.onMouseDrag = [&] { calls.add ("drag"); };
    slider.onMouseUp = [&] { calls.add ("up"); };
    slider.onMouseEnter = [&] { calls.add ("enter"); };

    ViewEvents::enter (slider, {});
    // An enter with the right button held must add no second "enter" to the list.
    slider.mouseEnter (ViewEvents::mouse (slider, {}, ViewEvents::rightButton));
    // With the left button, moving 80 pixels along a 200 pixel slider would change the value. Here
    // only the press is reported, the value stays at 50 and mouseIsDown is not set.
    ViewEvents::drag (slider, { 100.0f, 10.0f }, { 180.0f, 10.0f }, ViewEvents::rightButton);
    EXPECT_EQ (calls, juce::StringArray ({ "enter", "right down" }));
    EXPECT_DOUBLE_EQ (slider.getValue(), 50.0);
    EXPECT_FALSE (slider.mouseIsDown);

    calls.clear();
    // The left press and release share one position, so no "drag" is expected between "down" and
    // "up".
    slider.mouseDown (ViewEvents::mouse (slider, { 100.0f, 10.0f }));
    EXPECT_TRUE (slider.mouseIsDown);
    EXPECT_TRUE (slider.getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
    slider.mouseUp (ViewEvents::mouse (slider, { 100.0f, 10.0f }));
    EXPECT_FALSE (slider.mouseIsDown);
    EXPECT_TRUE (slider.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (calls, juce::StringArray ({ "down", "up" }));
}

TEST (TavikRotaryKnob, LaysOutTheDialAndTwoTextLines)
{
    struct Case { int width, height; juce::Rectangle<int> dial, label, value; };
    // The rows agree with 30 pixels of the height being held back for text: 90 leaves a dial 60
    // high, while 30 and 12 leave none. The dial's height stops at zero instead of going negative,
    // and the text lines keep 14 pixels each even where they reach past the bottom of the knob.
    const Case cases[] = {
        { 60, 90, { 0, 0, 60, 60 }, { 0, 60, 60, 14 }, { 0, 74, 60, 14 } },
        { 60, 30, { 0, 0, 60, 0 }, { 0, 0, 60, 14 }, { 0, 14, 60, 14 } },
        { 60, 12, { 0, 0, 60, 0 }, { 0, 0, 60, 14 }, { 0, 14, 60, 14 } },
    };

    for (const auto& c : cases)
    {
        TavikRotaryKnob knob ("Speed", juce::Font (13.0f));
        knob.setSize (c.width, c.height);
        EXPECT_EQ (knob.slider->getBounds(), c.dial) << c.height;
        EXPECT_EQ (knob.labelLineArea(), c.label) << c.height;
        EXPECT_EQ (knob.valueLineArea(), c.value) << c.height;
    }
}

TEST (TavikRotaryKnob, ValueLineUsesTheFormatterOrTwoDecimals)
{
    struct Case { double value; bool formatter; const char* text; };
    const Case cases[] = { { 0.0, false, "0.00" }, { 12.5, false, "12.50" }, { -3.456, false, "-3.46" }, { 12.5, true, "+12 st" } };

    for (const auto& c : cases)
    {
        TavikRotaryKnob knob ("Pitch", juce::Font (13.0f));
        // The range must be set before the value, since the slider limits values to its current
        // range and 12.5 or -3.456 would not fit the framework's default of 0 to 10.
        knob.slider->setRange (-24.0, 24.0, 0.0);
        knob.slider->snapToWholeNumbers = false;
        knob.slider->setValue (c.value, juce::dontSendNotification);

        if (c.formatter)
            knob.valueToText = [] (double) { return juce::String ("+12 st"); };

        EXPECT_EQ (knob.valueLineText(), c.text);
    }
}

TEST (TavikRotaryKnob, ForwardsTheSlidersCallbacks)
{
    TavikRotaryKnob knob ("Pitch", juce::Font (13.0f));
    knob.slider->setRange (0.0, 10.0, 1.0);
    juce::StringArray calls;
    knob.onValueChange = [&] (double v) { calls.add ("value " + juce::String (v)); };
    knob.onDragStart = [&] { calls.add ("start"); };
    knob.onDragEnd = [&] { calls.add ("end"); };
    // Writing hovered into the text proves the order: the flag is already 1 when the enter handler
    // runs and already 0 when the exit handler runs.
    knob.onMouseEnter = [&] { calls.add ("enter " + juce::String ((int) knob.knobLookAndFeel.hovered)); };
    knob.onMouseExit = [&] { calls.add ("exit " + juce::String ((int) knob.knobLookAndFeel.hovered)); };

    knob.slider->onMouseEnter();
    // The synchronous notification puts "value 4" in the list before the next line runs; an
    // asynchronous one would arrive too late for the comparison.
    knob.slider->setValue (4.0, juce::sendNotificationSync);
    knob.slider->onDragStart();
    knob.slider->onDragEnd();
    knob.slider->onMouseExit();

    EXPECT_EQ (calls, juce::StringArray ({ "enter 1", "value 4", "start", "end", "exit 0" }));
    EXPECT_EQ (knob.slider->findColour (juce::Slider::rotarySliderOutlineColourId), UiPalette::knobOutline);
    EXPECT_EQ (knob.slider->findColour (juce::Slider::rotarySliderFillColourId), UiPalette::cream);
    EXPECT_EQ (&knob.slider->getLookAndFeel(), &knob.knobLookAndFeel);
}

TEST (RotaryKnobLookAndFeel, DialGeometry)
{
    struct Case
    {
        const char* name;
        int x, y, width, height;
        float position, fromProportion;
        juce::Point<float> centre;
        float radius, fromAngle, toAngle;
        juce::Point<float> outer, inner;
    };

    const auto start = 1.2f * pi, end = 2.8f * pi;
    // The radius is half the shorter side less 6, so 60 gives 24 and 40 gives 14. The pointer runs
    // from 0.45 of the radius to 4 short of it: with radius 24 that is 10.8 to 20 from the centre,
    // or y 19.2 to y 10. A side under 12 counts as 12, which puts the centre at 6 and the radius
    // at 0.
    const Case cases[] = {
        { "square, at the middle", 0, 0, 60, 60, 0.5f, 0.0f, { 30, 30 }, 24.0f, start, 2.0f * pi, { 30, 10 }, { 30, 19.2f } },
        { "wide, offset", 10, 5, 100, 40, 0.5f, 0.0f, { 60, 25 }, 14.0f, start, 2.0f * pi, { 60, 15 }, { 60, 18.7f } },
        { "from zero, backwards", 0, 0, 60, 60, 0.25f, 0.5f, { 30, 30 }, 24.0f, 2.0f * pi, 1.6f * pi,
          { 30.0f - 20.0f * std::sin (0.4f * pi), 30.0f - 20.0f * std::cos (0.4f * pi) },
          { 30.0f - 10.8f * std::sin (0.4f * pi), 30.0f - 10.8f * std::cos (0.4f * pi) } },
        { "smaller than 12 px", 0, 0, 10, 30, 0.5f, 0.0f, { 6, 15 }, 0.0f, start, 2.0f * pi, { 6, 19 }, { 6, 15 } },
    };

    for (const auto& c : cases)
    {
        // The value's angle is start plus position times the sweep: 0.25 gives 1.2 pi + 0.4 pi =
        // 1.6 pi. The arc starts at the angle of fromProportion, so toAngle may be smaller than
        // fromAngle.
        const auto g = RotaryKnobLookAndFeel::geometryFor (c.x, c.y, c.width, c.height, c.position, start, end, c.fromProportion);
        EXPECT_EQ (g.centre, c.centre) << c.name;
        EXPECT_FLOAT_EQ (g.radius, c.radius) << c.name;
        EXPECT_NEAR (g.fromAngle, c.fromAngle, 1.0e-5f) << c.name;
        EXPECT_NEAR (g.toAngle, c.toAngle, 1.0e-5f) << c.name;
        EXPECT_LT (g.pointerOuter.getDistanceFrom (c.outer), 1.0e-4f) << c.name << ": " << g.pointerOuter.toString();
        EXPECT_LT (g.pointerInner.getDistanceFrom (c.inner), 1.0e-4f) << c.name << ": " << g.pointerInner.toString();
    }
}

TEST (RotaryKnobLookAndFeel, ColoursFollowHoverAndDimming)
{
    struct Case { bool hovered, dimmed; juce::uint32 track, value; };
    // Dimming wins over hovering: both dimmed rows keep the normal colours at alpha 0x66, which is
    // 40 percent. Hovering alone changes the hue of both parts and makes only the track
    // translucent.
    const Case cases[] = {
        { false, false, 0xff39352e, 0xffeadfd2 },
        { true, false, 0x4cf8ca96, 0xfff8ca96 },
        { false, true, 0x6639352e, 0x66eadfd2 },
        { true, true, 0x6639352e, 0x66eadfd2 },   // no hover colours while dimmed
    };

    TavikRotaryKnob knob ("Mix", juce::Font (13.0f));

    for (const auto& c : cases)
    {
        RotaryKnobLookAndFeel lookAndFeel;
        lookAndFeel.hovered = c.hovered;
        lookAndFeel.dimmed = c.dimmed;
        const auto colours = lookAndFeel.coloursFor (*knob.slider);
        EXPECT_EQ (colours.track, juce::Colour (c.track)) << "hovered " << c.hovered << ", dimmed " << c.dimmed;
        EXPECT_EQ (colours.value, juce::Colour (c.value)) << "hovered " << c.hovered << ", dimmed " << c.dimmed;
    }
}

TEST (RotaryKnobLookAndFeel, ArcFromZeroRunsBackToTheValue)
{
    TavikRotaryKnob knob ({}, juce::Font (13.0f));
    knob.setSize (60, 90);
    knob.slider->setRange (-1.0, 1.0, 0.0);
    knob.slider->snapToWholeNumbers = false;
    // In the range -1 to 1 this is a quarter of the way, so the pointer stands at 1.6 pi, the same
    // direction as -0.4 pi, and zero is at the top.
    knob.slider->setValue (-0.5);
    knob.knobLookAndFeel.arcFromZero = true;
    knob.slider->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff0000ff));
    knob.slider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff0000));

    // At twelve o'clock (value 0) and between there and the pointer the arc is the value colour;
    // past the value 0 on the other side it is the track colour.
    const auto image = paintView (*knob.slider, 2.0f);
    // Converts an angle on the arc to an image pixel. The dial's centre is (30, 30) and its radius
    // 24, doubled because the image is painted at scale 2. The cosine is subtracted because y
    // grows downwards.
    const auto onArc = [&] (float angle)
    {
        return image.getPixelAt ((int) std::lround (2.0f * (30.0f + 24.0f * std::sin (angle))),
                                 (int) std::lround (2.0f * (30.0f - 24.0f * std::cos (angle))));
    };

    // The angle -0.2 pi lies between the pointer at -0.4 pi and zero at the top, while 0.3 pi lies
    // beyond zero.
    EXPECT_TRUE (coloursNear (onArc (-0.2f * pi), juce::Colour (0xffff0000), 40)) << onArc (-0.2f * pi).toDisplayString (true);
    EXPECT_TRUE (coloursNear (onArc (0.3f * pi), juce::Colour (0xff0000ff), 40)) << onArc (0.3f * pi).toDisplayString (true);
}

TEST (TavikRotaryKnob, ReviewSheet)
{
    ReviewSheet sheet ("knobs");
    const auto font = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont();

    struct Knob { const char* caption; double value; bool hovered, dimmed, fromZero; };
    const Knob knobs[] = {
        { "0..100 at 25", 25.0, false, false, false }, { "at 75, hovered", 75.0, true, false, false },
        { "at 75, dimmed", 75.0, false, true, false }, { "-1..1 at -0.5, arc from zero", -0.5, false, false, true },
    };

    for (const auto& k : knobs)
    {
        TavikRotaryKnob knob ("Speed", font);
        knob.setSize (60, 90);

        if (k.fromZero)
            knob.slider->setRange (-1.0, 1.0, 0.0);
        else
            knob.slider->setRange (0.0, 100.0, 0.0);

        knob.slider->setValue (k.value);
        knob.knobLookAndFeel.hovered = k.hovered;
        // The knob and its look-and-feel each have their own dimmed flag, so both are set here.
        knob.knobLookAndFeel.dimmed = knob.dimmed = k.dimmed;
        knob.knobLookAndFeel.arcFromZero = k.fromZero;
        knob.valueToText = [] (double v) { return juce::String (v, 1) + " %"; };
        // The knob is destroyed at the end of this pass, before the sheet is written, so add has
        // to take what it needs during the call.
        sheet.add (k.caption, knob);
    }

    TavikRotaryKnob tiny ("Tiny", font);
    // After the 30 pixels for text, a height of 40 leaves a dial only 10 high.
    tiny.setSize (40, 40);
    sheet.add ("40 x 40: dial under 12 px", tiny);

    TavikSlider linear (juce::Slider::LinearHorizontal);
    linear.setSize (160, 20);
    linear.setValue (0.3);
    sheet.add ("linear slider (framework look)", linear);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
}
