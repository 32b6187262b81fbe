#include "support/RepaintSpy.h"
#include "support/ViewImages.h"

#include "ui/waveform/ChopAnchorMagnifier.h"

#include <gtest/gtest.h>

namespace
{
// The samples the magnifier shows around an edge: columns of one width, eight times narrower than
// the waveform's (never below a sample), the edge's sample starting the middle column unless the
// span would pass an end of the track, which it then meets.
TEST (ChopAnchorMagnifierTest, TheMagnifiedSpanHoldsTheEdgeInItsMiddleColumnInsideTheTrack)
{
    constexpr int columns = 152, edgeColumn = 76, viewColumns = 1403;
    constexpr int length = 1'403'000;   // 1000 samples a column of the whole track in view

    struct Case
    {
        const char* name;
        float viewStart, viewEnd, position;
        int audioLength;
        long long start, perColumn;
    };

    const Case cases[] = {
        { "whole track, middle",    0.0f, 1.0f, 0.5f,    length, 701'500 - 76 * 125, 125 },
        { "zoomed in fivefold",     0.4f, 0.6f, 0.45f,   length, 631'350 - 76 * 25, 25 },
        { "zoomed to the sample",   0.5f, 0.501f, 0.5f,  length, 701'500 - 76, 1 },
        { "near the start",         0.0f, 1.0f, 0.001f,  length, 0, 125 },
        { "near the end",           0.0f, 1.0f, 0.999f,  length, length - columns * 125, 125 },
        { "a track shorter than the span", 0.0f, 1.0f, 0.5f, 100, 0, 1 },
    };

    for (const auto& c : cases)
    {
        const auto span = ChopAnchorMagnifier::spanAround (c.viewStart, c.viewEnd, viewColumns, c.position, c.audioLength, columns, edgeColumn);
        EXPECT_EQ (span.samplesPerColumn, c.perColumn) << c.name;
        EXPECT_EQ (span.start, c.start) << c.name;
        EXPECT_EQ (span.end, std::min ((long long) c.audioLength, span.start + columns * c.perColumn)) << c.name;
    }

    EXPECT_EQ (ChopAnchorMagnifier::spanAround (0.0f, 1.0f, viewColumns, 0.5f, 0, columns, edgeColumn).end, 0) << "no audio, nothing shown";
}

// While the magnifier follows a dragged marker, the waveform repaints only what the marker
// changes: its line where it was and where it is, its own place and its time pill; yet every pixel
// that changes lies in those repaints.
TEST (ChopAnchorMagnifierTest, TheDraggedMarkerRepaintsEveryPixelItChangesAndNoMore)
{
    auto stack = createWaveformRenderStack ({}, 0, 0);
    stack->setBounds (0, 0, 705, 137);
    stack->setVisible (true);
    stack->setChopMarkers ({ { 0.2f, false, false }, { 0.5f, false, false }, { 0.99f, false, false } });
    auto& overlay = stack->getOverlay();
    RepaintSpy spy (overlay);

    struct Step { const char* name; int marker; float position; const char* label; };
    const Step steps[] = {
        { "the drag takes the marker", 1, 0.5f, "1s 0ms" },
        { "a step to the right", 1, 0.53f, "1s 60ms" },
        { "a longer time", 1, 0.56f, "1s 120ms 5" },
        { "a step past another marker", 1, 0.15f, "0s 300ms" },
        { "to the right edge, the pill flips", 2, 0.995f, "1s 990ms" },
        { "let go", -1, 0.0f, "" },
    };

    for (const auto& step : steps)
    {
        const auto before = paintView (overlay);
        spy.reset();
        overlay.setDraggedMarker (step.marker, step.position, step.label);
        const auto after = paintView (overlay);

        juce::RectangleList<int> repainted;

        for (const auto& area : spy.areas())
        {
            repainted.add (area);
            EXPECT_LE (area.getWidth(), 80) << step.name << ": " << area.toString();
        }

        int changed = 0, missed = 0;

        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;
                    missed += repainted.containsPoint ({ x, y }) ? 0 : 1;
                }

        EXPECT_GT (changed, 0) << step.name;
        EXPECT_EQ (missed, 0) << step.name << ": pixels changed outside the repaints";
    }
}

// A dragged marker hands the waveform its split target at every step; one that is not shown (the
// marker over no saved chop it could split) repaints nothing as it follows, one that shows does.
TEST (ChopAnchorMagnifierTest, AnUnshownSplitTargetFollowingTheMarkerRepaintsNothing)
{
    auto stack = createWaveformRenderStack ({}, 0, 0);
    stack->setBounds (0, 0, 705, 137);
    stack->setVisible (true);
    stack->setSavedChopBoxes ({ { 0.3f, 0.6f, 0, 0, 1 } });
    RepaintSpy spy (*stack);

    struct Step { const char* name; bool active; int box; float position; bool repaints; };
    const Step steps[] = {
        { "not shown, over no chop", false, -1, 0.1f, false },
        { "not shown, further on", false, -1, 0.2f, false },
        { "not shown, over the chop", false, 0, 0.35f, false },
        { "shown", true, 0, 0.4f, true },
        { "shown, further on", true, 0, 0.45f, true },
        { "no longer shown", false, 0, 0.5f, true },
    };

    for (const auto& step : steps)
    {
        spy.reset();
        stack->setTargetSavedChop (step.active, step.box, step.position);
        EXPECT_EQ (spy.count() > 0, step.repaints) << step.name;
    }
}
}
