#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// Where the metronome and drum strip puts its parts, for a strip of a given size: the on/off
// glyph, the row labels and the step grid, the BPM box over the preset box (each with an arrow at
// either end) and the column of TAP, SYNC and EXPAND/SHRINK. The top bar makes the strip 60 high
// and 384 wide for 16 steps, 460 for 32.
struct MetronomeLayout
{
    static MetronomeLayout forSize (int width, int height);

    juce::Rectangle<int> toggleArea, rowLabelArea, snareLabelArea, gridArea;
    juce::Rectangle<int> bpmArea, bpmDownArrow, bpmUpArrow;
    juce::Rectangle<int> presetArea, presetPrevArrow, presetNextArrow;
    juce::Rectangle<int> tapButton, syncButton, lengthButton;

    // Where the step grid's cells lie: n steps by m rows at pitches p and q, centred in the grid.
    struct Grid
    {
        Grid (juce::Rectangle<int> gridArea, int numSteps, bool metronomeRows);

        juce::Point<float> cellCentre (int row, int step) const noexcept;

        // Every point of the grid area hits a cell; nothing outside it or in an empty grid.
        std::optional<std::pair<int, int>> hitCell (juce::Point<int> point) const noexcept;   // row, step

        // One step's column, 2 px wider on each side and rounded outwards; empty outside the grid.
        juce::Rectangle<int> stepColumn (int step) const;

        juce::Rectangle<int> area;
        int numSteps = 16, numRows = 4;
        float stepPitch = 0.0f, rowPitch = 0.0f, dotDiameter = 0.0f, x0 = 0.0f, y0 = 0.0f;
    };
};
