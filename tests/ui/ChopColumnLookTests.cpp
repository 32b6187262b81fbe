/*
 * Checks the drawing of the chop column's controls pixel by pixel, together with the geometry
 * helpers that drawing rests on. The glyph buttons are painted enlarged over black and sampled at
 * points inside, between and outside their shapes, and a repaint spy counts how often their
 * setters ask for a new paint. The slider's look is tested through a real JUCE slider, whose thumb
 * position is confirmed before the colours around it are read.
 */
#include "support/RepaintSpy.h"
#include "support/ViewImages.h"
#include "ui/widgets/ChopCountSliderLookAndFeel.h"
#include "ui/widgets/ChopFrameGlyphButton.h"
#include "ui/widgets/ChopModeGlyphButton.h"
#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The chop column's own looks: the mode and frame glyphs and the chop count slider's bars, at the
// sizes the main screen gives them.

namespace
{
const juce::Colour white { 0xffffffff };

juce::Colour blend (juce::Colour under, juce::Colour over) { return under.overlaidWith (over); }

TEST (ChopGlyphButtons, GlyphsSitInTheInnerAreaOfTheBox)
{
    EXPECT_EQ (ChopGlyphButton::glyphArea (22, 22), juce::Rectangle<float> (3.8f, 6.2f, 14.4f, 9.6f));
    // The square takes the glyph area's height and is centred in its width: 3.8 + (14.4 - 9.6) / 2
    // = 6.2.
    EXPECT_EQ (ChopFrameGlyphButton::frameSquare (ChopGlyphButton::glyphArea (22, 22)), juce::Rectangle<float> (6.2f, 6.2f, 9.6f, 9.6f));
    EXPECT_EQ (ChopGlyphButton::glyphArea (1, 1), juce::Rectangle<float> (1.0f, 1.0f, 0.0f, 0.0f)) << "nothing negative";
}

TEST (ChopGlyphButtons, TheModeMarkerStandsOnTheFirstHitOrInTheGap)
{
    // At scale 4 each logical pixel is 4 x 4 image pixels; the stems are 1.5 wide at x 5.24 and 11.
    struct Row { const char* name; int mode; bool onFirstHit, inGap; };
    // Each row expects the white marker on exactly one of the two stems. The last row pins the
    // fallback: a mode that is neither constant is drawn like Transient.
    const Row rows[] = {
        { "Transient",      ChopModeGlyphButton::transient, true,  false },
        { "Spacey",         ChopModeGlyphButton::spacey,    false, true },
        { "any other mode", 5,                              true,  false },
    };

    for (const auto& row : rows)
    {
        ChopModeGlyphButton button ("chopMode", UiPalette::tan, white);
        button.setSize (22, 22);
        button.setMode (row.mode);
        const auto image = paintView (button, 4.0f, juce::Colours::black);

        EXPECT_EQ (coloursNear (pixelAt (image, 5, 14, 4.0f), white, 8), row.onFirstHit) << row.name;
        EXPECT_EQ (coloursNear (pixelAt (image, 11, 14, 4.0f), white, 8), row.inGap) << row.name;

        // The loud second hit is the waveform alone: white at 45 % over the box.
        EXPECT_TRUE (coloursNear (pixelAt (image, 16, 9, 4.0f), blend (UiPalette::tan, white.withAlpha ((juce::uint8) 115)), 4)) << row.name;
        EXPECT_EQ (pixelAt (image, 11, 2, 4.0f), UiPalette::tan) << row.name << ": the box above the glyph";
    }
}

TEST (ChopGlyphButtons, TheFrameHasSolidSidesAndDottedTopAndBottom)
{
    ChopFrameGlyphButton button ("chopFrame", UiPalette::green, white);
    button.setSize (22, 22);
    // At scale 10 a tenth of a logical pixel is one image pixel, so a dash of 1.6 is 16 pixels and
    // a gap of 1.2 is 12, wide enough to be counted without doubt.
    constexpr int scale = 10;
    const auto image = paintView (button, (float) scale, juce::Colours::black);

    // Along an edge, in image pixels: how many separate runs of glyph colour.
    const auto runs = [&] (bool horizontal, float fixed, float from, float to)
    {
        int count = 0;
        bool inside = false;

        for (auto p = (int) (from * scale); p < (int) (to * scale); ++p)
        {
            const auto colour = horizontal ? image.getPixelAt (p, (int) (fixed * scale)) : image.getPixelAt ((int) (fixed * scale), p);
            // Only near-white counts as glyph: the limit on saturation keeps the coloured box out,
            // and the one on brightness drops faint edge pixels.
            const auto lit = colour.getBrightness() > 0.9f && colour.getSaturation() < 0.3f;
            // Counts the step from unlit to lit, so a run adds one however long it is. Since
            // inside starts false, a run that is already lit at the first pixel counts too.
            count += lit && ! inside ? 1 : 0;
            inside = lit;
        }

        return count;
    };

    EXPECT_EQ (runs (true, 6.2f, 6.4f, 15.6f), 4) << "dashes of 1.6 with gaps of 1.2, the last one cut";
    EXPECT_EQ (runs (true, 15.8f, 6.4f, 15.6f), 4);
    EXPECT_EQ (runs (false, 6.2f, 6.8f, 15.2f), 1) << "a solid left side";
    EXPECT_EQ (runs (false, 15.8f, 6.8f, 15.2f), 1);
    EXPECT_EQ (pixelAt (image, 11, 11, (float) scale), UiPalette::green) << "open inside";
}

TEST (ChopGlyphButtons, ASetterRepaintsOnlyOnAChange)
{
    ChopModeGlyphButton button ("chopMode", UiPalette::tan, white);
    button.setSize (22, 22);
    // JUCE ignores repaint calls on an invisible component, so without this the rows that expect
    // one repaint could not see it.
    button.setVisible (true);
    RepaintSpy spy (button);

    struct Row { const char* name; std::function<void()> set; int repaints; };
    // The rows share one button and run in order. The first three repeat what it was built with,
    // transient being its initial mode; the last three each change one property once.
    const Row rows[] = {
        { "the same box colour",   [&] { button.setBackgroundColour (UiPalette::tan); },  0 },
        { "the same glyph colour", [&] { button.setGlyphColour (white); },                0 },
        { "the same mode",         [&] { button.setMode (ChopModeGlyphButton::transient); }, 0 },
        { "a new box colour",      [&] { button.setBackgroundColour (UiPalette::green); }, 1 },
        { "a new glyph colour",    [&] { button.setGlyphColour (UiPalette::peach); },     1 },
        { "a new mode",            [&] { button.setMode (ChopModeGlyphButton::spacey); }, 1 },
    };

    for (const auto& row : rows)
    {
        spy.reset();
        row.set();
        EXPECT_EQ (spy.count(), row.repaints) << row.name;
    }
}

TEST (ChopCountSliderLook, TheValueBarRunsFromTheThumbToTheBottom)
{
    ChopCountSliderLookAndFeel look;
    ASSERT_NE (look.getThumb(), nullptr);

    // The track area of an 18 x 72 slider runs from 9 to 63; the thumb covers 9 above and below.
    struct Spot { int x, y; juce::Colour colour; };
    // The thumb travels 54 pixels over 40 steps, so value 20 puts its centre at 63 - 20 / 40 * 54
    // = 36 and it covers 27 to 45. Spots avoid the thumb: y 20 lies above it and y 50 below. The
    // spots at x 3 are beside the narrow bar, where the black background must show through.
    struct Row { double value; float thumbCentre; std::vector<Spot> spots; };
    const auto bar = UiPalette::controlTrack, value = UiPalette::peach, none = juce::Colours::black;
    const Row rows[] = {
        { 0.0,  63.0f, { { 9, 20, bar }, { 9, 50, bar }, { 3, 20, none } } },
        { 20.0, 36.0f, { { 9, 20, bar }, { 9, 50, value }, { 9, 66, value }, { 3, 60, none } } },
        { 40.0, 9.0f,  { { 9, 30, value }, { 9, 60, value }, { 3, 40, none } } },
    };

    for (const auto& row : rows)
    {
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setColour (juce::Slider::trackColourId, UiPalette::peach);
        slider.setColour (juce::Slider::backgroundColourId, UiPalette::controlTrack);
        slider.setRange (0.0, 40.0, 1.0);
        slider.setValue (row.value, juce::dontSendNotification);
        slider.setSize (18, 72);
        // Confirms the position first, since the spots are chosen for a thumb at this place.
        EXPECT_FLOAT_EQ ((float) slider.getPositionOfValue (row.value), row.thumbCentre) << row.value;
        const auto image = paintView (slider, 2.0f, juce::Colours::black);

        for (const auto& spot : row.spots)
            EXPECT_EQ (pixelAt (image, spot.x, spot.y, 2.0f), spot.colour) << row.value << " at " << spot.x << ", " << spot.y;

        // A JUCE component does not own its look, so the slider lets go of it before it is
        // destroyed.
        slider.setLookAndFeel (nullptr);
    }

    // An 18-pixel square centred on the given position: 36 - 9 = 27 is its top.
    EXPECT_EQ (ChopCountSliderLookAndFeel::thumbArea (0, 18, 36.0f), juce::Rectangle<float> (0.0f, 27.0f, 18.0f, 18.0f));
}
}
