/*
 * Turns chop lengths into tile widths and positions in one pass. The metrics are chosen first,
 * because their gap and inset feed each later step. Each tile then gets its width by length, the
 * row is squeezed if it is too wide, the thumbnail columns follow from the final widths, and the
 * tiles are laid out from a centred start.
 */
#include "PoolStripLayout.h"

#include <algorithm>

namespace
{
    // Roomy while the average room per chop tile reaches 90 % of the preferred width.
    TileMetrics chooseMetrics (int chops, int tiles, int stripWidth, int saveWidth)
    {
        constexpr int m = PoolStripLayout::preferredTileWidth;
        // The roomy gap is used for this test whichever set wins. 8 chops in 500 px without a save
        // tile leave 430 px, about 54 each and below the limit of 72, so the tiles become tight.
        const auto room = stripWidth - saveWidth - (tiles >= 2 ? (int) roomyTileMetrics.tileGap * (tiles - 1) : 0);
        const auto average = chops > 0 ? (float) std::max (room, 0) / (float) chops : (float) m;
        return average >= 0.9f * (float) m ? roomyTileMetrics : tightTileMetrics;
    }
}

PoolStripLayout PoolStripLayout::compute (const std::vector<Chop>& chops, int stripWidth, float lengthScale, bool withSaveTile)
{
    PoolStripLayout layout;
    const auto n = (int) chops.size();
    const auto saveWidth = withSaveTile ? saveTileWidth : 0;
    const auto c = n + (withSaveTile ? 1 : 0);
    const auto w = stripWidth;

    layout.hasSaveTile = withSaveTile;
    layout.metrics = chooseMetrics (n, c, w, saveWidth);

    const auto gap = (int) layout.metrics.tileGap;
    const auto available = std::max (0, w - saveWidth - (c >= 2 ? (c - 1) * gap : 0));
    // The shared minimum is an equal share of the room, from 1 px to the preferred width. 378 px
    // for 3 chops would give 126 each, so the minimum is 80.
    const auto minimum = n > 0 ? std::max (1, std::min ((int) ((unsigned) available / (unsigned) n), preferredTileWidth)) : 0;
    const auto scale = lengthScale > 0.0f ? (double) lengthScale : (double) w;
    const auto sideInset = (int) layout.metrics.sideInset;

    // Widths from the chops' lengths.
    std::vector<float> raw;
    int extra = 0;

    for (const auto& chop : chops)
    {
        const auto length = (float) ((chop.endPercent - chop.startPercent) * 0.01 * scale);
        const auto width = (int) (length < (float) minimum ? (float) minimum : std::min (length, (float) maximumTileWidth));
        // The unclamped length is kept because the column count below needs it.
        raw.push_back (length);
        layout.tiles.push_back ({ 0, width, 0 });
        extra += width - minimum;
    }

    // Squeeze what lies above the minimum so that the row fits.
    const auto room = std::max (0, available - minimum * n);

    // Room is never negative, so extra is above zero here and the division is valid. With a
    // minimum of 80, three tiles of 140 and 138 px of room, each keeps 60 * 138 / 180 = 46 px
    // extra and becomes 126 wide.
    if (room < extra)
        for (auto& tile : layout.tiles)
            tile.width = minimum + (int) ((float) (tile.width - minimum) * (float) room / (float) extra);

    for (size_t i = 0; i < layout.tiles.size(); ++i)
    {
        // A 30 px chop in an 80 px roomy tile gets 30 - 10 = 20 columns.
        const auto columns = std::min ((int) raw[i], layout.tiles[i].width) - 2 * sideInset;
        layout.tiles[i].columns = std::max (4, columns);
    }

    // Centred, overflowing both ends equally when too wide.
    int total = saveWidth;

    for (const auto& tile : layout.tiles)
        total += tile.width;

    auto x = ((c >= 2 ? (1 - c) * gap : 0) + w - total) / 2;

    for (auto& tile : layout.tiles)
    {
        tile.x = x;
        x += tile.width + gap;
    }

    // The loop leaves x one gap past the last tile; without chops it is still the centred start.
    layout.saveTileX = x;
    return layout;
}
