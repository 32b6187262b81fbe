/*
 * Places the header's parts by running from left to right, where a box starts at the right edge of
 * the one before it plus a gap. The arithmetic is all in row, and forSize runs it twice. Widening
 * the name box shifts what follows by the same amount, so one trial pass is enough to find the
 * spare width.
 */
#include "TrackHeaderLayout.h"

TrackHeaderLayout TrackHeaderLayout::row (int nameWidth, int height, int sourceWidth)
{
    TrackHeaderLayout layout;
    const auto boxY = (height - boxHeight) / 2;

    layout.nameBox = { nameX, boxY, nameWidth, boxHeight };
    layout.renameInput = { nameX, boxY + 3, nameWidth, 24 };

    layout.sourceText = { nameWidth + nameX + sectionGap + boxPadding, 0, sourceWidth, height };
    layout.sourceBox = { nameWidth + nameX + sectionGap, boxY, sourceWidth + 2 * boxPadding, boxHeight };

    const auto valueBoxX = layout.sourceBox.getRight() + sectionGap;
    auto x = valueBoxX + boxPadding;
    auto arrowColumn = x;

    for (int b = 0; b < numBlocks; ++b)
    {
        auto& block = layout.blocks[(size_t) b];
        const auto labelWidth = labelWidths[(size_t) b];
        block.label = { x, 0, labelWidth, height };
        block.value = { x + labelWidth, 0, valueWidth, height };
        block.hotspot = { x, 0, labelWidth + valueWidth, height };

        arrowColumn = x + labelWidth + valueWidth;
        // The two arrows stand 19 high together: 8 for the upper, a gap of 3, then 8 for the
        // lower.
        block.upArrow = { arrowColumn, (height - 19) / 2, arrowWidth, arrowHeight };
        block.downArrow = { arrowColumn, (height - 19) / 2 + 11, arrowWidth, arrowHeight };
        x = arrowColumn + arrowWidth + blockGap;
    }

    layout.dot = { arrowColumn + arrowWidth + dotGap, (height - dotSize) / 2, dotSize, dotSize };
    // Growing the 9-pixel dot by 8 on each side gives a 25-pixel target that still stops 1 pixel
    // short of the tempo arrows.
    layout.dotHotspot = layout.dot.expanded (dotHitMargin);
    layout.valueBox = { valueBoxX, boxY, layout.dot.getRight() + boxPadding - valueBoxX, boxHeight };

    const auto buttonY = (height - buttonHeight) / 2;
    layout.reverse = { layout.valueBox.getRight() + sectionGap, buttonY, reverseWidth, buttonHeight };
    layout.stemRow = { layout.reverse.getRight() + buttonGap, buttonY, numStems * stemButtonWidth, buttonHeight };

    for (int s = 0; s < numStems; ++s)
        layout.stemButtons[(size_t) s] = { layout.stemRow.getX() + s * stemButtonWidth, buttonY, stemButtonWidth, buttonHeight };

    layout.midiHold = { layout.stemRow.getRight() + buttonGap, buttonY, midiHoldWidth, buttonHeight };
    layout.overlap = { layout.midiHold.getRight() + buttonGap, buttonY, overlapWidth, buttonHeight };
    return layout;
}

TrackHeaderLayout TrackHeaderLayout::forSize (int width, int height, int sourceWidth)
{
    // With a sourceWidth of 300 the trial row ends at 1487; a header 1600 wide has 1600 - 1507 =
    // 93 to spare, so the name box becomes 293 wide.
    const auto end = row (minimumNameWidth, height, sourceWidth).overlap.getRight();
    return row (minimumNameWidth + juce::jmax (0, width - (end + rightMargin)), height, sourceWidth);
}
