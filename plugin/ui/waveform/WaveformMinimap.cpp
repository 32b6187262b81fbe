/*
 * Draws the whole track in small with its saved chops and the visible window, and turns mouse
 * gestures into requests for another window. Gestures do not write windowStart and windowEnd: they
 * go out through request(), and the window shown here moves when setWindow is called. mouseDown
 * picks a drag mode from the zone under the pointer and stores what the drag is measured from,
 * mouseDrag derives each range from that, and mouseUp ends the drag or zooms to a pressed chop.
 * Box indices kept for hover and press refer to the current box list and are dropped when it
 * changes.
 */
#include "WaveformMinimap.h"

#include "ChopOverlayComponent.h"
#include "WaveformZoom.h"

#include "platform/linux/DesktopKeys.h"

namespace
{
    // All in pixels: the reach on either side of a window edge, the reach around a saved chop, and
    // the width of the grips painted at the window's ends.
    constexpr float minimapEdgeReach = 5.5f, nearbyBoxReach = 4.0f, gripWidth = 5.0f;
}

WaveformMinimap::WaveformMinimap (std::deque<WaveformPeak>&& peaks, int columnCount, int trackIndex)
{
    setComponentID ("waveformMinimap" + juce::String (juce::jlimit (0, 8, trackIndex)));
    display = std::make_unique<WaveformDisplayComponent> (std::move (peaks), columnCount);
    display->dimAlpha = 1.0f;
    // The display covers the whole component, so it has to let the mouse through for the handlers
    // here to be called.
    display->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*display);
    updateDisplayAlpha();
}

WaveformMinimap::~WaveformMinimap() = default;

//==============================================================================
WaveformGeometry WaveformMinimap::geometry() const noexcept
{
    // The range is the full track whatever the window shows; the window is only drawn over it.
    return WaveformGeometry::of (*this, 0.0f, 1.0f, display->getColumnCount());
}

float WaveformMinimap::px (float position) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, position) * std::max ((float) getWidth() - WaveformGeometry::leftInset, 1.0f) + WaveformGeometry::leftInset;
}

float WaveformMinimap::positionAt (int x) const noexcept
{
    // The inverse of px(). A pointer dragged past either side stays at 0 or 1, and the divisor is
    // at least one pixel for a component narrower than the inset.
    return juce::jlimit (0.0f, 1.0f, ((float) x - WaveformGeometry::leftInset) / std::max ((float) getWidth() - WaveformGeometry::leftInset, 1.0f));
}

bool WaveformMinimap::laneContains (const SavedChopBox& box, int y) const noexcept
{
    const auto rows = geometry().laneRows (box.lane, box.laneCount);
    return (float) y >= rows.yTop - 1.0f && (float) y <= rows.yBottom + 1.0f;
}

float WaveformMinimap::minimumSpan() const
{
    return WaveformZoom::minimumSpan (trackLengthSeconds != nullptr ? trackLengthSeconds() : 0.0f);
}

void WaveformMinimap::request (float start, float end)
{
    if (onVisibleRangeRequested != nullptr)
        onVisibleRangeRequested (start, end);
}

//==============================================================================
void WaveformMinimap::setWindow (float start, float end)
{
    if (juce::approximatelyEqual (start, windowStart) && juce::approximatelyEqual (end, windowEnd))
        return;

    windowStart = start;
    windowEnd = end;
    repaint();
}

void WaveformMinimap::setPeaks (const std::deque<WaveformPeak>& peaks, int columnCount)
{
    display->setPeaks (peaks, columnCount);
    display->repaint();
}

void WaveformMinimap::setHasAudio (bool hasAudio)
{
    if (hasAudio == enabled)
        return;

    enabled = hasAudio;
    // mouseUp returns early without audio, so a drag under way has to be ended here or its mode
    // would outlive the release.
    endDrag();
    hoveredBox = -1;
    updateMouseCursor();
    repaint();
}

void WaveformMinimap::setSavedChopBoxes (const std::vector<SavedChopBox>& newBoxes)
{
    if (newBoxes == boxes)
        return;

    boxes = newBoxes;
    // The draw order holds indices into the boxes and must be rebuilt together with them.
    drawOrder = drawOrderByLane (boxes);
    // Both are indices into the old list. A window drag goes on, but its release no longer zooms
    // to a chop.
    pressedBox = hoveredBox = -1;
    repaint();
}

void WaveformMinimap::setHighlight (int savedIndex, float start, float end)
{
    const auto same = [] (float a, float b) { return std::abs (a - b) <= std::numeric_limits<float>::epsilon() * std::max ({ 1.0f, std::abs (a), std::abs (b) }); };

    if (savedIndex == highlight.savedIndex && same (start, highlight.start) && same (end, highlight.end))
        return;

    highlight = { savedIndex, start, end };
    repaint();
}

void WaveformMinimap::updateDisplayAlpha()
{
    display->setAlpha (pointerInside ? 0.6f : 0.4f);
}

//==============================================================================
int WaveformMinimap::findChopAt (int x, int y) const
{
    // Walks backwards through the order that paint() uses, so the chop drawn last, on top, is
    // found first.
    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it)
        if (px (boxes[*it].start) <= (float) x && (float) x <= px (boxes[*it].end) && laneContains (boxes[*it], y))
            return (int) *it;

    // A box a few pixels away still counts, the nearest first and the higher lane on a tie.
    int best = -1;
    auto bestDistance = nearbyBoxReach;

    for (size_t k = 0; k < boxes.size(); ++k)
    {
        if (! laneContains (boxes[k], y))
            continue;

        // The larger value is the distance to the nearer end for a pointer outside the box: for a
        // box from pixel 100 to 120, x 123 gives 3.
        const auto distance = std::max ((float) x - px (boxes[k].end), px (boxes[k].start) - (float) x);

        if (distance > nearbyBoxReach)
            continue;

        // Compared approximately, so that rounding does not settle a tie that the lane should
        // decide.
        const auto tie = juce::approximatelyEqual (distance, bestDistance);

        if (best < 0 || (distance < bestDistance && ! tie) || (tie && boxes[k].lane > boxes[(size_t) best].lane))
        {
            best = (int) k;
            bestDistance = distance;
        }
    }

    return best;
}

WaveformMinimap::Zone WaveformMinimap::zoneAt (int x) const noexcept
{
    const auto s = px (windowStart), e = px (windowEnd);
    const auto ds = std::abs ((float) x - s), de = std::abs ((float) x - e);

    // In a narrow window both edges can be in reach, and the nearer one is taken, the start on a
    // tie. A window of 11 pixels or less is all edge and has no inside to move it by.
    if (ds <= minimapEdgeReach && de <= minimapEdgeReach)
        return ds <= de ? Zone::startEdge : Zone::endEdge;

    if (ds <= minimapEdgeReach)  return Zone::startEdge;
    if (de <= minimapEdgeReach)  return Zone::endEdge;

    return s < (float) x && (float) x < e ? Zone::inside : Zone::outside;
}

//==============================================================================
void WaveformMinimap::mouseMove (const juce::MouseEvent& e)
{
    // Kept up to date without audio too, as getMouseCursor has no event to read the position from.
    lastPointer = e.getPosition();

    if (! enabled)
        return;

    const auto box = findChopAt (e.x, e.y);

    if (box != hoveredBox)
    {
        hoveredBox = box;
        repaint();
    }

    // Called on each move, even over the same chop, because the position changes too. It passes
    // the chop's saved index, not its place in the box list.
    if (onChopHover != nullptr)
        onChopHover (positionAt (e.x), box >= 0 ? boxes[(size_t) box].savedIndex : -1);
}

void WaveformMinimap::mouseEnter (const juce::MouseEvent&)
{
    pointerInside = true;
    updateDisplayAlpha();
    repaint();
}

void WaveformMinimap::mouseExit (const juce::MouseEvent&)
{
    pointerInside = false;
    hoveredBox = -1;

    if (onHoverEnded != nullptr)
        onHoverEnded();

    updateDisplayAlpha();
    repaint();
}

void WaveformMinimap::mouseDown (const juce::MouseEvent& e)
{
    lastPointer = e.getPosition();

    if (! enabled)
        return;

    if (DesktopKeys::isSecondaryClick (e.mods))
    {
        // With no drag mode set, moving on with the button held does nothing after the whole track
        // was asked for.
        dragMode = noDrag;
        pressedBox = -1;
        request (0.0f, 1.0f);
        updateMouseCursor();
        return;
    }

    const auto zone = zoneAt (e.x);

    // Edges are tried before chops, so a window edge lying over a chop can still be grabbed.
    if (zone == Zone::startEdge || zone == Zone::endEdge)
    {
        dragMode = zone == Zone::startEdge ? startEdgeDrag : endEdgeDrag;
        // The opposite edge as it stood at the press. It stays fixed for the whole drag, however
        // the window moves meanwhile.
        anchor = zone == Zone::startEdge ? windowEnd : windowStart;
        updateMouseCursor();
        return;
    }

    // Inside the window the grab keeps its offset; outside, the window centres on the pointer,
    // at once unless a saved chop was pressed (its click zooms to it on release).
    pressedBox = findChopAt (e.x, e.y);
    dragMode = windowMove;
    // Taken once at the press, so the window keeps its length through the move and does not pick
    // up rounding from step to step.
    dragSpan = windowEnd - windowStart;
    // The distance from the pointer to the window's start. Pressing at 0.45 in a window of 0.4 to
    // 0.6 gives -0.05, so dragging to 0.55 asks for 0.5 to 0.7; pressing outside at 0.8 gives -0.1
    // and centres it at 0.7 to 0.9.
    grabOffset = zone == Zone::inside ? windowStart - positionAt (e.x) : -dragSpan / 2.0f;

    if (pressedBox < 0 && zone == Zone::outside)
        request (positionAt (e.x) - dragSpan / 2.0f, positionAt (e.x) + dragSpan / 2.0f);

    updateMouseCursor();
}

void WaveformMinimap::mouseDrag (const juce::MouseEvent& e)
{
    if (! enabled || dragMode == noDrag || onVisibleRangeRequested == nullptr)
        return;

    const auto minSpan = minimumSpan();
    const auto v = positionAt (e.x);

    switch (dragMode)
    {
        // The dragged edge stops at the minimum span and cannot cross the anchor: with the anchor
        // at 0.6 and a minimum of 0.1, a pointer at 0.55 asks for 0.5 to 0.6.
        case startEdgeDrag:  request (std::min (anchor - minSpan, v), anchor); break;
        case endEdgeDrag:    request (anchor, std::max (anchor + minSpan, v)); break;
        default:             request (v + grabOffset, v + grabOffset + dragSpan); break;
    }
}

void WaveformMinimap::mouseUp (const juce::MouseEvent& e)
{
    if (! enabled)
        return;

    // Copied before the member is cleared, as both the zoom and the cursor update below depend on
    // it.
    const auto box = pressedBox;
    const auto wasActive = box >= 0 || dragMode != noDrag;
    pressedBox = -1;

    // A click on a saved chop zooms to it with a second to spare on each side.
    if (box >= 0 && box < (int) boxes.size() && ! e.mouseWasDraggedSinceMouseDown())
    {
        const auto length = trackLengthSeconds != nullptr ? trackLengthSeconds() : 0.0f;
        // One second as a fraction of the track; with an unknown length there is no margin and the
        // chop's own span is used.
        const auto oneSecond = length > 0.0f ? 1.0f / length : 0.0f;
        const auto& b = boxes[(size_t) box];
        const auto centre = (b.start + b.end) / 2.0f;
        // At least the minimum span and at most the whole track. On a 100 second track, a chop at
        // 0.40 to 0.42 gets 0.01 on each side and asks for 0.39 to 0.43, if the minimum span is no
        // larger.
        const auto half = std::min (std::max (minimumSpan(), (b.end - b.start) + 2.0f * oneSecond), 1.0f) / 2.0f;
        request (centre - half, centre + half);
    }

    // Cleared before the cursor update, since getMouseCursor would otherwise still answer for the
    // drag.
    dragMode = noDrag;

    if (wasActive)
        updateMouseCursor();
}

void WaveformMinimap::endDrag()
{
    dragMode = noDrag;
    pressedBox = -1;
}

void WaveformMinimap::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A drag works from the anchor, span and offset taken at the press, so the wheel must not
    // change the window in the middle of it.
    if (! enabled || dragMode != noDrag)
        return;

    if (WaveformZoom::pans (wheel))
    {
        // In track units: the same pan whatever the zoom.
        const auto shift = WaveformZoom::panWidths (wheel, (float) getWidth(), WaveformGeometry::leftInset);
        request (windowStart + shift, windowEnd + shift);
        return;
    }

    zoomAround (e.x, WaveformZoom::wheelFactor (wheel));
}

// Pinch zoom; the Linux desktop never delivers it, but a host window may.
void WaveformMinimap::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    if (! enabled || dragMode != noDrag)
        return;

    zoomAround (e.x, WaveformZoom::pinchFactor (scale));
}

void WaveformMinimap::zoomAround (int x, float factor)
{
    if (onVisibleRangeRequested == nullptr)
        return;

    // A pointer outside the window zooms around the nearer window edge: at 0.9 with a window of
    // 0.4 to 0.6, the anchor is 0.6.
    const auto anchorPos = juce::jlimit (windowStart, windowEnd, positionAt (x));
    const auto [start, end] = WaveformZoom::around (anchorPos, windowStart, windowEnd, factor, minimumSpan());
    request (start, end);
}

juce::MouseCursor WaveformMinimap::getMouseCursor()
{
    using Cursor = juce::MouseCursor;

    if (! enabled)
        return Cursor::NormalCursor;

    // The drag mode outranks the zone, so the cursor holds when the pointer runs off the edge it
    // is dragging.
    if (dragMode != noDrag)
        return dragMode == windowMove ? Cursor::DraggingHandCursor : Cursor::LeftRightResizeCursor;

    const auto at = lastPointer;

    switch (zoneAt (at.x))
    {
        case Zone::startEdge:
        case Zone::endEdge:  return Cursor::LeftRightResizeCursor;
        // Over a chop inside the window the cursor shows the click that zooms to it, though a drag
        // from there still moves the window.
        case Zone::inside:   return findChopAt (at.x, at.y) < 0 ? Cursor::DraggingHandCursor : Cursor::PointingHandCursor;
        case Zone::outside:  break;
    }

    return Cursor::PointingHandCursor;
}

//==============================================================================
void WaveformMinimap::paint (juce::Graphics& g)
{
    const auto geo = geometry();

    // Drawn before the child display, so the peaks lie over the boxes; the shading and the
    // window's outline follow in paintOverChildren.
    for (auto k : drawOrder)
    {
        const auto& b = boxes[k];
        const auto x = px (b.start), w = px (b.end) - x;

        if (w <= 0.0f)
            continue;

        // The saved index alone is not enough: the box must also cover the highlighted span.
        const auto lit = b.savedIndex == highlight.savedIndex && juce::approximatelyEqual (b.start, highlight.start)
                      && juce::approximatelyEqual (b.end, highlight.end);
        const auto rows = geo.laneRows (b.lane, b.laneCount);
        const auto laneHeight = rows.yBottom - rows.yTop;
        g.setColour ((int) k == hoveredBox ? hoveredBoxColour : lit ? highlightedBoxColour : boxColour);
        // The corners shrink with small boxes: one 5 pixels wide in a tall enough lane gets a
        // radius of 2 instead of 3.
        g.fillRoundedRectangle ({ x, rows.yTop, w, laneHeight }, std::min ({ w * 0.4f, laneHeight * 0.4f, 3.0f }));
    }
}

void WaveformMinimap::paintOverChildren (juce::Graphics& g)
{
    if (! enabled)
        return;

    const auto s = px (windowStart), e = px (windowEnd);
    const auto width = (float) getWidth(), height = (float) getHeight();
    g.setColour (outsideColour);
    // Shades what lies left of the window, then what lies right of it. The max keeps the width
    // from going negative when the window reaches that side.
    g.fillRect (juce::Rectangle<float> (WaveformGeometry::leftInset, 0.0f, std::max (s - WaveformGeometry::leftInset, 0.0f), height));
    g.fillRect (juce::Rectangle<float> (e, 0.0f, std::max (width - e, 0.0f), height));

    g.setColour (outlineColour.withAlpha (pointerInside ? 0.6f : 0.4f));
    g.drawRect (juce::Rectangle<float> (s, 0.0f, e - s, height), 1.0f);
    // The grips lie inside the window's ends and overlap when it is narrower than 10 pixels. They
    // are thinner than the area that grabs an edge, which also reaches outside the window.
    g.fillRect (juce::Rectangle<float> (s, 0.0f, gripWidth, height));
    g.fillRect (juce::Rectangle<float> (e - gripWidth, 0.0f, gripWidth, height));
}

void WaveformMinimap::resized()
{
    display->setBounds (getLocalBounds());
}
