/*
 * Checks the small chop editor controls without opening a window: box geometry against worked
 * numbers, tile colours per state, hover reports, offset texts and glyph drawing. Geometry and
 * colours come from functions that are asked directly, while hover and glyphs go through real
 * painting into an image.
 */
#include "support/ViewImages.h"

#include "ui/chopedit/ChopEditArrowButton.h"
#include "ui/chopedit/ChopEditGlyph.h"
#include "ui/chopedit/ChopEditGlyphButton.h"
#include "ui/chopedit/ChopEditSettingTile.h"
#include "ui/chopedit/ChopEditTexts.h"
#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

namespace
{
const auto ink = UiPalette::peach;
const auto shade = UiPalette::controlTrack;

// The expected boxes are written with three decimals, so the tolerance is one unit of the last
// one.
void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const juce::String& name)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << name;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << name;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f) << name;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f) << name;
}

TEST (ChopEditButtons, GlyphAndTextBoxesMatchTheWorkedExamples)
{
    expectNear (ChopEditSettingTile::glyphBox (68, 96), { 17.5f, 20.658f, 33.0f, 24.684f }, "tile glyph");
    expectNear (ChopEditSettingTile::textLine (68, 96, 0, 1), { 1.0f, 63.342f, 66.0f, 16.0f }, "one line");
    // Two lines start 12 apart although each is 16 high, so their boxes overlap by 4. The midpoint
    // of their tops, (57.342 + 69.342) / 2 = 63.342, is where a single line starts.
    expectNear (ChopEditSettingTile::textLine (68, 96, 0, 2), { 1.0f, 57.342f, 66.0f, 16.0f }, "first of two");
    expectNear (ChopEditSettingTile::textLine (68, 96, 1, 2), { 1.0f, 69.342f, 66.0f, 16.0f }, "second of two");
    // Both glyphs are centred on (20, 11), the middle of a 40 x 22 button, and differ only in
    // height: 6.6 + 4.4 and 4.2 + 6.8 both give 11.
    expectNear (ChopEditGlyphButton::glyphBox (envelopeGlyph, 40, 22), { 10.5f, 6.6f, 19.0f, 8.8f }, "envelope");
    expectNear (ChopEditGlyphButton::glyphBox (settingsGlyph, 40, 22), { 10.5f, 4.2f, 19.0f, 13.6f }, "settings");
    // The body lies one pixel inside each edge, so nothing is left of a side of 2; the glyph box
    // must then shrink to zero and not go negative.
    const auto tiny = ChopEditSettingTile::glyphBox (2, 2);
    EXPECT_EQ (tiny.getWidth(), 0.0f) << "a 2 x 2 tile has no body";
    EXPECT_EQ (tiny.getHeight(), 0.0f);

    const auto up = ChopEditArrowButton::triangle (true, 14, 22);
    // Body 12 x 20: centre (7, 11), half width 3.72, half height 2.289.
    EXPECT_NEAR (up[0].y, 11.0f - 0.615385f * 3.72f, 1.0e-4f);
    // The up triangle reaches y = 11 - 2.289 = 8.711 at its tip and x = 10.72 at its right corner;
    // the down one mirrors the tip to 13.289.
    EXPECT_NEAR (up[1].x, 7.0f + 3.72f, 1.0e-4f);
    const auto down = ChopEditArrowButton::triangle (false, 14, 22);
    EXPECT_NEAR (down[2].y, 11.0f + 0.615385f * 3.72f, 1.0e-4f);
}

TEST (ChopEditButtons, TilesDimWhenUnavailableAndBrightenOnlyWhenTheyCanBeChosen)
{
    ChopEditSettingTile tile (loopGlyph, "LOOP", shade, ink, ink, shade);
    // Being on swaps body and ink. Hover brightens only a tile that is off and available; being
    // unavailable scales the alpha of both colours and wins over hover.
    struct Case { const char* name; bool on, unavailable, hovered; juce::Colour body; juce::Colour text; };
    const std::vector<Case> cases {
        { "off", false, false, false, shade, ink },
        { "off, hovered", false, false, true, shade.brighter (0.08f), ink },
        { "on, hovered", true, false, true, ink, shade },
        { "unavailable, hovered", false, true, true, scaleChopEditAlpha (shade, 0.35f), scaleChopEditAlpha (ink, 0.35f) },
        { "unavailable and on", true, true, false, scaleChopEditAlpha (ink, 0.35f), scaleChopEditAlpha (shade, 0.35f) },
    };

    for (const auto& k : cases)
    {
        tile.isOn = k.on;
        tile.isUnavailable = k.unavailable;
        EXPECT_EQ (tile.bodyColour (k.hovered), k.body) << k.name;
        EXPECT_EQ (tile.inkColour(), k.text) << k.name;
    }

    // 0.35 x 255 = 89.25, which becomes 89.
    EXPECT_EQ (scaleChopEditAlpha (ink, 0.35f).getAlpha(), 89);
    // Red 0x48 is 72, so 255 - 183 / 1.08 = 85.56, cut to 85.
    EXPECT_EQ (shade.brighter (0.08f).getRed(), (int) (255.0f - (255 - 0x48) / 1.08f));
}

TEST (ChopEditButtons, HoverIsReportedOnceEachWayFromPainting)
{
    ChopEditGlyphButton button (settingsGlyph, shade, ink, ink, shade);
    button.setSize (40, 22);
    std::vector<bool> reports;
    button.onHoverChange = [&reports] (bool over) { reports.push_back (over); };

    juce::Image image (juce::Image::ARGB, 40, 22, true);
    juce::Graphics g (image);
    // The hover change is noticed while painting, so the state is set first and then painted. The
    // second paint in the same state must add no report.
    button.setState (juce::Button::buttonOver);
    button.paintEntireComponent (g, false);
    button.paintEntireComponent (g, false);
    button.setState (juce::Button::buttonNormal);
    button.paintEntireComponent (g, false);

    EXPECT_EQ (reports, (std::vector<bool> { true, false }));
}

TEST (ChopEditButtons, OffsetTextsCarryTheirSignAndOneDecimal)
{
    struct Case { float value; const char* text; };
    // Zero takes a plus sign as well, so an untouched offset reads +0.0.
    for (const auto& k : std::vector<Case> { { 0.0f, "+0.0" }, { 1.5f, "+1.5" }, { -3.0f, "-3.0" }, { 12.0f, "+12.0" }, { -120.0f, "-120.0" } })
        EXPECT_EQ (ChopEditTexts::offsetText (k.value), k.text) << k.value;

    EXPECT_EQ (ChopEditTexts::exploreHint (2), "Explore tempo adjustment with MIDI: middle C = 0, each key = 1 BPM. Keys preview this chop; Save keeps the value, Cancel discards");
}

TEST (ChopEditButtons, EveryGlyphDrawsInsideItsBoxAndAnUnknownOneDrawsNothing)
{
    // The loop goes one step past each end: 0 to 5 are drawn, while -1 and 6 must leave the image
    // blank.
    for (int glyph = -1; glyph <= 6; ++glyph)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            // The inner block ends the graphics context before the pixels are read.
            juce::Graphics g (image);
            paintChopEditGlyph (glyph, g, juce::Colours::white, { 10.0f, 10.0f, 20.0f, 20.0f });
        }
        const auto inside = imageContainsColour (image, { 10, 10, 20, 20 }, juce::Colours::white, 80);
        EXPECT_EQ (inside, glyph >= 0 && glyph <= 5) << glyph;
        // This strip covers rows 0 to 7, so the two rows directly above the box are not looked at.
        EXPECT_FALSE (imageContainsColour (image, { 0, 0, 40, 8 }, juce::Colours::white, 80)) << glyph << ": nothing above the box";
    }
}
}
