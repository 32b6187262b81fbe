/*
 * Checks the palette's lookups and colour arithmetic against small tables of inputs and exact
 * results: what an index outside its range gives, how the rainbow fades, and how alpha and hover
 * shades are rounded. Pages run one ahead of tracks, since page 0 is the REC tab and page 1 is
 * track 0, labelled A. The last test paints swatches and gradients to a sheet and asserts only
 * that the file exists.
 */
#include "support/ReviewSheet.h"
#include "support/ViewImages.h"
#include "ui/widgets/UiPalette.h"
#include "ui/widgets/UiText.h"

#include <gtest/gtest.h>

namespace
{
TEST (UiPalette, TrackSchemeLookupClampsTheTrackIndex)
{
    struct Case { int track; size_t expected; };
    const Case cases[] = { { -100, 0 }, { -1, 0 }, { 0, 0 }, { 4, 4 }, { 8, 8 }, { 9, 8 }, { 1000, 8 } };

    for (const auto& c : cases)
    {
        const auto& scheme = UiPalette::trackScheme (c.track);
        // Comparing addresses shows that the lookup returns the table's own entry, not a copy.
        EXPECT_EQ (&scheme, &UiPalette::trackColourSchemes[c.expected]) << "track " << c.track;
        EXPECT_EQ (scheme.main, UiPalette::trackColours[c.expected]) << "track " << c.track;
    }
}

TEST (UiPalette, PageTabsNameAndColourTheirTrack)
{
    // Pages 1 to 9 are A to I, and higher ones stay at I. A negative page gives A, not REC, as if
    // page - 1 were clamped to 0..8: -1 becomes -2, then 0.
    struct Case { int page; const char* label; juce::uint32 colour; };
    const Case cases[] = {
        { 0, "REC", 0xfffa3e2d }, { 1, "A", 0xff0088c7 }, { 5, "E", 0xffc700a6 }, { 9, "I", 0xff2dc728 },
        { 10, "I", 0xff2dc728 },  { 1000, "I", 0xff2dc728 }, { -1, "A", 0xff0088c7 }, { -50, "A", 0xff0088c7 }
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (UiText::pageTabLabel (c.page), juce::String (c.label)) << "page " << c.page;
        EXPECT_EQ (UiPalette::pageTabColour (c.page), juce::Colour (c.colour)) << "page " << c.page;
    }
}

TEST (UiPalette, LaneColoursFollowLaneOrderAndClamp)
{
    // An index outside 0..3 does not go to the nearest lane: -1, 4 and 99 take the colour of lane
    // 2, not that of lane 0 or 3.
    struct Case { int lane; juce::uint32 colour; };
    const Case cases[] = { { -1, 0xfff59e0b }, { 0, 0xff3888f7 }, { 1, 0xffef4444 }, { 2, 0xfff59e0b },
                           { 3, 0xff22c55e }, { 4, 0xfff59e0b }, { 99, 0xfff59e0b } };

    for (const auto& c : cases)
        EXPECT_EQ (UiPalette::laneColour (c.lane), juce::Colour (c.colour)) << "lane " << c.lane;
}

TEST (UiPalette, RainbowStopsFadeWithTheAlphaFactor)
{
    struct Case { float factor; juce::uint8 innerAlpha; };
    const Case cases[] = { { 0.0f, 0 }, { 0.5f, 128 }, { 1.0f, 255 } };
    const double positions[] = { 0.0, 0.26, 0.40, 0.54, 0.68, 0.82, 1.0 };
    // The first two stops share one colour, as do the last two, so the ends fade in alpha without
    // a change of hue.
    const juce::uint32 rgb[] = { 0x00aaff, 0x00aaff, 0xe1e1fe, 0xffcb5c, 0xff4400, 0xf384ff, 0xf384ff };

    for (const auto& c : cases)
    {
        const auto gradient = UiPalette::rainbow ({ 10.0f, 0.0f }, { 110.0f, 0.0f }, c.factor);
        ASSERT_EQ (gradient.getNumColours(), 7);
        EXPECT_EQ (gradient.point1, juce::Point<float> (10.0f, 0.0f));
        EXPECT_EQ (gradient.point2, juce::Point<float> (110.0f, 0.0f));
        EXPECT_FALSE (gradient.isRadial);

        for (int i = 0; i < 7; ++i)
        {
            // Both arms are uint8, so withAlpha takes its 0..255 overload, not the one for a float
            // from 0 to 1.
            const auto alpha = (i == 0 || i == 6) ? juce::uint8 (0) : c.innerAlpha;
            EXPECT_DOUBLE_EQ (gradient.getColourPosition (i), positions[i]);
            EXPECT_EQ (gradient.getColour (i), juce::Colour (rgb[i] | 0xff000000).withAlpha (alpha))
                << "factor " << c.factor << ", stop " << i;
        }
    }
}

TEST (UiPalette, AlphaScalingRoundsAndCaps)
{
    // 38 (0x26) x 0.4 is 15.2, giving 15, and 217 (0xd9) x 0.4 is 86.8, giving 87, so the product
    // is rounded, not cut. A factor of 2 stops at 255.
    struct Case { juce::uint32 colour; float factor; juce::uint8 alpha; };
    const Case cases[] = {
        { 0xffeadfd2, 0.6f, 153 }, { 0xffeadfd2, 0.4f, 102 }, { 0x26000000, 0.4f, 15 },
        { 0x4c000000, 0.4f, 30 },  { 0xd9000000, 0.4f, 87 },  { 0xffffffff, 2.0f, 255 },
        { 0x80ffffff, 0.0f, 0 }
    };

    for (const auto& c : cases)
    {
        const auto scaled = UiPalette::withAlphaScaled (juce::Colour (c.colour), c.factor);
        EXPECT_EQ (scaled.getAlpha(), c.alpha) << std::hex << c.colour << " x " << c.factor;
        EXPECT_EQ (scaled.withAlpha ((juce::uint8) 0xff), juce::Colour (c.colour).withAlpha ((juce::uint8) 0xff));
    }
}

TEST (UiPalette, HoverShadeDarkensBrightColoursAndLightensTheRest)
{
    // The brightest channel decides for all three: 0xfe darkens 0xfec67d as a whole, so 125 (0x7d)
    // x 5/6 gives 104 (0x68). 0x80 is 128, so 255 - 127 x 5/6 gives 149 (0x95).
    struct Case { juce::uint32 colour, shade; };
    const Case cases[] = {
        { 0xffffffff, 0xffd4d4d4 },   // brightest channel above 0.9: each channel x 5/6, truncated
        { 0x80fec67d, 0x80d3a568 },   // alpha kept; 198 x 5/6 is 165 in 32-bit floats
        { 0xff808080, 0xff959595 },   // otherwise 255 - (255 - c) x 5/6
        { 0xff000000, 0xff2a2a2a },
        { 0xffe5e5e5, 0xffe9e9e9 },   // exactly 0.898: lightened
    };

    for (const auto& c : cases)
        EXPECT_EQ (UiPalette::hoverShade (juce::Colour (c.colour)), juce::Colour (c.shade)) << std::hex << c.colour;
}

TEST (UiPalette, ReviewSheet)
{
    ReviewSheet sheet ("palette");

    // The painter keeps its own copy of the colours, so it still works after the list passed in is
    // gone. Each swatch is 24 wide on a step of 26, so callers pass 26 times the number of colours
    // as the width.
    const auto swatches = [] (std::vector<juce::Colour> colours)
    {
        return [colours] (juce::Graphics& g)
        {
            for (size_t i = 0; i < colours.size(); ++i)
            {
                g.setColour (colours[i]);
                g.fillRect ((int) i * 26, 0, 24, 24);
            }
        };
    };

    using namespace UiPalette;
    // tan is qualified because the C library's tan is visible too, and under the using directive
    // the bare name would be ambiguous.
    sheet.add ("accents", 12 * 26, 24, swatches ({ cream, ivory, gold, peach, controlTrack, knobOutline, chopRed,
                                                   recordRed, amber, UiPalette::tan, green, stone }));
    sheet.add ("tracks A..I", 9 * 26, 24, swatches ({ trackColours.begin(), trackColours.end() }));

    for (int track = 0; track < numTracks; ++track)
    {
        const auto& s = trackColourSchemes[(size_t) track];
        sheet.add ("scheme " + UiText::pageTabLabel (track + 1), 5 * 26, 24,
                   swatches ({ s.background, s.darkTint, s.midTint, s.main, s.light }));
    }

    sheet.add ("lanes", 4 * 26, 24, swatches ({ laneColours.begin(), laneColours.end() }));

    for (const auto factor : { 1.0f, 0.5f })
        sheet.add ("rainbow x" + juce::String (factor, 1), 300, 24, [factor] (juce::Graphics& g)
        {
            g.setGradientFill (rainbow ({ 0.0f, 0.0f }, { 300.0f, 0.0f }, factor));
            g.fillRect (0, 0, 300, 24);
        });

    sheet.add ("divider", 300, 8, [] (juce::Graphics& g)
    {
        juce::ColourGradient divider (dividerDark, 0.0f, 4.0f, dividerDark, 300.0f, 4.0f, false);
        divider.addColour (0.5, dividerLight);
        g.setGradientFill (divider);
        g.fillRect (0, 4, 300, 1);
    });

    EXPECT_TRUE (sheet.write().existsAsFile());
}
}
