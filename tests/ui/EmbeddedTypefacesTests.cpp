/*
 * Checks that the embedded typefaces load and can be turned into fonts. One table of cases drives
 * both the loading test and the review sheet, so a new row is loaded, measured and drawn without
 * further code. Two more tests cover font options, first with a typeface attached and then with
 * only a name, a height or the defaults.
 */
#include "support/JucePrinters.h"
#include "support/ReviewSheet.h"
#include "ui/widgets/EmbeddedTypefaces.h"

#include <gtest/gtest.h>

namespace
{
struct TypefaceCase
{
    EmbeddedTypeface which;
    const char* resource;
    const char* family;
    const char* caption;
};

const TypefaceCase typefaces[] = {
    { EmbeddedTypeface::fredoka,          "Fredoka_ttf",          "Fredoka",    "Fredoka" },
    { EmbeddedTypeface::sofiaSans,        "SofiaSans_ttf",        "Sofia Sans", "Sofia Sans" },
    { EmbeddedTypeface::sofiaSansBold,    "SofiaSansBold_ttf",    "Sofia Sans", "Sofia Sans Bold" },
    { EmbeddedTypeface::sofiaSansLight,   "SofiaSansLight_ttf",   "Sofia Sans", "Sofia Sans Light" },
    { EmbeddedTypeface::sofiaSansRegular, "SofiaSansRegular_ttf", "Sofia Sans", "Sofia Sans Regular" },
};

TEST (EmbeddedTypefaces, EachLoadsFromItsResource)
{
    for (const auto& t : typefaces)
    {
        EXPECT_STREQ (EmbeddedTypefaces::resourceName (t.which), t.resource);

        const auto typeface = EmbeddedTypefaces::load (t.which);
        // The assertion ends the whole test at the first typeface that fails to load, because the
        // lines below dereference the pointer.
        ASSERT_NE (typeface, nullptr) << t.resource;
        // Only the start of the name is compared, so a typeface that calls itself "Sofia Sans
        // Light" still matches the family "Sofia Sans".
        EXPECT_TRUE (typeface->getName().startsWith (t.family)) << t.resource << ": " << typeface->getName();
        EXPECT_GT (typeface->getStringWidth ("Tavik"), 0.0f) << t.resource;
    }
}

TEST (EmbeddedTypefaces, OptionsCarryTheTypefaceAtTheDefaultHeight)
{
    const auto options = EmbeddedTypefaces::options (EmbeddedTypeface::fredoka);

    EXPECT_NE (options.getTypeface(), nullptr);
    EXPECT_EQ (options.getName(), juce::String());
    EXPECT_EQ (options.getStyle(), juce::String());
    EXPECT_FLOAT_EQ (options.getHeight(), 14.0f);

    // Each with... call returns a changed copy, so the typeface must survive both steps while
    // options keeps its height of 14.
    const juce::Font font = options.withHeight (13.0f).withKerningFactor (0.06f);
    EXPECT_EQ (font.getTypefacePtr(), options.getTypeface());
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.06f);
}

TEST (FontOptions, WithoutATypefaceNamesTheFamily)
{
    struct Case { FontOptions options; const char* family; float height; };
    const Case cases[] = {
        { FontOptions(), "", 14.0f },
        { FontOptions (11.0f), "", 11.0f },
        { FontOptions().withName ("DejaVu Sans").withStyle ("Bold").withHeight (20.0f), "DejaVu Sans", 20.0f },
    };

    for (const auto& c : cases)
    {
        const auto font = c.options.toFont();
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);

        // An empty family marks the rows that set no name, which must fall back to the default
        // sans serif font.
        if (*c.family != 0)
        {
            EXPECT_EQ (font.getTypefaceName(), juce::String (c.family));
            EXPECT_EQ (font.getTypefaceStyle(), c.options.getStyle());
        }
        else
        {
            EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        }
    }
}

TEST (EmbeddedTypefaces, ReviewSheet)
{
    ReviewSheet sheet ("fonts");

    for (const auto& t : typefaces)
    {
        const auto options = EmbeddedTypefaces::options (t.which);

        // The options are captured by copy, so the drawing code does not depend on the loop's
        // local variable.
        sheet.add (t.caption, 420, 48, [options] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0xffeadfd2));
            g.setFont (options.withHeight (14.0f));
            g.drawText ("Tavik Sampler 0123456789 - chop, speed, pitch", 0, 0, 420, 18, juce::Justification::centredLeft);
            g.setFont (options.withHeight (24.0f));
            // The second line starts at 20 and is 28 high, which ends exactly at the 48 pixel cell
            // height.
            g.drawText ("Aa Bb Gg Qq 12.50 ms", 0, 20, 420, 28, juce::Justification::centredLeft);
        });
    }

    EXPECT_TRUE (sheet.write().existsAsFile());
}
}
