#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/StandaloneEditorWindowTest.h"

#include "ui/pool/ChopPoolStrip.h"
#include "ui/trackpage/TrackPage.h"
#include "ui/waveform/ChopAnchorMagnifier.h"
#include "ui/waveform/WaveformComponent.h"

#include <gtest/gtest.h>

namespace
{
// How long the window may take to show what a gesture or a key changed: a last guard against a
// hang, never a measure of speed.
constexpr int stateHangGuardMs = 20000;

// The standalone application's editor in a real window, a drum loop chopped on track A: a chop
// edge dragged through the window with the system's pointer shows the page's magnifier over the
// middle of the pool strip, the edge in its middle column as it moves, and puts it away at the
// release, leaving the keys to the instrument.
struct ChopAnchorMagnifierWindowTest : StandaloneEditorWindowTest
{
    void openTrackA()
    {
        openTrackAWithDrumLoop();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (settleUntil ([&] { runBlock(); return waveform().getMarkers().size() >= 4 && waveform().isShowing(); }, stateHangGuardMs))
            << "the loop's markers show";
    }

    TrackPage& page() { return screen->getTrackPage (0); }
    WaveformComponent& waveform() { return page().getWaveform(); }
    ChopAnchorMagnifier& magnifier() { return page().getMagnifier(); }

    float xOf (float position)
    {
        auto& view = waveform();
        return WaveformGeometry::of (view, view.getVisibleStart(), view.getVisibleEnd(), 0).xOf (position);
    }

    // 160 x 140 around the middle of the pool strip.
    juce::Rectangle<int> magnifierPlace()
    {
        return juce::Rectangle<int> (160, 140).withCentre (page().getPoolStrip().getBounds().getCentre());
    }

    // Where, across the magnifier, it draws a position of the track.
    float magnifierXOf (float position)
    {
        auto& stack = magnifier().getRenderStack();
        return (float) stack.getX() + WaveformGeometry::of (stack, stack.getVisibleStart(), stack.getVisibleEnd(), 0).xOf (position);
    }

    // The magnifier shows in its place, in front of the page's views, with the edge the drag holds
    // (of that kind, moved away from `from`) in its middle column; returns where the edge is.
    float awaitMagnifierOnEdge (WaveformComponent::Drag drag, float from)
    {
        float edge = -1.0f;
        const auto held = settleUntil ([&]
        {
            const auto handled = waveform().handledEdge();
            edge = handled.position;
            return handled.drag == drag && ! juce::approximatelyEqual (edge, from) && magnifier().isShowing()
                && std::abs (magnifierXOf (edge) - (float) magnifier().getWidth() / 2.0f) <= 1.0f;
        }, stateHangGuardMs);

        EXPECT_TRUE (held) << "the magnifier holds the edge in its middle (edge at " << edge << ", drawn at "
                           << magnifierXOf (edge) << " of " << magnifier().getWidth() << ")";
        EXPECT_EQ (magnifier().getBounds(), magnifierPlace());
        EXPECT_EQ (page().getIndexOfChildComponent (&magnifier()), page().getNumChildComponents() - 1) << "in front of the page's views";
        EXPECT_FALSE (magnifier().hasKeyboardFocus (true)) << "the magnifier takes no keys";
        return edge;
    }

    void awaitMagnifierHidden (const char* after)
    {
        EXPECT_TRUE (settleUntil ([&] { return ! magnifier().isVisible(); }, stateHangGuardMs)) << "the magnifier goes after " << after;
    }

    // A chop key held on the display's keyboard still starts a chop.
    void expectTheKeysPlay (const char* after)
    {
        const auto triggers = processor->voiceDisplay.triggerCounter.load();
        holdKey ('a');
        EXPECT_TRUE (settleUntil ([&] { runBlock(); return processor->voiceDisplay.triggerCounter.load() > triggers; }, stateHangGuardMs))
            << "a chop key played nothing after " << after;
        letGoOfKey ('a');

        for (int b = 0; b < 8; ++b)
            runBlock();
    }

    // The second marker's handle, clear of saved chops and frames.
    juce::Point<int> markerHandle (int marker)
    {
        return { juce::roundToInt (xOf (waveform().getMarkers()[(size_t) marker].position)), 4 };
    }
};

TEST_F (ChopAnchorMagnifierWindowTest, MagnifierFollowsADraggedChopMarkerAndGoesAtTheRelease)
{
    ASSERT_NE (screen, nullptr);
    openTrackA();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_FALSE (magnifier().isVisible()) << "hidden until a drag holds an edge";

    const auto start = markerHandle (2);
    const auto original = waveform().getMarkers()[2].position;
    pressAndMove (waveform(), start, start + juce::Point<int> (4, 0), 2);
    const auto near = awaitMagnifierOnEdge (WaveformComponent::Drag::marker, original);

    ReviewSheet sheet ("magnifier-marker");
    sheet.add ("a chop marker dragged just past its drum hit", magnifier());
    sheet.add ("the page as the marker is dragged", *screen);

    moveHeldPointer (waveform(), start + juce::Point<int> (40, 0));
    const auto far = awaitMagnifierOnEdge (WaveformComponent::Drag::marker, near);
    EXPECT_GT (far, near) << "the magnifier follows the marker";
    sheet.add ("the marker dragged further on", magnifier());

    release();
    awaitMagnifierHidden ("the release");
    EXPECT_TRUE (settleUntil ([&] { return waveform().handledEdge().drag == WaveformComponent::Drag::none; }, stateHangGuardMs));
    expectTheKeysPlay ("a marker drag");
    sheet.write();
}

TEST_F (ChopAnchorMagnifierWindowTest, MagnifierFollowsASavedChopsEdgeAndGoesAtTheRelease)
{
    ASSERT_NE (screen, nullptr);
    openTrackA();
    ASSERT_FALSE (HasFatalFailure());

    // A saved chop over the gap between the second and the third marker.
    const auto markers = waveform().getMarkers();
    const auto body = waveform().getHeight() - 12;
    click (waveform(), { juce::roundToInt (xOf ((markers[1].position + markers[2].position) / 2.0f)), body },
           juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (settleUntil ([&] { return waveform().getBoxes().size() == 1; }, stateHangGuardMs)) << "the saved chop shows";
    const auto box = waveform().getBoxes()[0];

    // Its end edge, dragged inwards.
    const juce::Point<int> edge (juce::roundToInt (xOf (box.end)), body);
    pressAndMove (waveform(), edge, edge - juce::Point<int> (12, 0), 3);
    const auto first = awaitMagnifierOnEdge (WaveformComponent::Drag::edgeResize, box.end);
    EXPECT_FALSE (waveform().handledEdge().startEdge);

    ReviewSheet sheet ("magnifier-saved-chop-edge");
    sheet.add ("a saved chop's end edge dragged in", magnifier());
    sheet.add ("the page as the edge is dragged", *screen);

    moveHeldPointer (waveform(), edge - juce::Point<int> (30, 0));
    const auto second = awaitMagnifierOnEdge (WaveformComponent::Drag::edgeResize, first);
    EXPECT_LT (second, first) << "the magnifier follows the edge";
    sheet.add ("the end edge dragged further in", magnifier());

    release();
    awaitMagnifierHidden ("the release");
    EXPECT_TRUE (settleUntil ([&] { return waveform().getBoxes().size() == 1 && waveform().getBoxes()[0].end < box.end; }, stateHangGuardMs))
        << "the resize is kept";
    expectTheKeysPlay ("an edge drag");
    sheet.write();
}

TEST_F (ChopAnchorMagnifierWindowTest, MagnifierFollowsAFixedFramesEdgeAndGoesAtTheRelease)
{
    ASSERT_NE (screen, nullptr);
    openTrackA();
    ASSERT_FALSE (HasFatalFailure());

    auto& track = processor->tracks[0];
    auto frames = track.chopFrames.get();
    frames.frames[0] = { 55.0, 20.0, 5, 120.0f };
    frames.count = 1;
    track.chopFrames.store (frames);
    ASSERT_TRUE (settleUntil ([&] { return waveform().getFrames().size() == 1; }, stateHangGuardMs)) << "the frame shows";
    const auto frame = waveform().getFrames()[0];

    // Its start tab, slid to the right.
    const juce::Point<int> tab (juce::roundToInt (xOf (frame.start)), waveform().getHeight() / 2);
    pressAndMove (waveform(), tab, tab + juce::Point<int> (14, 0), 3);
    const auto first = awaitMagnifierOnEdge (WaveformComponent::Drag::frame, frame.start);
    EXPECT_TRUE (waveform().handledEdge().startEdge) << "the edge nearer the grab";

    ReviewSheet sheet ("magnifier-frame-edge");
    sheet.add ("a fixed frame slid by its start", magnifier());
    sheet.add ("the page as the frame slides", *screen);

    moveHeldPointer (waveform(), tab + juce::Point<int> (44, 0));
    const auto second = awaitMagnifierOnEdge (WaveformComponent::Drag::frame, first);
    EXPECT_GT (second, first) << "the magnifier follows the frame";
    sheet.add ("the frame slid further", magnifier());

    release();
    awaitMagnifierHidden ("the release");
    expectTheKeysPlay ("a frame slide");
    sheet.write();
}

// Escape puts the magnifier away for the rest of the drag; the next drag brings it back.
TEST_F (ChopAnchorMagnifierWindowTest, EscapePutsTheMagnifierAwayUntilTheNextDrag)
{
    ASSERT_NE (screen, nullptr);
    openTrackA();
    ASSERT_FALSE (HasFatalFailure());

    const auto start = markerHandle (2);
    const auto original = waveform().getMarkers()[2].position;
    pressAndMove (waveform(), start, start + juce::Point<int> (10, 0), 3);
    const auto shown = awaitMagnifierOnEdge (WaveformComponent::Drag::marker, original);

    strikeControlKey (juce::KeyPress::escapeKey);
    awaitMagnifierHidden ("Escape");

    moveHeldPointer (waveform(), start + juce::Point<int> (30, 0));
    EXPECT_TRUE (settleUntil ([&] { return waveform().handledEdge().position > shown + 1.0e-4f; }, stateHangGuardMs)) << "the drag goes on";
    EXPECT_FALSE (magnifier().isVisible()) << "put away until the drag ends";
    release();
    EXPECT_TRUE (settleUntil ([&] { return waveform().handledEdge().drag == WaveformComponent::Drag::none; }, stateHangGuardMs));

    const auto again = markerHandle (2);
    pressAndMove (waveform(), again, again - juce::Point<int> (10, 0), 3);
    awaitMagnifierOnEdge (WaveformComponent::Drag::marker, waveform().getMarkers()[2].position);
    release();
    awaitMagnifierHidden ("the release");
    expectTheKeysPlay ("Escape and a drag");
}

// A page change puts the magnifier away, and the page's hidden waveform shows it no more.
TEST_F (ChopAnchorMagnifierWindowTest, APageChangePutsTheMagnifierAway)
{
    ASSERT_NE (screen, nullptr);
    openTrackA();
    ASSERT_FALSE (HasFatalFailure());

    const auto start = markerHandle (2);
    pressAndMove (waveform(), start, start + juce::Point<int> (10, 0), 3);
    awaitMagnifierOnEdge (WaveformComponent::Drag::marker, waveform().getMarkers()[2].position);

    processor->activePage = 2;
    EXPECT_TRUE (settleUntil ([&] { editor->getTick().tick(); return ! waveform().isShowing(); }, stateHangGuardMs)) << "track B's page shows";
    awaitMagnifierHidden ("the page change");

    moveHeldPointer (waveform(), start + juce::Point<int> (30, 0));
    release();
    EXPECT_TRUE (settleUntil ([&] { return waveform().handledEdge().drag == WaveformComponent::Drag::none; }, stateHangGuardMs));
    EXPECT_FALSE (magnifier().isVisible()) << "a hidden page shows no magnifier";
}

// As the magnifier follows a marker, the page repaints nothing beyond the magnifier and, on the
// waveform, the marker's strips (where it is drawn and its own place) and its time pill.
TEST_F (ChopAnchorMagnifierWindowTest, AMarkerDragRepaintsOnlyTheMagnifierAndTheMarker)
{
    ASSERT_NE (screen, nullptr);
    openTrackA();
    ASSERT_FALSE (HasFatalFailure());

    const auto start = markerHandle (2);
    pressAndMove (waveform(), start, start + juce::Point<int> (6, 0), 3);
    const auto shown = awaitMagnifierOnEdge (WaveformComponent::Drag::marker, waveform().getMarkers()[2].position);

    const RepaintSpy spy (page());

    for (int step = 1; step <= 6; ++step)
        moveHeldPointer (waveform(), start + juce::Point<int> (6 + 5 * step, 0));

    awaitMagnifierOnEdge (WaveformComponent::Drag::marker, shown);
    ASSERT_TRUE (settleUntil ([&] { return spy.count() > 0; }, stateHangGuardMs));

    // A marker's strip is a few pixels wide; its pill holds a time such as "0s 512ms".
    constexpr int widestMarkerPart = 90;
    const auto first = (float) waveform().getX() + xOf (waveform().getMarkers()[2].position);
    const auto last = (float) waveform().getX() + xOf (waveform().handledEdge().position);

    for (const auto& area : spy.areas())
    {
        const auto onTheMarker = waveform().getBounds().contains (area) && area.getWidth() <= widestMarkerPart
                              && (float) area.getRight() >= first - 10.0f && (float) area.getX() <= last + widestMarkerPart;
        EXPECT_TRUE (magnifier().getBounds().contains (area) || onTheMarker)
            << "a repaint of " << area.toString() << " beyond the magnifier (" << magnifier().getBounds().toString()
            << ") and the marker (from x " << first << " to " << last << ")";
    }

    release();
    awaitMagnifierHidden ("the release");
}

// The magnifier's peaks around the edge are the waveform's own over the same samples, closer: each
// of its columns lies within the waveform's columns around it, and the waveform's columns it spans
// reach no further than its own.
TEST_F (ChopAnchorMagnifierWindowTest, MagnifierPeaksMatchTheWaveformsOwnAroundTheEdge)
{
    ASSERT_NE (screen, nullptr);
    openTrackA();
    ASSERT_FALSE (HasFatalFailure());

    // Zoomed in around the marker, the waveform draws range peaks of its own.
    const auto marker = waveform().getMarkers()[2].position;
    waveform().setVisibleRange (marker - 0.1f, marker + 0.1f);
    auto& display = waveform().getRenderStack().getDisplay();
    const auto viewColumns = waveform().getWidth() - (int) WaveformGeometry::leftInset;
    ASSERT_TRUE (settleUntil ([&] { return ! waveform().isDisplayRefreshPending() && display.getColumnCount() == viewColumns; }, stateHangGuardMs));

    const auto start = markerHandle (2);
    pressAndMove (waveform(), start, start + juce::Point<int> (3, 0), 2);
    awaitMagnifierOnEdge (WaveformComponent::Drag::marker, marker);

    const auto length = (double) processor->peakService.audioLength (0);
    const auto& span = magnifier().getShownSpan();
    const auto& shown = magnifier().getRenderStack().getDisplay().getPeaks();
    const auto& view = display.getPeaks();
    ASSERT_EQ ((int) shown.size(), magnifier().getColumnCount());
    ASSERT_EQ ((int) view.size(), viewColumns);

    const auto viewFirst = (double) waveform().getVisibleStart() * length;
    const auto viewStep = (double) (waveform().getVisibleEnd() - waveform().getVisibleStart()) * length / viewColumns;
    const auto viewColumnOf = [&] (double sample) { return juce::jlimit (0, viewColumns - 1, (int) std::floor ((sample - viewFirst) / viewStep)); };
    const auto envelope = [] (const std::deque<WaveformPeak>& peaks, int from, int to)
    {
        WaveformPeak e { 1.0f, -1.0f };

        for (int i = from; i <= to; ++i)
            e = { std::min (e.min, peaks[(size_t) i].min), std::max (e.max, peaks[(size_t) i].max) };

        return e;
    };
    constexpr float tolerance = 1.0e-5f;
    float loudest = 0.0f;

    for (int c = 0; c < (int) shown.size(); ++c)
    {
        const auto from = (double) (span.start + c * span.samplesPerColumn), to = from + (double) span.samplesPerColumn;
        const auto around = envelope (view, std::max (0, viewColumnOf (from) - 1), std::min (viewColumns - 1, viewColumnOf (to) + 1));
        EXPECT_GE (shown[(size_t) c].min, around.min - tolerance) << "column " << c;
        EXPECT_LE (shown[(size_t) c].max, around.max + tolerance) << "column " << c;
        loudest = std::max (loudest, shown[(size_t) c].max);
    }

    const auto whole = envelope (shown, 0, (int) shown.size() - 1);
    const auto spanned = envelope (view, viewColumnOf ((double) span.start) + 1, viewColumnOf ((double) span.end) - 1);
    EXPECT_LE (whole.min, spanned.min + tolerance);
    EXPECT_GE (whole.max, spanned.max - tolerance);
    EXPECT_GT (loudest, 0.05f) << "the drum hit the marker sits on shows";

    release();
    awaitMagnifierHidden ("the release");
}
}
