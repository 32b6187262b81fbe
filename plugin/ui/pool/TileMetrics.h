#pragma once

// The spacing and type sizes of a pool strip's tiles. A strip takes one set for all its tiles:
// roomy while the tiles have about their preferred width, tight when they are squeezed.
struct TileMetrics
{
    float tileGap;            // between tiles
    float sideInset;          // left and right of the play area
    float topInset;           // above the number row
    float numberRowHeight;
    float nameRowHeight;      // at the bottom of the tile
    float numberFontHeight;
    float nameFontHeight;
    float nameMargin;         // left and right of the name, in the outline's gap

    bool operator== (const TileMetrics& other) const noexcept
    {
        return tileGap == other.tileGap && sideInset == other.sideInset && topInset == other.topInset
            && numberRowHeight == other.numberRowHeight && nameRowHeight == other.nameRowHeight
            && numberFontHeight == other.numberFontHeight && nameFontHeight == other.nameFontHeight
            && nameMargin == other.nameMargin;
    }
    bool operator!= (const TileMetrics& other) const noexcept { return ! (*this == other); }
};

inline constexpr TileMetrics roomyTileMetrics { 10.0f, 5.0f, 3.0f, 16.0f, 14.0f, 12.0f, 11.0f, 4.0f };
inline constexpr TileMetrics tightTileMetrics { 6.0f, 3.0f, 2.0f, 14.0f, 13.0f, 11.0f, 9.0f, 3.0f };
