#include "ui/pool/PoolStripLayout.h"

#include <gtest/gtest.h>

namespace
{
std::vector<PoolStripLayout::Chop> evenChops (int count, double percentEach)
{
    std::vector<PoolStripLayout::Chop> chops;

    for (int i = 0; i < count; ++i)
        chops.push_back ({ i * percentEach, (i + 1) * percentEach });

    return chops;
}
}

// n chops x strip width: which metrics, where the row starts, how wide the tiles are and where the
// save tile stands. 1444 is the main screen's strip.
TEST (PoolStripLayoutTest, TilesFollowTheChopsLengthsAndTheRowIsCentred)
{
    struct Row
    {
        const char* name;
        std::vector<PoolStripLayout::Chop> chops;
        int width;
        float lengthScale;
        bool saveTile;
        bool roomy;
        int firstX, tileWidth, lastWidth, saveX, firstColumns;
    };

    const Row rows[] = {
        { "empty pool: the save tile alone, centred", {}, 1444, 0.0f, true, true, 0, 0, 0, 676, 0 },
        { "roomy: long chops are 140 px", evenChops (3, 10.0), 1444, 0.0f, true, true, 451, 140, 140, 901, 130 },
        { "a short chop: the minimum width, fewer columns", { { 0.0, 2.0 }, { 2.0, 50.0 } }, 1444, 0.0f, true, true, 556, 80, 140, 796, 18 },
        { "a tiny chop keeps four columns", { { 0.0, 0.5 } }, 1444, 0.0f, true, true, 631, 80, 80, 721, 4 },
        { "tight: 19 chops squeeze to the shared minimum", evenChops (19, 5.0), 1444, 0.0f, true, false, 1, 65, 65, 1350, 59 },
        { "tight: 20 chops, no save tile", evenChops (20, 5.0), 1444, 0.0f, false, false, 5, 66, 66, 0, 60 },
        { "overflow: both ends equally", evenChops (20, 5.0), 100, 0.0f, false, false, -17, 1, 1, 0, 4 },
        { "length scale: a 5 % chop is 72 px, so the minimum", evenChops (2, 5.0), 600, 1444.0f, false, true, 215, 80, 80, 0, 62 },
        { "length scale: a 9 % chop is 129 px", evenChops (2, 9.0), 600, 1444.0f, false, true, 166, 129, 129, 0, 119 },
    };

    for (const auto& row : rows)
    {
        const auto layout = PoolStripLayout::compute (row.chops, row.width, row.lengthScale, row.saveTile);
        EXPECT_EQ (layout.metrics == roomyTileMetrics, row.roomy) << row.name;
        EXPECT_EQ (layout.hasSaveTile, row.saveTile) << row.name;
        ASSERT_EQ (layout.tiles.size(), row.chops.size()) << row.name;

        if (row.saveTile)
        {
            EXPECT_EQ (layout.saveTileX, row.saveX) << row.name;
        }

        if (row.chops.empty())
            continue;

        EXPECT_EQ (layout.tiles.front().x, row.firstX) << row.name;
        EXPECT_EQ (layout.tiles.front().width, row.tileWidth) << row.name;
        EXPECT_EQ (layout.tiles.back().width, row.lastWidth) << row.name;
        EXPECT_EQ (layout.tiles.front().columns, row.firstColumns) << row.name;

        // Tiles follow each other at the metrics' gap.
        for (size_t i = 1; i < layout.tiles.size(); ++i)
            EXPECT_EQ (layout.tiles[i].x, layout.tiles[i - 1].x + layout.tiles[i - 1].width + (int) layout.metrics.tileGap) << row.name;
    }
}

// Metrics switch where the average room per chop tile crosses 72 px.
TEST (PoolStripLayoutTest, MetricsTurnTightBelowNinetyPercentOfThePreferredWidth)
{
    struct Row { int width; bool roomy; };

    // Four chops and a save tile: room = width - 92 - 40, average = room / 4.
    const Row rows[] = { { 92 + 40 + 288, true }, { 92 + 40 + 287, false }, { 2000, true }, { 10, false } };

    for (const auto& row : rows)
        EXPECT_EQ (PoolStripLayout::compute (evenChops (4, 1.0), row.width, 0.0f, true).metrics == roomyTileMetrics, row.roomy) << row.width;
}

// Widths above the minimum shrink in proportion: the longer chop keeps the wider tile and the row fits.
TEST (PoolStripLayoutTest, SqueezedWidthsShrinkInProportionAndFit)
{
    const std::vector<PoolStripLayout::Chop> chops { { 0.0, 40.0 }, { 40.0, 45.0 }, { 45.0, 100.0 } };
    const auto layout = PoolStripLayout::compute (chops, 300, 0.0f, false);

    // available = 300 - 20 = 280, minimum 80; raw 120, 15, 165 -> 120, 80, 140; extra 100, room 40.
    EXPECT_EQ (layout.tiles[0].width, 80 + 16);
    EXPECT_EQ (layout.tiles[1].width, 80);
    EXPECT_EQ (layout.tiles[2].width, 80 + 24);
    EXPECT_LE (layout.tiles[2].x + layout.tiles[2].width, 300);
    EXPECT_GE (layout.tiles[0].x, 0);
}
