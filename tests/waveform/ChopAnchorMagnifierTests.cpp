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
}
