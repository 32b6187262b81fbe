/*
 * Checks where a strip 60 px high puts its areas, and how its grid turns rows and steps into
 * pixels and back. Expected values stand in tables, so a failure names the row it came from. Where
 * a grid is needed it is built from the layout's gridArea, so an error in the layout reaches the
 * grid's checks too. The grid gets the strip's width less 234: 150 at 384, 226 at 460, 66 at 300
 * and nothing at 234.
 */
#include "ui/metronome/MetronomeLayout.h"

#include <gtest/gtest.h>

// The strip's areas and its grid's arithmetic at the top bar's sizes and at the edges.

TEST (MetronomeLayout, AreasAtTheTopBarsSizes)
{
    // Only the grid takes up extra width: the 76 px between 384 and 460 widen it from 150 to 226
    // and push the boxes to its right along by 76.
    struct Row { int width; juce::Rectangle<int> grid, bpm, preset, tap, sync, length; const char* name; };
    const Row rows[] = {
        { 384, { 57, 3, 150, 54 }, { 212, 3, 106, 27 }, { 212, 30, 106, 27 }, { 323, 6, 52, 14 }, { 323, 23, 52, 14 }, { 323, 40, 52, 14 }, "16 steps" },
        { 460, { 57, 3, 226, 54 }, { 288, 3, 106, 27 }, { 288, 30, 106, 27 }, { 399, 6, 52, 14 }, { 399, 23, 52, 14 }, { 399, 40, 52, 14 }, "32 steps" },
    };

    for (const auto& row : rows)
    {
        const auto layout = MetronomeLayout::forSize (row.width, 60);
        EXPECT_EQ (layout.toggleArea, juce::Rectangle<int> (7, 10, 18, 39)) << row.name;
        EXPECT_EQ (layout.rowLabelArea, juce::Rectangle<int> (27, 3, 30, 54)) << row.name;
        EXPECT_EQ (layout.snareLabelArea, juce::Rectangle<int> (27, 16, 26, 14)) << row.name;   // the second of four rows of 13.5
        EXPECT_EQ (layout.gridArea, row.grid) << row.name;
        EXPECT_EQ (layout.bpmArea, row.bpm) << row.name;
        EXPECT_EQ (layout.bpmDownArrow, row.bpm.withWidth (22)) << row.name;
        // 84 is the box's 106 less the arrow's 22, so the up arrow ends flush with the box.
        EXPECT_EQ (layout.bpmUpArrow, row.bpm.withX (row.bpm.getX() + 84).withWidth (22)) << row.name;
        EXPECT_EQ (layout.presetArea, row.preset) << row.name;
        EXPECT_EQ (layout.tapButton, row.tap) << row.name;
        EXPECT_EQ (layout.syncButton, row.sync) << row.name;
        EXPECT_EQ (layout.lengthButton, row.length) << row.name;
    }
}

TEST (MetronomeLayout, GridPitchCentringHitsAndColumns)
{
    // 16 steps of 9.1 fill 145.6 of 150, and half of the remaining 4.4 goes on each side. Steps
    // that do not fit share the width instead: 66 / 16 = 4.125.
    struct Row { int width, steps; bool metronome; float pitch, rowPitch, x0; const char* name; };
    const Row rows[] = {
        { 384, 16, false, 9.1f, 13.5f, 57.0f + 2.2f, "16 steps at 9.1, 2.2 to spare on each side" },
        { 460, 32, false, 226.0f / 32.0f, 13.5f, 57.0f, "32 steps narrower than 227.2 share the width" },
        { 384, 16, true, 9.1f, 13.5f, 57.0f + 2.2f, "the metronome's two rows keep their pitch" },
        { 300, 16, false, 66.0f / 16.0f, 13.5f, 57.0f, "a narrow strip squeezes the steps" },
    };

    for (const auto& row : rows)
    {
        const auto layout = MetronomeLayout::forSize (row.width, 60);
        const MetronomeLayout::Grid grid (layout.gridArea, row.steps, row.metronome);
        EXPECT_FLOAT_EQ (grid.stepPitch, row.pitch) << row.name;
        EXPECT_FLOAT_EQ (grid.rowPitch, row.rowPitch) << row.name;
        EXPECT_NEAR (grid.x0, row.x0, 1.0e-4) << row.name;
        EXPECT_EQ (grid.numRows, row.metronome ? 2 : 4) << row.name;

        // Every point of the grid hits a cell, and a cell's centre hits that cell.
        for (int step = 0; step < row.steps; ++step)
        {
            const auto centre = grid.cellCentre (grid.numRows - 1, step).roundToInt();
            EXPECT_EQ (grid.hitCell (centre), std::make_pair (grid.numRows - 1, step)) << row.name << " step " << step;
        }

        // At 384 the corners lie in the spare 2.2 px outside the steps, so a hit there has to go
        // to the nearest cell.
        EXPECT_EQ (grid.hitCell (layout.gridArea.getTopLeft()), std::make_pair (0, 0)) << row.name;
        EXPECT_EQ (grid.hitCell (layout.gridArea.getBottomRight() - juce::Point<int> (1, 1)), std::make_pair (grid.numRows - 1, row.steps - 1)) << row.name;
        EXPECT_FALSE (grid.hitCell (layout.gridArea.getTopLeft() - juce::Point<int> (1, 0))) << row.name;

        // A column reaches 2 px past its step on each side, rounded outwards, over the grid's height.
        const auto column = grid.stepColumn (3);
        // At 384 step 3 gives floor (84.5) = 84 and ceil (97.6) = 98.
        EXPECT_EQ (column.getX(), (int) std::floor (grid.x0 + 3.0f * grid.stepPitch - 2.0f)) << row.name;
        EXPECT_EQ (column.getRight(), (int) std::ceil (grid.x0 + 4.0f * grid.stepPitch + 2.0f)) << row.name;
        EXPECT_EQ (column.getY(), layout.gridArea.getY()) << row.name;
        EXPECT_EQ (column.getHeight(), layout.gridArea.getHeight()) << row.name;
        EXPECT_TRUE (grid.stepColumn (-1).isEmpty()) << row.name;
        EXPECT_TRUE (grid.stepColumn (row.steps).isEmpty()) << row.name;
    }
}

TEST (MetronomeLayout, AStripNarrowerThan235HasNoGrid)
{
    const auto layout = MetronomeLayout::forSize (234, 60);
    const MetronomeLayout::Grid grid (layout.gridArea, 16, false);
    EXPECT_TRUE (layout.gridArea.isEmpty());
    // (57, 20) is where the grid's left edge lies in wider strips.
    EXPECT_FALSE (grid.hitCell ({ 57, 20 }));
    EXPECT_TRUE (grid.stepColumn (0).isEmpty());
}
