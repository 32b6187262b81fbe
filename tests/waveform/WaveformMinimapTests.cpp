/*
 * Drives the minimap with synthetic mouse, wheel and pinch events and checks what comes back: the
 * requested window, the drag mode, the cursor, the hovered chop and one painted pixel. The fixture
 * converts track fractions to x and back, records each request and hands it to setWindow, so the
 * next event of a gesture meets the window the last one asked for. The tables run all their rows
 * on one minimap, so where a row can move the window, the loop sets it again first.
 */
#include "ui/waveform/WaveformMinimap.h"

#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include <gtest/gtest.h>

namespace
{
using Cursor = juce::MouseCursor::StandardCursorType;

// A 1408 x 40 minimap of a 10 s track (px(p) = 5 + 1403 p) whose window shows [0.4, 0.6], with
// saved chop 0 over [0.1, 0.2] and saved chop 1 over [0.7, 0.75]. Requests are recorded and, as
// the waveform does, echoed back as the new window.
struct MinimapTest : ::testing::Test
{
    MinimapTest()
    {
        minimap.setBounds (0, 0, 1408, 40);
        // Read through this at call time, so a test changes the track's length by assigning
        // lengthSeconds alone.
        minimap.trackLengthSeconds = [this] { return lengthSeconds; };
        minimap.onVisibleRangeRequested = [this] (float s, float e) { requests.push_back ({ s, e }); minimap.setWindow (s, e); };
        minimap.setHasAudio (true);
        minimap.setSavedChopBoxes ({ { 0.1f, 0.2f, 0, 0, 1 }, { 0.7f, 0.75f, 1, 0, 1 } });
        minimap.setWindow (0.4f, 0.6f);
    }

    // The track starts 5 px in and ends at the right border: px(0) is 5 and px(1) is 1408, one
    // pixel per peak column.
    static float px (float p) { return 5.0f + 1403.0f * p; }
    // The inverse of px, for checking positions the minimap reports.
    static float at (float x) { return (x - 5.0f) / 1403.0f; }

    void move (float x, float y = 20.0f) { minimap.mouseMove (ViewEvents::mouse (minimap, { x, y }, ViewEvents::noButtons)); }

    void wheel (float x, float dx, float dy)
    {
        minimap.mouseWheelMove (ViewEvents::mouse (minimap, { x, 20.0f }, ViewEvents::noButtons), { dx, dy, false, false, false });
    }

    WaveformMinimap minimap { std::deque<WaveformPeak> (1403, WaveformPeak { -0.4f, 0.4f }), 1403, 3 };
    std::vector<std::pair<float, float>> requests;
    float lengthSeconds = 10.0f;
};
}

// The drag modes, the click that zooms to a saved chop and the right-click, from the press to the
// last request.
TEST_F (MinimapTest, DragModesAndClicks)
{
    struct Row
    {
        const char* name;
        float window0, window1;
        std::function<void()> act;
        int wantMode;   // the drag mode the press started
        float wantStart, wantEnd;   // the last request
    };

    const auto press = [this] (float x, juce::ModifierKeys mods = ViewEvents::leftButton) { minimap.mouseDown (ViewEvents::mouse (minimap, { x, 20.0f }, mods)); };
    // The event carries both the current point and the point of the press, so one call stands for
    // the whole movement.
    const auto dragTo = [this] (float from, float to) { minimap.mouseDrag (ViewEvents::mouse (minimap, { to, 20.0f }, { from, 20.0f })); };

    // The window [0.5, 0.505] is only about 7 px wide, so one press can be near both edges. 2 px
    // left of the end is 5 px from the start, so the end wins; the midpoint is 3.5 px from each,
    // and the start wins.
    const Row rows[] = {
        { "a right-click shows the whole track", 0.4f, 0.6f, [&] { press (300.0f, ViewEvents::rightButton); }, 0, 0.0f, 1.0f },
        { "the start edge dragged past the end stops minSpan before it", 0.4f, 0.6f,
          [&] { press (px (0.4f)); dragTo (px (0.4f), px (0.9f)); }, 1, 0.6f - 0.025f, 0.6f },
        { "the end edge dragged left of the start stops minSpan after it", 0.4f, 0.6f,
          [&] { press (px (0.6f)); dragTo (px (0.6f), px (0.1f)); }, 2, 0.4f, 0.4f + 0.025f },
        { "inside, the window moves with its grab offset", 0.4f, 0.6f,
          [&] { press (px (0.5f)); dragTo (px (0.5f), px (0.55f)); }, 3, 0.45f, 0.65f },
        { "empty space outside centres the window on the press at once", 0.4f, 0.6f,
          [&] { press (px (0.85f)); }, 3, 0.75f, 0.95f },
        { "a narrow window: the nearer edge", 0.5f, 0.505f, [&] { press (px (0.505f) - 2.0f); }, 2, 0.5f, 0.505f },
        { "a narrow window: the start edge on a tie", 0.5f, 0.505f, [&] { press ((px (0.5f) + px (0.505f)) / 2.0f); }, 1, 0.5f, 0.505f },
    };

    for (const auto& row : rows)
    {
        minimap.setWindow (row.window0, row.window1);
        // Seeded with the row's own window, so back() is valid and gives the unchanged window when
        // a press requests nothing, as the narrow rows expect.
        requests = { { row.window0, row.window1 } };
        row.act();
        EXPECT_EQ (minimap.getDragMode(), row.wantMode) << row.name;
        EXPECT_NEAR (requests.back().first, row.wantStart, 1.0e-3f) << row.name;
        EXPECT_NEAR (requests.back().second, row.wantEnd, 1.0e-3f) << row.name;
        // Ends the drag so that the next row starts idle; the requests were already checked above.
        minimap.mouseUp (ViewEvents::mouse (minimap, { 0.0f, 20.0f }, { 0.0f, 20.0f }));
        EXPECT_EQ (minimap.getDragMode(), 0) << row.name;
    }
}

// A saved chop pressed outside the window does not move it; released in place it zooms to the
// chop with one second to spare on each side (never more than the track); dragged, the window
// follows the pointer, centred on it.
TEST_F (MinimapTest, ClickZoomsToASavedChopWithASecondOfMargin)
{
    struct Row { const char* name; float length; float boxX; float wantStart, wantEnd; };
    // The margin is 1 / length of the track, so 100 s turns [0.7, 0.75] into [0.69, 0.76]. At 2 s
    // it would be 0.5 a side, a span of 1.05; that is cut to 1 around the chop's centre 0.725,
    // giving [0.225, 1.225], which is not shifted back to end at 1. Length 0 adds no margin.
    const Row rows[] = {
        { "10 s track: 0.1 either side", 10.0f, px (0.15f), 0.0f, 0.3f },
        { "100 s track: 0.01 either side", 100.0f, px (0.72f), 0.69f, 0.76f },
        { "2 s track: the whole track at most", 2.0f, px (0.72f), 0.225f, 1.225f },
        { "unknown length: the chop alone", 0.0f, px (0.72f), 0.7f, 0.75f },
    };

    for (const auto& row : rows)
    {
        lengthSeconds = row.length;
        // Needed for each row: the 2 s row leaves [0.225, 1.225], which would put the next press
        // at 0.72 inside the window instead of outside it.
        minimap.setWindow (0.4f, 0.6f);
        requests.clear();
        minimap.mouseDown (ViewEvents::mouse (minimap, { row.boxX, 20.0f }));
        EXPECT_TRUE (requests.empty()) << row.name << ": the press moves nothing";
        minimap.mouseUp (ViewEvents::mouse (minimap, { row.boxX, 20.0f }));
        ASSERT_EQ (requests.size(), 1u) << row.name;
        EXPECT_NEAR (requests[0].first, row.wantStart, 1.0e-4f) << row.name;
        EXPECT_NEAR (requests[0].second, row.wantEnd, 1.0e-4f) << row.name;
    }

    // The last row left the length at 0.
    lengthSeconds = 10.0f;
    minimap.setWindow (0.4f, 0.6f);
    requests.clear();
    // The window keeps its width of 0.2 and ends centred on 0.3, hence [0.2, 0.4].
    ViewEvents::drag (minimap, { px (0.15f), 20.0f }, { px (0.3f), 20.0f });
    ASSERT_FALSE (requests.empty());
    EXPECT_NEAR (requests.back().first, 0.2f, 1.0e-3f);
    EXPECT_NEAR (requests.back().second, 0.4f, 1.0e-3f);
    EXPECT_EQ (requests.size(), 4u) << "one request per drag step, none on the release";
}

// A sideways wheel pans by the same track units whatever the zoom; a vertical one zooms around the
// pointer (clamped into the window), as does a pinch.
TEST_F (MinimapTest, WheelPansAndZooms)
{
    struct Row { const char* name; float w0, w1; std::function<void()> act; float wantStart, wantEnd; };
    // The pan expected for a sideways delta of 0.1: 51.2 of the 1403 px, about 0.036 of the track
    // towards its start. Both pan rows share it although their windows are 0.2 and 0.8 wide.
    const auto shift = -51.2f / 1403.0f;
    // A notch up scales the span by 0.8, from 0.2 to 0.16 around 0.5; a notch down divides by 0.8,
    // giving 0.25. There the pointer at 0.9 is clamped to 0.6, so the end stays put and the start
    // moves to 0.35. A pinch of 2 halves the span.
    const Row rows[] = {
        { "pan, zoomed in", 0.4f, 0.6f, [&] { wheel (700.0f, 0.1f, 0.0f); }, 0.4f + shift, 0.6f + shift },
        { "pan, zoomed out", 0.1f, 0.9f, [&] { wheel (700.0f, 0.1f, 0.0f); }, 0.1f + shift, 0.9f + shift },
        { "notch up around the pointer", 0.4f, 0.6f, [&] { wheel (px (0.5f), 0.0f, 0.1f); }, 0.42f, 0.58f },
        { "notch down, anchor clamped to the window's end", 0.4f, 0.6f, [&] { wheel (px (0.9f), 0.0f, -0.1f); }, 0.35f, 0.6f },
        { "pinch apart", 0.4f, 0.6f, [&] { minimap.mouseMagnify (ViewEvents::mouse (minimap, { px (0.5f), 20.0f }, ViewEvents::noButtons), 2.0f); },
          0.45f, 0.55f },
    };

    for (const auto& row : rows)
    {
        minimap.setWindow (row.w0, row.w1);
        row.act();
        // Requests pile up over the rows, but no two rows want the same range, so a gesture that
        // requested nothing could not pass on the previous row's result.
        EXPECT_NEAR (requests.back().first, row.wantStart, 1.0e-3f) << row.name;
        EXPECT_NEAR (requests.back().second, row.wantEnd, 1.0e-3f) << row.name;
    }
}

// The cursor and the hovered chop are decided separately: outside the window the pointing hand
// shows with or without a chop under it, and an edge takes precedence over the inside of the
// window for a few pixels.
TEST_F (MinimapTest, CursorHoverAndZones)
{
    struct Row { const char* name; float x; Cursor want; int hovered; };
    // Chop 0 ends at px(0.2) = 285.6, so the last two rows sit at 289 and 291: a chop is still
    // hovered 3.4 px past its end and no longer at 5.4 px.
    const Row rows[] = {
        { "a window edge", px (0.4f) + 3.0f, Cursor::LeftRightResizeCursor, -1 },
        { "inside the window", px (0.5f), Cursor::DraggingHandCursor, -1 },
        { "outside over a saved chop", px (0.15f), Cursor::PointingHandCursor, 0 },
        { "outside, 3.4 px right of a saved chop", std::floor (px (0.2f)) + 4.0f, Cursor::PointingHandCursor, 0 },
        { "outside, 5.4 px right of it", std::floor (px (0.2f)) + 6.0f, Cursor::PointingHandCursor, -1 },
    };

    // The start value -9 differs from -1, which means no chop, so the first row fails if the
    // callback is never called.
    std::pair<float, int> hover { -1.0f, -9 };
    minimap.onChopHover = [&hover] (float pos, int saved) { hover = { pos, saved }; };

    for (const auto& row : rows)
    {
        move (row.x);
        EXPECT_EQ (minimap.getMouseCursor(), juce::MouseCursor (row.want)) << row.name;
        EXPECT_EQ (minimap.getHoveredBox(), row.hovered) << row.name;
        EXPECT_EQ (hover.second, row.hovered) << row.name;
        // The callback gets the pointer's own track position, not one snapped to the edge or chop
        // nearby.
        EXPECT_NEAR (hover.first, at (row.x), 1.0e-3f) << row.name;
    }

    minimap.mouseDown (ViewEvents::mouse (minimap, { px (0.4f), 20.0f }));
    EXPECT_EQ (minimap.getMouseCursor(), juce::MouseCursor (Cursor::LeftRightResizeCursor));
    minimap.mouseUp (ViewEvents::mouse (minimap, { px (0.4f), 20.0f }));
    minimap.mouseDown (ViewEvents::mouse (minimap, { px (0.5f), 20.0f }));
    EXPECT_EQ (minimap.getMouseCursor(), juce::MouseCursor (Cursor::DraggingHandCursor));
    minimap.mouseUp (ViewEvents::mouse (minimap, { px (0.5f), 20.0f }));
}

// Without audio the minimap takes no input and draws no window.
TEST_F (MinimapTest, ATrackWithoutAudioIgnoresInputAndDrawsNoWindow)
{
    // Column 100 lies left of both chop 0, which starts near 145, and the window, which starts
    // near 566, so neither covers the sampled pixel.
    const auto outside = [this] { return pixelAt (paintView (minimap, 1.0f, juce::Colours::white), 100, 5); };
    // Sampled with audio first, to prove that this pixel does show the shading whose absence is
    // checked at the end.
    const auto shaded = outside();
    EXPECT_NE (shaded, juce::Colours::white) << "the area outside the window is shaded";

    minimap.setHasAudio (false);
    requests.clear();
    ViewEvents::click (minimap, { 300.0f, 20.0f }, ViewEvents::rightButton);
    ViewEvents::drag (minimap, { px (0.5f), 20.0f }, { px (0.8f), 20.0f });
    wheel (px (0.5f), 0.0f, 0.1f);
    EXPECT_TRUE (requests.empty());
    EXPECT_EQ (minimap.getMouseCursor(), juce::MouseCursor (Cursor::NormalCursor));
    EXPECT_EQ (outside(), juce::Colours::white);
}
