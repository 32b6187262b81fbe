#pragma once

#include "TileMetrics.h"

#include <vector>

// Where a pool strip's tiles go: each chop's tile is as wide as the chop is long on the strip's
// scale, between a shared minimum and 140 px, and the row is centred. When the widths do not fit,
// the part of each above the minimum shrinks in proportion; when even the minimums do not fit, the
// row overflows both ends equally. Pure arithmetic, so the strip and its tests share it.
struct PoolStripLayout
{
    static constexpr int preferredTileWidth = 80;
    static constexpr int maximumTileWidth = 140;
    static constexpr int saveTileWidth = 92;

    struct Chop
    {
        double startPercent = 0.0, endPercent = 0.0;
    };

    struct Tile
    {
        int x = 0, width = 0;
        int columns = 0;   // thumbnail columns; a chop narrower than its tile keeps fewer
    };

    TileMetrics metrics = roomyTileMetrics;
    std::vector<Tile> tiles;   // one per chop, in table order
    bool hasSaveTile = false;
    int saveTileX = 0;

    // lengthScale: the width of a chop spanning the whole track; 0 or less takes the strip's width.
    static PoolStripLayout compute (const std::vector<Chop>& chops, int stripWidth, float lengthScale, bool withSaveTile);
};
