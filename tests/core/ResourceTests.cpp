/*
 * Checks the resources embedded through BinaryData against a hand-kept catalogue of names, file
 * names, kinds and pixel sizes. The catalogue's order is part of the contract: one test walks it
 * beside BinaryData's own lists, index by index. Others look up names that must or must not be
 * found, decode each image and compare its size, and load each font to check its names and draw
 * text with it. The agreement text is checked byte by byte. Adding, removing or reordering a
 * resource therefore means changing the catalogue as well, and a new font also needs a row in the
 * font test.
 */
#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace
{
// Decides which checks an entry gets: png and svg go through the image test by different routes,
// and font entries are counted against the font table.
enum class Kind
{
    font,
    png,
    svg,
    text
};

struct CatalogueEntry
{
    // The array name, which is the key for lookups. It is not always the file name with the dot
    // replaced: SofiaSans-Bold.ttf loses its dash and becomes SofiaSansBold_ttf.
    const char* resourceName;
    const char* originalFilename;
    Kind kind;
    int width; // pixels for images, 0 otherwise
    int height;
};

// Every embedded resource in the order the views and the lookups rely on.
const CatalogueEntry catalogue[] = {
    { "Fredoka_ttf", "Fredoka.ttf", Kind::font, 0, 0 },
    { "SofiaSansBold_ttf", "SofiaSans-Bold.ttf", Kind::font, 0, 0 },
    { "SofiaSansLight_ttf", "SofiaSans-Light.ttf", Kind::font, 0, 0 },
    { "SofiaSansRegular_ttf", "SofiaSans-Regular.ttf", Kind::font, 0, 0 },
    { "SofiaSans_ttf", "SofiaSans.ttf", Kind::font, 0, 0 },
    { "ad_background_png", "ad_background.png", Kind::png, 522, 443 },
    { "ad_new_icon_svg", "ad_new_icon.svg", Kind::svg, 71, 71 },
    { "large_logo_icon_svg", "large_logo_icon.svg", Kind::svg, 51, 29 },
    { "large_logo_name_svg", "large_logo_name.svg", Kind::svg, 135, 30 },
    { "small_logo_name_svg", "small_logo_name.svg", Kind::svg, 56, 13 },
    { "small_logo_name_hover_svg", "small_logo_name_hover.svg", Kind::svg, 56, 13 },
    { "drop_file_icon_svg", "drop_file_icon.svg", Kind::svg, 148, 162 },
    { "persistent_drop_message_svg", "persistent_drop_message.svg", Kind::svg, 649, 99 },
    { "piano_top_png", "piano_top.png", Kind::png, 742, 6 },
    { "chop_slider_thumb_svg", "chop_slider_thumb.svg", Kind::svg, 19, 19 },
    { "golden_stop_button_svg", "golden_stop_button.svg", Kind::svg, 35, 35 },
    { "grey_stop_button_svg", "grey_stop_button.svg", Kind::svg, 35, 35 },
    { "pencil_edit_icon_svg", "pencil_edit_icon.svg", Kind::svg, 14, 14 },
    { "small_golden_play_button_svg", "small_golden_play_button.svg", Kind::svg, 21, 21 },
    { "small_golden_stop_button_svg", "small_golden_stop_button.svg", Kind::svg, 21, 21 },
    { "static_background_png", "static_background.png", Kind::png, 742, 446 },
    { "big_white_arrow_left_svg", "big_white_arrow_left.svg", Kind::svg, 16, 30 },
    { "big_white_arrow_right_svg", "big_white_arrow_right.svg", Kind::svg, 16, 30 },
    { "plugin_logo_svg", "plugin_logo.svg", Kind::svg, 156, 23 },
    { "plugin_title_divider_svg", "plugin_title_divider.svg", Kind::svg, 1, 20 },
    { "plugin_title_product_line_svg", "plugin_title_product_line.svg", Kind::svg, 52, 9 },
    { "plugin_title_product_name_svg", "plugin_title_product_name.svg", Kind::svg, 69, 16 },
    { "plugin_title_product_name_bg_svg", "plugin_title_product_name_bg.svg", Kind::svg, 69, 16 },
    { "hand_grab_svg", "hand_grab.svg", Kind::svg, 49, 53 },
    { "hand_grab_active_svg", "hand_grab_active.svg", Kind::svg, 49, 53 },
    { "small_white_export_icon_svg", "small_white_export_icon.svg", Kind::svg, 13, 13 },
    { "small_white_import_icon_svg", "small_white_import_icon.svg", Kind::svg, 13, 13 },
    { "small_white_refresh_icon_svg", "small_white_refresh_icon.svg", Kind::svg, 9, 9 },
    { "small_white_reverb_icon_svg", "small_white_reverb_icon.svg", Kind::svg, 18, 11 },
    { "small_white_target_icon_svg", "small_white_target_icon.svg", Kind::svg, 8, 8 },
    { "small_white_wrench_icon_svg", "small_white_wrench_icon.svg", Kind::svg, 9, 9 },
    { "pitch_semitone_label_svg", "pitch_semitone_label.svg", Kind::svg, 50, 7 },
    { "speed_semitone_label_svg", "speed_semitone_label.svg", Kind::svg, 50, 7 },
    { "stretch_factor_label_svg", "stretch_factor_label.svg", Kind::svg, 30, 7 },
    { "tempo_bpm_label_svg", "tempo_bpm_label.svg", Kind::svg, 19, 8 },
    { "pause_button_svg", "pause_button.svg", Kind::svg, 21, 21 },
    { "pause_button_grey_svg", "pause_button_grey.svg", Kind::svg, 21, 21 },
    { "pause_button_yellow_svg", "pause_button_yellow.svg", Kind::svg, 21, 21 },
    { "play_button_svg", "play_button.svg", Kind::svg, 21, 21 },
    { "play_button_grey_svg", "play_button_grey.svg", Kind::svg, 21, 21 },
    { "play_button_yellow_svg", "play_button_yellow.svg", Kind::svg, 21, 21 },
    { "small_black_arrow_left_svg", "small_black_arrow_left.svg", Kind::svg, 7, 12 },
    { "small_black_arrow_right_svg", "small_black_arrow_right.svg", Kind::svg, 7, 12 },
    { "title_pitch_svg", "title_pitch.svg", Kind::svg, 110, 30 },
    { "title_speed_svg", "title_speed.svg", Kind::svg, 119, 30 },
    { "title_stretch_svg", "title_stretch.svg", Kind::svg, 167, 30 },
    { "title_tempo_svg", "title_tempo.svg", Kind::svg, 125, 30 },
    { "title_window_svg", "title_window.svg", Kind::svg, 165, 30 },
    { "trim_cancel_icon_svg", "trim_cancel_icon.svg", Kind::svg, 18, 18 },
    { "trim_confirm_icon_svg", "trim_confirm_icon.svg", Kind::svg, 23, 18 },
    { "trim_pause_icon_svg", "trim_pause_icon.svg", Kind::svg, 13, 16 },
    { "trim_play_icon_svg", "trim_play_icon.svg", Kind::svg, 11, 16 },
    { "trim_seek_icon_svg", "trim_seek_icon.svg", Kind::svg, 18, 16 },
    { "splash_tavik_bg_svg", "splash_tavik_bg.svg", Kind::svg, 1484, 850 },
    { "faded_rectangle_svg", "faded_rectangle.svg", Kind::svg, 1484, 107 },
    { "left_prev_track_svg", "left_prev_track.svg", Kind::svg, 22, 12 },
    { "left_prev_track_hover_svg", "left_prev_track_hover.svg", Kind::svg, 22, 12 },
    { "right_next_track_svg", "right_next_track.svg", Kind::svg, 22, 12 },
    { "right_next_track_hover_svg", "right_next_track_hover.svg", Kind::svg, 22, 12 },
    { "waveform_blue_svg", "waveform_blue.svg", Kind::svg, 5, 178 },
    { "waveform_green_svg", "waveform_green.svg", Kind::svg, 5, 178 },
    { "waveform_grey_svg", "waveform_grey.svg", Kind::svg, 5, 178 },
    { "EULA_txt", "EULA.txt", Kind::text, 0, 0 },
};

// Taken from the array, so it follows the table by itself; int matches the signed loop index and
// BinaryData's list size.
constexpr auto catalogueSize = static_cast<int> (std::size (catalogue));

// The line end belongs to the expected text, so a title followed by CR LF would not match.
const char eulaTitleLine[] = "Tavik Sampler - Licence Agreement\n";

// Copies the resource into a block of its own. An unknown name gives an empty block, which callers
// must check for before decoding.
juce::MemoryBlock resourceBytes (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr ? juce::MemoryBlock (data, static_cast<size_t> (size)) : juce::MemoryBlock();
}
}

TEST (ResourceCatalogue, EveryResourceSitsAtItsIndexWithItsOriginalFilename)
{
    // Has to stop the test on a mismatch, since the loop uses the catalogue's length to index
    // BinaryData's lists and could read past their end.
    ASSERT_EQ (BinaryData::namedResourceListSize, catalogueSize);

    for (int i = 0; i < catalogueSize; ++i)
    {
        const auto& entry = catalogue[i];
        SCOPED_TRACE (entry.originalFilename);

        // Compares the characters, not the pointers, as the two names are separate string
        // literals.
        EXPECT_STREQ (BinaryData::namedResourceList[i], entry.resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], entry.originalFilename);
        // The same file name must come back by key as by index, so the two ways in cannot drift
        // apart.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (entry.resourceName), entry.originalFilename);

        // Starts at a value no resource can have, so a lookup that left the size untouched would
        // fail the check below.
        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (entry.resourceName, size), nullptr);
        EXPECT_GT (size, 0);
    }
}

// Lookup is by exact array name. A miss must give a null pointer and also set the size to 0, so
// callers may rely on either.
TEST (ResourceLookup, GetNamedResourceAnswersArrayNamesOnly)
{
    struct Row
    {
        const char* name;
        const char* query;
        // The very array expected, or null for a miss.
        const char* expectedData;
        int expectedSize;
    };

    const Row rows[] = {
        { "array name of the agreement", "EULA_txt", BinaryData::EULA_txt, BinaryData::EULA_txtSize },
        { "array name of a dashed file", "SofiaSansBold_ttf", BinaryData::SofiaSansBold_ttf, BinaryData::SofiaSansBold_ttfSize },
        { "first resource", "Fredoka_ttf", BinaryData::Fredoka_ttf, BinaryData::Fredoka_ttfSize },
        { "original file name", "EULA.txt", nullptr, 0 },
        { "dashed original file name", "SofiaSans-Bold.ttf", nullptr, 0 },
        { "wrong case", "eula_txt", nullptr, 0 },
        { "trailing space", "EULA_txt ", nullptr, 0 },
        { "unknown name", "no_such_resource_svg", nullptr, 0 },
        { "empty name", "", nullptr, 0 },
        { "null name", nullptr, nullptr, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Not 0, because 0 is the expected answer for a miss and an unwritten size would then pass
        // unnoticed.
        int size = -1;
        // Compares addresses: a hit has to return the embedded array itself, not a copy with equal
        // contents.
        EXPECT_EQ (BinaryData::getNamedResource (row.query, size), row.expectedData);
        EXPECT_EQ (size, row.expectedSize);
    }
}

// The mapping runs one way, from array name to file name; passing a file name gives null.
TEST (ResourceLookup, OriginalFilenameIsFoundByArrayNameOnly)
{
    struct Row
    {
        const char* name;
        const char* query;
        const char* expected;
    };

    const Row rows[] = {
        { "dashed file", "SofiaSansBold_ttf", "SofiaSans-Bold.ttf" },
        { "last resource", "EULA_txt", "EULA.txt" },
        { "original file name", "SofiaSans-Bold.ttf", nullptr },
        { "unknown name", "no_such_resource_svg", nullptr },
        { "empty name", "", nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // EXPECT_STREQ accepts null on both sides and treats null as different from an empty
        // string, so a miss that returned "" would fail.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (row.query), row.expected);
    }
}

TEST (ResourceText, AgreementStartsWithItsTitleLineAndIsPlainAsciiWithLfLineEnds)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("EULA_txt", size);
    ASSERT_NE (data, nullptr);

    // strlen leaves out the terminating zero, which is not part of the resource's title.
    const auto titleLength = static_cast<int> (std::strlen (eulaTitleLine));
    // Guards the string built next, which reads titleLength bytes from the data, and asks for some
    // text after the title.
    ASSERT_GT (size, titleLength);
    EXPECT_EQ (std::string (data, static_cast<size_t> (titleLength)), eulaTitleLine);

    // The viewer decodes the bytes as UTF-8 and shows them unchanged: no byte-order mark, no CR.
    for (int i = 0; i < size; ++i)
    {
        // Plain char may be signed; unsigned keeps bytes from 0x80 up in the range 128 to 255, for
        // the comparison and for the message.
        const auto byte = static_cast<unsigned char> (data[i]);
        // Besides LF only 0x20 to 0x7e pass. A tab (0x09), a CR (0x0d) or the first byte of a
        // UTF-8 byte-order mark (0xef) stops the test at its offset.
        ASSERT_TRUE (byte == '\n' || (byte >= 0x20 && byte < 0x7f)) << "byte " << int (byte) << " at offset " << i;
    }
}

// A PNG is decoded and measured. An SVG is checked twice, first as XML for its declared size and
// then as the drawable JUCE makes from it.
TEST (ResourceImages, EveryImageHasItsPixelSize)
{
    for (const auto& entry : catalogue)
    {
        // Fonts and text have 0 for both sizes, so there is nothing to measure.
        if (entry.kind != Kind::png && entry.kind != Kind::svg)
            continue;

        SCOPED_TRACE (entry.originalFilename);
        const auto bytes = resourceBytes (entry.resourceName);
        // resourceBytes answers an unknown name with an empty block, so a missing resource is
        // reported here and not as a decoding error.
        ASSERT_GT (bytes.getSize(), 0u);

        if (entry.kind == Kind::png)
        {
            // Finds the format from the bytes themselves; data it cannot decode gives an invalid
            // image, whose size would mean nothing.
            const auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), entry.width);
            EXPECT_EQ (image.getHeight(), entry.height);
            // Even the full backgrounds must keep their alpha channel, so an image saved again
            // without one fails.
            EXPECT_TRUE (image.hasAlphaChannel());
            // The rest of the loop body parses XML and is meant for SVG entries only.
            continue;
        }

        // Yields null when the text is not well-formed XML, so it is checked before the attributes
        // are read.
        const auto root = juce::XmlDocument::parse (bytes.toString());
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName ("svg"));
        // The attributes are compared as text, so the form matters: for a width of 71, "71" passes
        // while "71px" or "71.0" does not.
        EXPECT_EQ (root->getStringAttribute ("width"), juce::String (entry.width));
        EXPECT_EQ (root->getStringAttribute ("height"), juce::String (entry.height));
        // With the viewBox starting at 0 0 and as large as the width and height, one drawing unit
        // is one pixel; the 135 by 30 logo needs "0 0 135 30".
        EXPECT_EQ (root->getStringAttribute ("viewBox"),
                   "0 0 " + juce::String (entry.width) + " " + juce::String (entry.height));

        // The parsed drawing keeps the whole canvas as its content area, whatever it draws on it.
        const auto drawable = juce::Drawable::createFromImageData (bytes.getData(), bytes.getSize());
        ASSERT_NE (drawable, nullptr);
        // JUCE builds a composite for an SVG, and only that type has a content area. The cast
        // gives null for another kind of drawable.
        const auto* composite = dynamic_cast<const juce::DrawableComposite*> (drawable.get());
        ASSERT_NE (composite, nullptr);
        EXPECT_EQ (composite->getContentArea(),
                   juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (entry.width),
                                           static_cast<float> (entry.height)));
        // The content area comes from the canvas, so it would be right even for an empty drawing;
        // this makes sure that some shape was parsed.
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
    }
}

// Loads each font from memory and checks three things: the family name, the style name, and that
// the glyphs for the product name have outlines.
TEST (ResourceFonts, EveryFontLoadsWithItsFamilyAndStyle)
{
    // The last two rows share family and style, so those names alone do not tell the two resources
    // apart.
    struct Row
    {
        const char* resourceName;
        const char* family;
        const char* style;
    };

    // Fredoka's upstream name table calls the family after the variable font's default (Light)
    // instance even in this regular cut; the glyphs are the regular weight.
    const Row rows[] = {
        { "Fredoka_ttf", "Fredoka Light", "Regular" },
        { "SofiaSansBold_ttf", "Sofia Sans", "Bold" },
        { "SofiaSansLight_ttf", "Sofia Sans", "Light" },
        { "SofiaSansRegular_ttf", "Sofia Sans", "Regular" },
        { "SofiaSans_ttf", "Sofia Sans", "Regular" },
    };

    // Ties the table to the catalogue: a font added there without a row here fails at once and is
    // not silently left out.
    int fontsInCatalogue = 0;
    for (const auto& entry : catalogue)
        fontsInCatalogue += entry.kind == Kind::font ? 1 : 0;
    ASSERT_EQ (fontsInCatalogue, static_cast<int> (std::size (rows)));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.resourceName);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (row.resourceName, size);
        ASSERT_NE (data, nullptr);

        // Works from the embedded bytes, so the font need not be installed on the machine running
        // the test.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), row.family);
        EXPECT_EQ (typeface->getStyle(), row.style);

        // The subset must cover the product name, so it comes out as outlines of real width.
        juce::Path outline;
        // Lays the text out at height 14 and turns it into a path. The limits below are loose
        // lower bounds that catch missing or collapsed glyphs, not exact measurements.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (typeface).withHeight (14.0f), "Tavik Sampler", 0.0f, 0.0f);
        glyphs.createPath (outline);
        EXPECT_GT (outline.getBounds().getWidth(), 50.0f);
        EXPECT_GT (outline.getBounds().getHeight(), 5.0f);
    }
}
