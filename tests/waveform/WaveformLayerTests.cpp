/*
 * Checks the waveform's drawing parts from plain values up to painted pictures: duration text,
 * lane packing, geometry, then the highlight, the overlay and the stack that holds them. Lane
 * packing writes lanes into the boxes, and the stack takes boxes that already carry them. The
 * picture tests paint one layer into an image and look for colours at positions worked out from
 * the geometry. Most stacks are 405 px wide, which gives 400 columns after a 5 px inset, so a
 * fraction p of the track lies at x = 5 + 400p.
 */
#include "ui/waveform/DurationText.h"
#include "ui/waveform/SavedChopLanes.h"
#include "ui/waveform/WaveformRenderStack.h"

#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/ViewImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::deque<WaveformPeak> sinePeaks (int columns)
{
    std::deque<WaveformPeak> peaks;

    for (int i = 0; i < columns; ++i)
    {
        // Five columns in every 37 keep the full swing and the others 0.55 of it, which gives
        // short hits over a quieter body. Levels stay within 0.15..0.95, and the upper side is
        // 0.92 of the lower, so the shape is not symmetrical.
        const auto level = 0.15f + 0.8f * std::abs (std::sin ((float) i * 0.045f)) * (i % 37 < 5 ? 1.0f : 0.55f);
        peaks.push_back ({ -level, level * 0.92f });
    }

    return peaks;
}

// There is one peak column per pixel after the five that are left out. The peaks depend on nothing
// but the column number, so two stacks of one size can be compared pixel by pixel.
std::unique_ptr<WaveformRenderStack> makeStack (int width = 405, int height = 137, int track = 0)
{
    auto stack = createWaveformRenderStack (sinePeaks (width - 5), width - 5, track);
    stack->setBounds (0, 0, width, height);
    stack->setVisible (true);
    return stack;
}

WaveformGeometry geometryOf (int width, int height, int columns = 400)
{
    WaveformGeometry g;
    g.width = (float) width;
    g.height = (float) height;
    g.columnCount = columns;
    return g;
}
}

TEST (DurationTextTest, SecondsBecomeMinutesSecondsAndMilliseconds)
{
    struct Row { double seconds; const char* text; };
    // Rounding to whole milliseconds comes before the split: 59.9996 s becomes 60000 ms and reads
    // 1m 0s 0ms, not 59s 1000ms. Minutes do not roll over into hours, so 3725.25 s is 62m 5s
    // 250ms. Negative, NaN and infinite input reads as zero.
    const Row rows[] = {
        { 1.5, "1s 500ms" }, { 0.0123, "0s 12ms" }, { 61.002, "1m 1s 2ms" }, { 0.0, "0s 0ms" }, { -3.0, "0s 0ms" },
        { std::nan (""), "0s 0ms" }, { INFINITY, "0s 0ms" }, { 59.9996, "1m 0s 0ms" }, { 3725.25, "62m 5s 250ms" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (formatDurationText (row.seconds), juce::String (row.text)) << row.seconds;
}

// Lanes: overlapping saved chops stack, a chop starting where the cluster ends starts a new one.
TEST (SavedChopLanesTest, OverlappingBoxesStackInLanes)
{
    struct Row { const char* name; std::vector<std::pair<float, float>> spans; std::vector<std::pair<int, int>> lanes; };
    // Each expected pair is a lane and the lane count that the whole cluster shares. In "a lane
    // frees up", 0.1..0.2 has ended by 0.3, so the third box reuses lane 1 while the first still
    // holds lane 0.
    const Row rows[] = {
        { "two overlap, a third touches", { { 0.1f, 0.3f }, { 0.2f, 0.4f }, { 0.4f, 0.5f } }, { { 0, 2 }, { 1, 2 }, { 0, 1 } } },
        { "apart", { { 0.0f, 0.1f }, { 0.2f, 0.3f } }, { { 0, 1 }, { 0, 1 } } },
        { "equal starts: longer first", { { 0.1f, 0.2f }, { 0.1f, 0.5f } }, { { 1, 2 }, { 0, 2 } } },
        { "a lane frees up", { { 0.0f, 0.5f }, { 0.1f, 0.2f }, { 0.3f, 0.4f } }, { { 0, 2 }, { 1, 2 }, { 1, 2 } } },
        { "three deep", { { 0.0f, 0.9f }, { 0.1f, 0.8f }, { 0.2f, 0.7f }, { 0.95f, 1.0f } }, { { 0, 3 }, { 1, 3 }, { 2, 3 }, { 0, 1 } } },
        { "none", {}, {} },
    };

    for (const auto& row : rows)
    {
        std::vector<SavedChopBox> boxes;

        // Each box starts as lane 0 of 1, the values of a box that stands alone.
        for (size_t i = 0; i < row.spans.size(); ++i)
            boxes.push_back ({ row.spans[i].first, row.spans[i].second, (int) i, 0, 1 });

        packSavedChopLanes (boxes);

        // Results are read by input position, so packing must leave the list in its order even
        // where the longer box is placed first.
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_EQ (boxes[i].lane, row.lanes[i].first) << row.name << " box " << i;
            EXPECT_EQ (boxes[i].laneCount, row.lanes[i].second) << row.name << " box " << i;
        }
    }
}

TEST (WaveformGeometryTest, LaneRowsAndColumnRanges)
{
    struct LaneRow { const char* name; int height, lane, laneCount; float top, bottom; };
    // Bands run from 2 px below the top to 3 px above the bottom. At 137 px two lanes of 65 px
    // with 2 px between fill 2..134, so the second starts at 69. A lane is at least 16 px high: at
    // 40 px the last of three is held to the bottom, 37 - 16 = 21, and at 10 px the band reaches
    // past the view.
    const LaneRow lanes[] = {
        { "one lane spans the height", 137, 0, 1, 2.0f, 134.0f },
        { "too short: 16 px", 10, 0, 1, 2.0f, 18.0f },
        { "second of two", 137, 1, 2, 69.0f, 134.0f },
        { "lanes that do not fit overlap", 40, 2, 3, 21.0f, 37.0f },
    };

    for (const auto& row : lanes)
    {
        const auto band = geometryOf (405, row.height).laneRows (row.lane, row.laneCount);
        EXPECT_FLOAT_EQ (band.yTop, row.top) << row.name;
        EXPECT_FLOAT_EQ (band.yBottom, row.bottom) << row.name;
    }

    struct ColumnRow { const char* name; float visibleStart, visibleEnd; int columns; float a, b; int first, last; };
    // Positions scale by the last column's index and round down: 0.25 * 399 = 99.75 gives 99, and
    // 0.5 * 399 = 199.5 gives 199. A span partly in view is cut to the view, and -1 for both ends
    // means no column is touched.
    const ColumnRow columns[] = {
        { "whole track", 0.0f, 1.0f, 400, 0.0f, 1.0f, 0, 399 },
        { "either order", 0.0f, 1.0f, 400, 0.5f, 0.25f, 99, 199 },
        { "left of the view", 0.5f, 0.6f, 400, 0.1f, 0.2f, -1, -1 },
        { "right of the view", 0.5f, 0.6f, 400, 0.7f, 0.8f, -1, -1 },
        { "over the left edge", 0.5f, 0.6f, 400, 0.4f, 0.55f, 0, 199 },
        { "no columns", 0.0f, 1.0f, 0, 0.0f, 1.0f, -1, -1 },
        { "a range narrower than 1e-6 maps as 1e-6", 0.5f, 0.5f, 400, 0.5f, 0.500001f, 0, 399 },
    };

    for (const auto& row : columns)
    {
        auto g = geometryOf (405, 137, row.columns);
        g.visibleStart = row.visibleStart;
        g.visibleEnd = row.visibleEnd;
        const auto span = g.columnsOf (row.a, row.b);
        EXPECT_EQ (span.first, row.first) << row.name;
        EXPECT_EQ (span.last, row.last) << row.name;
    }
}

// The nine tracks' colours, and tracks outside 0..8 take the nearest track's.
TEST (HighlightLayerTest, EachTrackHasItsColourScheme)
{
    const juce::uint32 mains[] = { 0xff0088c7, 0xffc77f00, 0xff9147c7, 0xff00c77e, 0xffc700a6, 0xff8bc700, 0xff484cc7, 0xffc74c6b, 0xff2dc728 };
    const juce::uint32 darks[] = { 0x8c174f6b, 0x8c6b4a17, 0x8c4a176b, 0x8c176b4c, 0x8c6b175d, 0x8c526b17, 0x8c171a6b, 0x8c6b172c, 0x8c1a6b17 };

    // The loop goes two tracks past either end to cover the clamping.
    for (int track = -2; track <= 10; ++track)
    {
        const auto clamped = juce::jlimit (0, 8, track);
        // The colours depend on the track number alone, so a layer without peaks is enough.
        HighlightOverlayComponent layer ({}, 0, track);
        EXPECT_EQ (layer.getScheme().main.getARGB(), mains[clamped]) << track;
        EXPECT_EQ (layer.getScheme().darkTint.getARGB(), darks[clamped]) << track;
        EXPECT_EQ (layer.getScheme().background.getARGB(), 0xe6282629u) << track;
    }
}

// Two voices in one lane whose progress overlaps paint the shared columns once: the picture equals
// one voice over both spans.
TEST (HighlightLayerTest, OverlappingSpansArePaintedOnce)
{
    auto both = makeStack();
    auto one = makeStack();
    std::array<PlayingRange, 8> overlapping {}, single {};
    // The two voices share 0.3..0.4. If each painted its own span, a translucent colour would come
    // out stronger in those columns than in the single-voice picture.
    overlapping[0] = { 0.1f, 0.4f, true };
    overlapping[1] = { 0.3f, 0.6f, true };
    single[0] = { 0.1f, 0.6f, true };

    both->setPlayingRanges (overlapping);
    one->setPlayingRanges (single);

    const auto a = paintView (both->getHighlight());
    const auto b = paintView (one->getHighlight());
    EXPECT_EQ (compareImages (a, b, 0).differingPixels, 0);
    // Two empty pictures would also be equal, so this makes sure something was drawn. Column x =
    // 200 is fraction 0.4875, inside the second voice's span only.
    EXPECT_TRUE (imageContainsColour (a, { 200, 0, 1, 137 }, juce::Colour (0xffe1e1ed), 40));
}

TEST (HighlightLayerTest, NothingPlaysNothingIsDrawn)
{
    auto stack = makeStack();
    const auto image = paintView (stack->getHighlight());
    // Any pixel that is not fully transparent counts, so even a faint background fill would fail
    // the test.
    int painted = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_EQ (painted, 0);
}

// The overlay's thresholds: a box part narrower than 18 px has no number; a frame narrower than
// 30 px or in a lane lower than 19 px has no close button; one narrower than 48 px has no label.
TEST (ChopOverlayTest, SmallBoxesAndFramesLeaveOutNumbersButtonsAndLabels)
{
    struct Row { const char* name; float start, end; int lane, laneCount, height; bool isFrame; bool expectGold, expectClose; };
    // Widths follow from 400 px per track: 0.1..0.14 is 16 px, 0.1..0.17 is 28 px and 0.1..0.2 is
    // 40 px. Three lanes in 50 px come out at the 16 px minimum, which is under the 19 px a close
    // button needs.
    const Row rows[] = {
        { "wide box numbered", 0.1f, 0.2f, 0, 1, 137, false, true, false },
        { "box under 18 px unnumbered", 0.1f, 0.14f, 0, 1, 137, false, false, false },
        { "wide frame: button and label", 0.1f, 0.3f, 0, 1, 137, true, true, true },
        { "frame under 30 px: neither", 0.1f, 0.17f, 0, 1, 137, true, false, false },
        { "frame 30..48 px: button, no label", 0.1f, 0.2f, 0, 1, 137, true, false, true },
        { "frame in a low lane: no button", 0.1f, 0.3f, 1, 3, 50, true, true, false },
    };

    for (const auto& row : rows)
    {
        auto stack = makeStack (405, row.height);

        // Gold stands for the number on a box and for the label on a frame, so one expectation
        // serves both kinds.
        if (row.isFrame)
            stack->setChopFrames ({ { row.start, row.end, 0, row.lane, row.laneCount, "1 Bar @ 120 BPM" } });
        else
            stack->setSavedChopBoxes ({ { row.start, row.end, 4, row.lane, row.laneCount } });

        const auto image = paintView (stack->getOverlay());
        const auto x0 = (int) (5 + row.start * 400), x1 = (int) std::ceil (5 + row.end * 400);
        // Two pixels are taken off each side so that the edges of the box or frame do not count as
        // its content.
        const juce::Rectangle<int> inside (x0 + 2, 0, x1 - x0 - 4, row.height);
        EXPECT_EQ (imageContainsColour (image, inside, juce::Colour (0xfffec67d), 60), row.expectGold) << row.name;
        EXPECT_EQ (imageContainsColour (image, inside, juce::Colours::white, 40), row.expectClose) << row.name;
    }
}

// Repaints stay with what changed: an unchanged value repaints nothing, a moved voice repaints the
// strip between its old and new ends, markers repaint the overlay.
TEST (WaveformRenderStackTest, RepaintsOnlyWhatChanged)
{
    auto stack = makeStack();
    std::array<PlayingRange, 8> ranges {};
    ranges[0] = { 0.1f, 0.2f, true };
    stack->setPlayingRanges (ranges);
    stack->setChopMarkers ({ { 0.25f, false, false } });

    // The spy is attached after the first range and marker are set, so only the steps below are
    // counted.
    RepaintSpy spy (*stack);

    struct Step { const char* name; std::function<void()> change; int maxWidth; bool repaints; };
    // The steps run in order on the same stack and share the ranges array. Moving the voice from
    // 0.2 to 0.21 uncovers 4 px, and the limit of 12 leaves a small margin. The limit of 405 is
    // the full width, so the marker step checks only that a repaint happens.
    const Step steps[] = {
        { "same range", [&] { stack->setPlayingRanges (ranges); }, 0, false },
        { "same markers", [&] { stack->setChopMarkers ({ { 0.25f, false, false } }); }, 0, false },
        { "same visible range", [&] { stack->setVisibleRange (0.0f, 1.0f); }, 0, false },
        { "voice moves on", [&] { ranges[0].to = 0.21f; stack->setPlayingRanges (ranges); }, 12, true },
        { "a marker more", [&] { stack->setChopMarkers ({ { 0.25f, false, false }, { 0.5f, true, false } }); }, 405, true },
    };

    for (const auto& step : steps)
    {
        // Clearing the spy first lets each step be judged on its own repaints.
        spy.reset();
        step.change();
        EXPECT_EQ (spy.count() > 0, step.repaints) << step.name;

        if (step.repaints)
        {
            EXPECT_LE (spy.area().getWidth(), step.maxWidth) << step.name;
        }
    }
}

// A look at the layers together: markers, saved chops in two lanes, a frame with its label, two
// voices playing, the play-through cursor; at scale 1 and 2.
TEST (WaveformRenderStackTest, ReviewSheet)
{
    ReviewSheet sheet ("waveform-layers");

    // Two tracks show the layers in two of the colour schemes.
    for (int track : { 0, 4 })
    {
        auto stack = makeStack (705, 137, track);
        std::vector<SavedChopBox> boxes { { 0.10f, 0.30f, 0, 0, 1 }, { 0.20f, 0.40f, 1, 0, 1 }, { 0.55f, 0.62f, 2, 0, 1 } };
        // Packing has to come before the boxes are handed over. The first two overlap in 0.2..0.3
        // and get two lanes, while the third stands alone.
        packSavedChopLanes (boxes);
        stack->setSavedChopBoxes (boxes);
        stack->setChopMarkers ({ { 0.05f, false, false }, { 0.45f, true, false }, { 0.5f, false, true }, { 0.7f, false, false }, { 0.9f, false, false } });
        stack->setChopFrames ({ { 0.72f, 0.95f, 0, 0, 1, "1 Bar @ 120 BPM" } });
        std::array<VoicePlayhead, 8> voices {};
        voices[0] = { 0.10f, 0.30f, 0, false, -1, false, 0, 1, true };
        stack->setVoicePlayheads (voices);
        std::array<PlayingRange, 8> ranges {};
        // This voice is partly through its chop: the playhead covers 0.10..0.30 and the progress
        // has reached 0.22.
        ranges[0] = { 0.10f, 0.22f, true };
        ranges[1] = { 0.55f, 0.60f, true };
        stack->setPlayingRanges (ranges);
        // The hover repeats the third box's index, span and lane, so the picture shows that box
        // highlighted.
        stack->setHoverState (true, 2, false, -1, false, 0.55f, 0.62f, 0, 1);
        sheet.add ("track " + juce::String (track + 1) + ": lanes, voices, frame, hover", *stack);
    }

    // The only automatic check is that the sheet was written; the drawing itself is there to be
    // looked at.
    EXPECT_TRUE (sheet.write().existsAsFile());
}
