/*
 * Computes the recorder card's rectangles around a centred 9:16 preview. The toggle is fixed at
 * the preview's middle; the buttons are stacked down from it, and the text inputs are placed so
 * that their column ends just above it.
 */
#include "ReelRecorderLayout.h"

ReelRecorderLayout ReelRecorderLayout::compute (int width, int height, int tracksWithChops)
{
    ReelRecorderLayout layout;
    // Leaves 10 pixels above and below: a card 720 high gives a preview 700 high and 393 wide, cut
    // down from 393.75.
    const auto previewHeight = height < 21 ? 0 : height - 20;
    const auto previewWidth = (int) ((unsigned) previewHeight * 1080u / 1920u);
    const auto previewX = (width - previewWidth) / 2;
    layout.preview = { previewX, 10, previewWidth, previewHeight };

    const auto cx = previewX + previewWidth + 40;
    layout.toggle = { cx, 10 + previewHeight / 2 - 32, toggleWidth, toggleHeight };
    const auto toggleBottom = layout.toggle.getBottom();
    layout.recordButton = { cx, toggleBottom + 12, buttonWidth, buttonHeight };
    layout.openFolderButton = { cx, toggleBottom + 50, buttonWidth, buttonHeight };
    layout.closeButton = { cx, toggleBottom + 88, buttonWidth, buttonHeight };

    const auto n = tracksWithChops;
    const auto shown = juce::jmax (1, n);
    const auto toggleY = layout.toggle.getY();

    // Seven inputs under a toggle at y = 328 have 178 - 168 = 10 pixels for six gaps, so each gap
    // is 1. One input needs no gap, which also avoids dividing by zero.
    if (n >= 2)
        layout.trackGap = juce::jlimit (0, 6, (juce::jmax (0, toggleY - 150) - inputHeight * n) / (n - 1));

    // Counted upwards so that the last track input ends 20 pixels above the toggle. With no
    // tracks, room for one input is still kept.
    layout.titleLabelY = toggleY - 150 - (shown - 1) * layout.trackGap - inputHeight * shown;
    layout.titleInput = { cx, layout.titleLabelY + 18, inputWidth, inputHeight };
    layout.producerLabelY = layout.titleInput.getBottom() + 14;
    layout.producerInput = { cx, layout.titleInput.getBottom() + 32, inputWidth, inputHeight };
    layout.trackLabelY = layout.producerInput.getBottom() + 14;
    return layout;
}

juce::Rectangle<int> ReelRecorderLayout::trackInput (int k) const
{
    return { columnX(), trackLabelY + 18 + (trackGap + inputHeight) * k, inputWidth, inputHeight };
}

int ReelRecorderLayout::textWidth (int cardWidth) const noexcept
{
    return cardWidth - columnX() < 21 ? 0 : cardWidth - columnX() - 20;
}
