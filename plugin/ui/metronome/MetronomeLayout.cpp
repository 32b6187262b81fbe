/*
 * Turns the strip's size into pixel rectangles for its parts, and the grid rectangle into cells
 * that can be drawn and hit. forSize places the toggle, labels and grid from the left edge and
 * hangs the boxes and buttons off the right edge, so extra width goes to the grid. Grid works out
 * its pitches and origin once, in the constructor; cell centres, hit tests and step columns all
 * start from those values and so stay aligned.
 */
#include "MetronomeLayout.h"

#include <cmath>

namespace
{
    // Nearest integer, halves to even.
    int nearest (double value) noexcept { return (int) std::nearbyint (value); }
}

MetronomeLayout MetronomeLayout::forSize (int w, int h)
{
    MetronomeLayout layout;
    const auto d = std::max (0, h - 6);
    const auto boxHeight = std::min (d, 27);

    layout.toggleArea = { 7, (h - std::min (h, 39)) / 2, 18, std::min (h, 39) };
    layout.rowLabelArea = { 27, 3, 30, d };
    layout.gridArea = { 57, 3, std::max (0, w - 234), d };
    layout.bpmArea = { w - 172, 3, 106, boxHeight };
    layout.bpmDownArrow = { w - 172, 3, 22, boxHeight };
    layout.bpmUpArrow = { w - 88, 3, 22, boxHeight };
    layout.presetArea = { w - 172, boxHeight + 3, 106, std::max (0, d - boxHeight) };
    layout.presetPrevArrow = layout.presetArea.withWidth (22);
    layout.presetNextArrow = layout.presetArea.withX (w - 88).withWidth (22);

    // The right-hand column runs from 3.75 above the middle of the first grid row to 3.75 below
    // the middle of the fourth, in three buttons 3 apart.
    const auto rowPitch = h < 60 ? d / 4.0 : 13.5;
    // At 60 high, d is 54 and rowPitch 13.5, so rowsTop is 3, y1 is 6 and b is 14: the buttons
    // start at 6, 23 and 40, and the last ends at 54.
    const auto rowsTop = 3.0 + d / 2.0 - 2.0 * rowPitch;
    const auto y1 = rowsTop + rowPitch / 2.0 - 3.75;
    const auto b = std::max (0.0, rowPitch + 0.5);

    layout.snareLabelArea = { 27, nearest (rowsTop + rowPitch), 26, nearest (rowPitch) };
    layout.tapButton = { w - 61, nearest (y1), 52, nearest (b) };
    layout.syncButton = { w - 61, nearest (y1 + b + 3.0), 52, nearest (b) };
    layout.lengthButton = { w - 61, nearest (y1 + 2.0 * (b + 3.0)), 52, nearest (b) };
    return layout;
}

//==============================================================================
MetronomeLayout::Grid::Grid (juce::Rectangle<int> gridArea, int steps, bool metronomeRows)
    : area (gridArea), numSteps (steps), numRows (metronomeRows ? 2 : 4)
{
    const auto wide = numSteps == 16;
    const auto fullWidth = wide ? 145.6f : 227.2f;
    const auto width = (float) area.getWidth();
    const auto height = (float) area.getHeight();

    // Cells shrink to fit but do not grow past the full pitch: 150 px for 16 steps keeps 9.1,
    // while 226 px for 32 steps gives 7.0625.
    stepPitch = width < fullWidth ? width / (float) numSteps : (wide ? 9.1f : 7.1f);
    dotDiameter = wide ? 7.5f : 5.5f;
    rowPitch = height < 13.5f * (float) numRows ? height / (float) numRows : 13.5f;
    x0 = (float) area.getX() + (width - (float) numSteps * stepPitch) / 2.0f;
    y0 = (float) area.getY() + (height - (float) numRows * rowPitch) / 2.0f;
}

juce::Point<float> MetronomeLayout::Grid::cellCentre (int row, int step) const noexcept
{
    return { x0 + ((float) step + 0.5f) * stepPitch, y0 + ((float) row + 0.5f) * rowPitch };
}

std::optional<std::pair<int, int>> MetronomeLayout::Grid::hitCell (juce::Point<int> point) const noexcept
{
    if (area.isEmpty() || ! area.contains (point) || stepPitch <= 0.0f || rowPitch <= 0.0f)
        return std::nullopt;

    // The cells are centred, so a point in the margin around them gives an index just outside the
    // range; clamping hands it to the nearest cell.
    const auto step = juce::jlimit (0, numSteps - 1, (int) std::floor (((float) point.x - x0) / stepPitch));
    const auto row = juce::jlimit (0, numRows - 1, (int) std::floor (((float) point.y - y0) / rowPitch));
    return std::make_pair (row, step);
}

juce::Rectangle<int> MetronomeLayout::Grid::stepColumn (int step) const
{
    if (step < 0 || step >= numSteps || area.isEmpty())
        return {};

    const auto left = x0 + (float) step * stepPitch - 2.0f;
    const auto right = x0 + (float) (step + 1) * stepPitch + 2.0f;
    return juce::Rectangle<float>::leftTopRightBottom (left, (float) area.getY(), right, (float) area.getBottom()).getSmallestIntegerContainer();
}
