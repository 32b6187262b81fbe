/*
 * Asks ScreenLayout for the bounds of its places at given screen sizes, with no screen built: nine
 * chosen places at two sizes, then the whole table at a tiny one.
 */
#include "ui/screen/ScreenLayout.h"

#include <gtest/gtest.h>

// The screen's table of places at the design size is checked through the screen itself
// (RealtimeScreenTests); here the edges hold as the screen grows.

TEST (ScreenLayout, EdgesHoldToTheScreensEdgesAsItGrows)
{
    using Place = ScreenLayout::Place;
    struct Row { Place place; juce::Rectangle<int> design, wide; };
    // The wide screen is 116 wider and 81 taller than the design, so right-held places move by 116
    // (1442 to 1558), bottom-held ones by 81 (723 to 804), and stretched ones grow (1408 to 1524).
    const Row rows[] = {
        { Place::background,         { 0, 0, 1484, 819 },     { 0, 0, 1600, 900 } },
        { Place::waveform,           { 15, 127, 1408, 137 },  { 15, 127, 1524, 137 } },
        { Place::chopSkipPlay,       { 1442, 127, 21, 21 },   { 1558, 127, 21, 21 } },
        { Place::chopCount,          { 1444, 238, 18, 72 },   { 1560, 238, 18, 72 } },
        { Place::chopKeyboard,       { 0, 723, 1484, 96 },    { 0, 804, 1600, 96 } },
        { Place::chopEditPanel,      { 20, 473, 400, 238 },   { 20, 554, 400, 238 } },
        { Place::effectsRack,        { 432, 473, 1032, 238 }, { 432, 554, 1148, 238 } },
        { Place::dropLayer,          { 0, 68, 1484, 751 },    { 0, 68, 1600, 832 } },
        { Place::externalRecordCard, { 0, 68, 1484, 751 },    { 0, 68, 1600, 832 } },
    };

    for (const auto& row : rows)
    {
        // Indexing by the enum's value names the right place only while the table keeps the enum's
        // order.
        const auto name = ScreenLayout::table[(size_t) row.place].name;
        EXPECT_EQ (ScreenLayout::bounds (row.place, ScreenLayout::designWidth, ScreenLayout::designHeight), row.design) << name;
        EXPECT_EQ (ScreenLayout::bounds (row.place, 1600, 900), row.wide) << name;
    }
}

TEST (ScreenLayout, NothingGetsANegativeSizeOnATinyScreen)
{
    for (const auto& row : ScreenLayout::table)
    {
        // Unclamped, the waveform's width would come to 10 - (1484 - 1408) = -66 here.
        const auto bounds = ScreenLayout::bounds (row.place, 10, 10);
        EXPECT_GE (bounds.getWidth(), 0) << row.name;
        EXPECT_GE (bounds.getHeight(), 0) << row.name;
    }
}
