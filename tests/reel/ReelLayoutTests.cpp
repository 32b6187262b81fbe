/*
 * Checks the pixel arithmetic of two layouts that are computed from sizes and counts alone, with
 * no component on screen. The canvas layout stacks title, watermark and content downwards and fits
 * the chop rows into what is left. The recorder layout hangs its column on the toggle and grows
 * upwards from there. Expected values are written out, so a changed margin or gap shows up here as
 * a number.
 */
#include "ui/reel/ReelCanvasLayout.h"
#include "ui/reel/ReelRecorderLayout.h"

#include "support/ViewImages.h"

#include <gtest/gtest.h>

using Rect = juce::Rectangle<int>;

TEST (ReelCanvasLayout, BlocksFollowTheTitleAndRowsShrinkTheirGapsFirst)
{
    struct Row
    {
        const char* name;
        int width, height, titleLines, rows;
        Rect title, watermark, content;
        float rowHeight, rowGap;
    };

    // Content ends 24 above the canvas bottom. Four rows: 548 - 4 * 110 leaves 108 for three gaps,
    // so 36 each. Nine rows: the gap stops at 26, and (723 - 8 * 26) / 9 gives rows of 57.2. At a
    // content height of 63 the eight gaps alone need 208, so the row height is held at 0 instead
    // of going negative. A single row has no gap to give and keeps its 110 even there.
    const std::vector<Row> rows {
        { "no chops", 540, 960, 1, 0, { 16, 107, 508, 30 }, { 16, 143, 508, 18 }, { 16, 213, 508, 723 }, 110.0f, 46.0f },
        { "one row on a short canvas", 540, 300, 1, 1, { 16, 107, 508, 30 }, { 16, 143, 508, 18 }, { 16, 213, 508, 63 }, 110.0f, 46.0f },
        { "three rows with room", 540, 960, 1, 3, { 16, 107, 508, 30 }, { 16, 143, 508, 18 }, { 16, 213, 508, 723 }, 110.0f, 46.0f },
        { "four rows: the gap gives", 540, 785, 1, 4, { 16, 107, 508, 30 }, { 16, 143, 508, 18 }, { 16, 213, 508, 548 }, 110.0f, 36.0f },
        { "nine rows: gap at 26, rows shrink", 540, 960, 1, 9, { 16, 107, 508, 30 }, { 16, 143, 508, 18 }, { 16, 213, 508, 723 }, 515.0f / 9.0f, 26.0f },
        { "nine rows below 48 take what is left", 540, 700, 1, 9, { 16, 107, 508, 30 }, { 16, 143, 508, 18 }, { 16, 213, 508, 463 }, 255.0f / 9.0f, 26.0f },
        { "no room at all", 540, 300, 1, 9, { 16, 107, 508, 30 }, { 16, 143, 508, 18 }, { 16, 213, 508, 63 }, 0.0f, 26.0f },
        { "a two-line title moves everything down", 540, 960, 2, 0, { 16, 107, 508, 60 }, { 16, 173, 508, 18 }, { 16, 243, 508, 693 }, 110.0f, 46.0f },
        { "narrower than 33", 30, 960, 1, 0, { 16, 107, 0, 30 }, { 16, 143, 0, 18 }, { 16, 213, 0, 723 }, 110.0f, 46.0f },
    };

    for (const auto& row : rows)
    {
        const auto layout = ReelCanvasLayout::compute (row.width, row.height, row.titleLines, row.rows);
        EXPECT_EQ (layout.title, row.title) << row.name;
        EXPECT_EQ (layout.watermark, row.watermark) << row.name;
        EXPECT_EQ (layout.content, row.content) << row.name;
        EXPECT_NEAR (layout.rowHeight, row.rowHeight, 1.0e-3f) << row.name;
        EXPECT_NEAR (layout.rowGap, row.rowGap, 1.0e-3f) << row.name;
    }
}

TEST (ReelCanvasLayout, RowsNamesAndTheEmptyTextSitInTheContentArea)
{
    const auto nine = ReelCanvasLayout::compute (540, 960, 1, 9);
    EXPECT_EQ (nine.rowBounds (0), Rect (16, 213, 508, 57));
    // The 57.2 high rows come out as whole pixels: row 2 starts at 213 + 2 * 83 = 379, and its
    // name, 16 high, starts 26 above that at 353.
    EXPECT_EQ (nine.rowBounds (2), Rect (16, 213 + 2 * (57 + 26), 508, 57));
    EXPECT_EQ (nine.nameBounds (2), Rect (16, 213 + 2 * (57 + 26) - 26, 508, 16));
    EXPECT_EQ (nine.logo, juce::Rectangle<float> (192.0f, 64.0f, 156.0f, 23.0f));

    const auto none = ReelCanvasLayout::compute (540, 960, 1, 0);
    EXPECT_EQ (none.emptyBounds(), Rect (16, 213, 508, 110));
    // The 156 wide logo stays centred without a clamp: (30 - 156) / 2 = -63.
    EXPECT_EQ (ReelCanvasLayout::compute (30, 960, 1, 0).logo.getX(), -63.0f);
}

TEST (ReelRecorderLayout, TheColumnStandsRightOfThePreviewAndEndsAboveTheToggle)
{
    // The preview is 9:16 within margins of 10: 780 high gives 438 wide, centred at 523. The
    // column starts 40 right of its edge, 523 + 438 + 40 = 1001.
    const auto layout = ReelRecorderLayout::compute (1484, 800, 0);
    EXPECT_EQ (layout.preview, Rect (523, 10, 438, 780));
    EXPECT_EQ (layout.toggle, Rect (1001, 368, 140, 20));
    EXPECT_EQ (layout.recordButton, Rect (1001, 400, 120, 26));
    EXPECT_EQ (layout.openFolderButton, Rect (1001, 438, 120, 26));
    EXPECT_EQ (layout.closeButton, Rect (1001, 476, 120, 26));
    EXPECT_EQ (layout.titleLabelY, 194);
    EXPECT_EQ (layout.titleInput, Rect (1001, 212, 240, 24));
    EXPECT_EQ (layout.producerLabelY, 250);
    EXPECT_EQ (layout.producerInput, Rect (1001, 268, 240, 24));
    EXPECT_EQ (layout.trackLabelY, 306);
    EXPECT_EQ (layout.trackInput (0).getBottom(), layout.toggle.getY() - 20);
    EXPECT_EQ (layout.textWidth (1484), 1484 - 1001 - 20);
    // A card too small for the margins gives an empty preview at its centre, not a negative size.
    EXPECT_EQ (ReelRecorderLayout::compute (10, 10, 0).preview, Rect (5, 10, 0, 0));
}

TEST (ReelRecorderLayout, TrackNameGapsShrinkFromSixToNothing)
{
    struct Row { const char* name; int height, tracks, gap, titleLabelY; };
    // The title label lies 150 above the toggle, plus 24 for each track and the gaps between them.
    // Nine tracks with gaps of 6 would put it at -46 on the 800 high card; without gaps it is at
    // 2. On the 400 high card even that is not enough, and the column runs off the top.
    const std::vector<Row> rows {
        { "one track", 800, 1, 6, 194 },
        { "three tracks with room", 800, 3, 6, 368 - 150 - 12 - 72 },
        { "nine tracks, tight", 800, 9, 0, 368 - 150 - 216 },
        { "nine tracks on a short card start above it", 400, 9, 0, 168 - 150 - 216 },
    };

    for (const auto& row : rows)
    {
        const auto layout = ReelRecorderLayout::compute (1484, row.height, row.tracks);
        EXPECT_EQ (layout.trackGap, row.gap) << row.name;
        EXPECT_EQ (layout.titleLabelY, row.titleLabelY) << row.name;
        EXPECT_EQ (layout.trackInput (row.tracks - 1).getBottom(), layout.toggle.getY() - 20) << row.name;
    }
}
