/*
 * Checks the piano roll's geometry, hit testing, repaint areas and colours at one fixed size. The
 * tests write the roll's public state fields directly, then either ask it for rectangles and notes
 * or paint it into an image and read pixels. The last test renders the key states to a sheet.
 */
#include "support/JucePrinters.h"
#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/ViewImages.h"

#include "ui/keyboard/PianoRoll.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
class PianoRollTest : public ::testing::Test
{
protected:
    PianoRollTest()
    {
        // This size gives the numbers used below: the key strip starts at y 26 and is 70 high,
        // with the picture band above it.
        roll.setSize (1484, 96);
        roll.setVisible (true);
        roll.topImage = juce::ImageCache::getFromMemory (BinaryData::piano_top_png, BinaryData::piano_top_pngSize);
    }

    juce::Rectangle<float> key (int note) const { return PianoRoll::getKeyBounds (note, roll.getKeyArea()); }

    // The roll as a track page shows it: `saved` labelled saved chops, then chops up to rangeHigh.
    void showTrackPage (int saved, int rangeHigh)
    {
        roll.rangeLow = 60;
        roll.rangeHigh = rangeHigh;
        roll.labelsMarkSavedChops = true;

        // Keys are only switched on here and old ones are not cleared, so a caller that narrows
        // the range must empty the arrays first. With 3 and 67, keys 60 to 67 become playable and
        // 60 to 62 get the labels 1 to 3.
        for (int n = 60; n <= rangeHigh; ++n)
            roll.playableNotes[(size_t) n] = true;

        for (int k = 0; k < saved; ++k)
            roll.noteLabels[(size_t) (60 + k)] = juce::String (k + 1);
    }

    PianoRoll roll;
};

// The 128 MIDI notes hold 75 white keys, so one is about 19.79 pixels wide.
constexpr float unit = 1484.0f / 75.0f;
}

TEST_F (PianoRollTest, LaysSeventyFiveWhiteKeysAcrossTheWidthWithBlackKeysBetween)
{
    // A black key is 0.62 of a white one wide and 0.6 of the strip high, 42 of 70. Its offset
    // differs by note: C sharp starts at 1 - 0.6 * 0.62 = 0.628 units and D sharp at 2 - 0.4 *
    // 0.62 = 1.752. Middle C has five octaves of seven white keys before it, hence 35.
    struct Row { int note; float x, width, height; const char* name; };
    const Row rows[] = {
        { 0, 0.0f, unit, 70.0f, "C-2 at the left edge" },
        { 1, 0.628f * unit, 0.62f * unit, 42.0f, "C sharp starts left of the boundary by 0.6 of its width" },
        { 3, 1.752f * unit, 0.62f * unit, 42.0f, "D sharp" },
        { 6, 3.566f * unit, 0.62f * unit, 42.0f, "F sharp" },
        { 10, 5.814f * unit, 0.62f * unit, 42.0f, "A sharp" },
        { 60, 35.0f * unit, unit, 70.0f, "middle C" },
        { 127, 74.0f * unit, unit, 70.0f, "G9 ends at the right edge" },
    };

    for (const auto& row : rows)
    {
        const auto bounds = key (row.note);
        EXPECT_NEAR (bounds.getX(), row.x, 0.01f) << row.name;
        EXPECT_FLOAT_EQ (bounds.getY(), 26.0f) << row.name;
        EXPECT_NEAR (bounds.getWidth(), row.width, 0.01f) << row.name;
        EXPECT_NEAR (bounds.getHeight(), row.height, 0.01f) << row.name;
    }

    EXPECT_NEAR (key (1).getWidth(), 12.27f, 0.01f);
    EXPECT_EQ (PianoRoll::getKeyBounds (1, { 0, 0, -10, 70 }).getWidth(), 0.0f) << "a negative width is returned as 0";
}

TEST_F (PianoRollTest, FindsTheNoteUnderAPointBlackKeysFirst)
{
    // Key 1 covers x from about 12.4 to 24.7 and y from 26 up to but not including 68, so x 13
    // hits it over key 0, and x 20 lies past the white boundary at 19.79. The strip's right and
    // bottom edges are exclusive.
    struct Row { juce::Point<float> position; int note; const char* name; };
    const Row rows[] = {
        { { 1.0f, 26.0f }, 0, "the top left corner of the strip" },
        { { 13.0f, 30.0f }, 1, "over the black key and the white key under it" },
        { { 13.0f, 67.9f }, 1, "the black key's last row" },
        { { 13.0f, 68.0f }, 0, "1 pixel below the black key: the white key" },
        { { 20.0f, 68.0f }, 2, "the next white key below the same black key" },
        { { 1483.9f, 95.9f }, 127, "the bottom right corner" },
        { { 100.0f, 25.9f }, -1, "above the strip, in the picture band" },
        { { 1484.0f, 60.0f }, -1, "exactly at the right edge" },
        { { 100.0f, 96.0f }, -1, "below the strip" },
        { { -0.1f, 60.0f }, -1, "left of the strip" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (roll.getNoteAt (row.position), row.note) << row.name;
}

TEST_F (PianoRollTest, RepaintsOneKeyWithItsMarginClippedToTheRoll)
{
    // The margin is 8 pixels on each side. For note 0, x would run from -8 to 27.8 and y from 18
    // to 104; clipping to the roll and rounding outwards gives 28 by 78.
    struct Row { int note; juce::Rectangle<int> area; const char* name; };
    const Row rows[] = {
        { 0, { 0, 18, 28, 78 }, "the left edge clips the margin" },
        { 61, juce::Rectangle<float> (35.628f * unit - 8.0f, 18.0f, 0.62f * unit + 16.0f, 58.0f).getSmallestIntegerContainer(), "a black key" },
        { 127, { 1456, 18, 28, 78 }, "the right edge clips the margin" },
        { -1, {}, "below the keyboard" },
        { 128, {}, "above the keyboard" },
    };

    for (const auto& row : rows)
    {
        RepaintSpy spy (roll);
        roll.repaintNote (row.note);
        EXPECT_EQ (spy.count(), row.area.isEmpty() ? 0 : 1) << row.name;
        EXPECT_EQ (spy.area(), row.area) << row.name;
    }
}

TEST_F (PianoRollTest, DrawsEachKeyStateInItsColour)
{
    showTrackPage (3, 67);
    roll.litNotes[48] = true;   // a held MIDI note below the playable keys
    roll.litNotes[62] = true;   // a sounding saved chop
    roll.litNotes[64] = true;   // a sounding chop
    roll.hoveredNote = 65;
    const auto image = paintView (roll);

    // Row 86 lies below the black keys, which end at 68, so the centre of a white key is sampled
    // with nothing over it. The notes read in this test are all white keys.
    const auto colourOf = [&] (int note) { const auto k = key (note); return pixelAt (image, (int) k.getCentreX(), 86); };
    const auto reddish = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 60; };
    const auto greyish = [] (juce::Colour c) { return std::abs (c.getRed() - c.getGreen()) < 12 && std::abs (c.getGreen() - c.getBlue()) < 12; };
    const auto goldish = [] (juce::Colour c) { return c.getRed() > c.getBlue() + 40 && c.getGreen() > c.getBlue() + 20; };

    EXPECT_TRUE (greyish (colourOf (40))) << "out of range: " << colourOf (40).toDisplayString (true);
    EXPECT_TRUE (reddish (colourOf (48))) << "lit out of range: " << colourOf (48).toDisplayString (true);
    EXPECT_TRUE (reddish (colourOf (60))) << "a saved-chop key: " << colourOf (60).toDisplayString (true);
    EXPECT_TRUE (goldish (colourOf (64))) << "a lit chop key: " << colourOf (64).toDisplayString (true);
    // Keys 65 and 67 are both plain playable chops, so a difference in warmth comes from the
    // hover.
    const auto warmth = [] (juce::Colour c) { return c.getRed() - c.getBlue(); };
    EXPECT_GT (warmth (colourOf (65)), warmth (colourOf (67)) + 20) << "the hovered key is tinted gold: " << colourOf (65).toDisplayString (true);
    EXPECT_FALSE (coloursNear (colourOf (65), colourOf (64), 10)) << "hover is fainter than lit";
    EXPECT_FALSE (coloursNear (colourOf (62), colourOf (60), 10)) << "a lit saved chop is stronger than an unlit one";
}

TEST_F (PianoRollTest, ReviewSheetShowsEveryKeyState)
{
    // One roll goes through all the pictures, so each step must undo what the last one set.
    ReviewSheet sheet ("piano-roll");
    sheet.add ("defaults: nothing playable, every key in range", roll);

    showTrackPage (3, 67);
    roll.litNotes[48] = true;
    roll.litNotes[61] = true;
    roll.litNotes[64] = true;
    roll.litNotes[66] = true;
    roll.hoveredNote = 65;
    sheet.add ("track page: saved chops 1-3 (2 lit), chops to G3 (E3 and F#3 lit), F3 hovered, MIDI C2 held", roll);

    roll.litNotes = {};
    roll.hoveredNote = 62;
    sheet.add ("track page: hovered saved chop 3", roll);

    roll.litNotes = {};
    roll.playableNotes = {};
    roll.noteLabels = {};
    roll.rangeLow = 60;
    roll.rangeHigh = 70;
    roll.labelsMarkSavedChops = false;

    for (int k = 0; k <= 10; ++k)
    {
        roll.playableNotes[(size_t) (60 + k)] = true;
        roll.noteLabels[(size_t) (60 + k)] = juce::String (65 + k);
    }

    roll.litNotes[62] = true;
    roll.litNotes[63] = true;
    roll.hoveredNote = 68;
    sheet.add ("performance page, bank 2: saved chops 65-75, two lit, one hovered", roll);

    roll.noteLabels = {};
    roll.playableNotes = {};
    roll.labelsMarkSavedChops = true;

    for (int n = 36; n <= 84; ++n)
        roll.playableNotes[(size_t) n] = true;

    roll.rangeLow = 36;
    roll.rangeHigh = 84;
    roll.exploreMode = true;
    roll.litNotes = {};
    roll.litNotes[72] = true;
    roll.hoveredNote = 74;
    sheet.add ("explore on pitch: C1 to C5 tinted, +12 lit, +14 hovered", roll);

    roll.exploreMode = false;
    roll.playableNotes = {};
    roll.rangeLow = 60;
    // A high end below the low end is the empty range: no note satisfies both limits.
    roll.rangeHigh = 59;
    roll.litNotes = {};
    roll.hoveredNote = -1;
    sheet.add ("no chops: every key out of range", roll);

    // Only the file's existence is checked; the pictures are for a person to look at.
    EXPECT_TRUE (sheet.write().existsAsFile());
}
