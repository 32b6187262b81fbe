/*
 * Keeps a copy of everything drawn over a waveform and paints it from those copies. The setters
 * compare a new value with the stored one and, where it differs, mark the whole layer or just the
 * strips concerned for repainting; the index-based ones mark the old place before storing and the
 * new place after. Painting later turns positions into pixels through a geometry rebuilt from the
 * visible range and draws the parts in a fixed order, from markers up to the drag pill. Markers,
 * box outlines and frame edges all depend on the active saved chop and on the move or resize
 * preview, so those lookups are shared helpers.
 */
#include "ChopOverlayComponent.h"

#include <cstring>
#include <numeric>

namespace
{
    const juce::Colour plainMarker { 0xffb1905f }, lockedMarker { 0xff4caf50 }, frozenMarker { 0xfffa3e2d };
    const juce::Colour chopRed { 0xfffa3e2d }, boxOutline { 0x80fa3e2d }, frameGreen { 0xff4caf50 };
    const juce::Colour labelGold { 0xfffec67d }, edgeWhite { 0xe6ffffff }, pillBack { 0xb0101010 };
    // Tolerance, in position units rather than pixels, for treating two positions as the same
    // edge.
    constexpr float near = 1.0e-5f;

    // Measures with the same 12-point font that paintRun and drawPill set, so a pill sized from
    // this width fits its text. The setters keep the result, which spares the text a measurement
    // on each paint.
    float textWidth (const juce::String& text)
    {
        return text.isEmpty() ? 0.0f : juce::Font (12.0f).getStringWidthFloat (text);
    }

    // Accepts the ends in either order and counts both edges as inside, so a marker exactly on a
    // chop's boundary belongs to that chop.
    bool inside (float p, float start, float end) noexcept
    {
        return p >= std::min (start, end) - near && p <= std::max (start, end) + near;
    }
}

// The sort is stable, so boxes of one lane keep their index order: lanes {1, 0, 1} give the order
// {1, 0, 2}.
std::vector<size_t> drawOrderByLane (const std::vector<SavedChopBox>& boxes)
{
    std::vector<size_t> order (boxes.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&boxes] (size_t a, size_t b) { return boxes[a].lane < boxes[b].lane; });
    return order;
}

ChopOverlayComponent::ChopOverlayComponent()
{
    setOpaque (false);
    // Mouse events pass through to whatever lies beneath this layer.
    setInterceptsMouseClicks (false, false);
}

WaveformGeometry ChopOverlayComponent::geometry() const noexcept
{
    return WaveformGeometry::of (*this, visibleStart, visibleEnd, 0);
}

// The 6 px margin leaves room for the edge handles, which reach 3 px past the frame. A frame
// narrower than a pixel is treated as 1 px wide: with both ends at x 100.4 the strip asked for
// runs from 94 to 108.
juce::Rectangle<int> ChopOverlayComponent::frameStrip (const FrameBox& frame) const noexcept
{
    const auto x0 = x (frame.start);
    return geometry().xStrip (std::floor (x0) - 6.0f, std::ceil (x0 + std::max (x (frame.end) - x0, 1.0f)) + 6.0f);
}

//==============================================================================
bool ChopOverlayComponent::setVisibleRange (float start, float end)
{
    if (juce::approximatelyEqual (start, visibleStart) && juce::approximatelyEqual (end, visibleEnd))
        return false;

    visibleStart = start;
    visibleEnd = end;
    repaint();
    return true;
}

// A marker index means nothing once the list is replaced, so each call ends the drag display. The
// result reports a changed list alone: if just a dragged marker was dropped, the layer is
// repainted but false is returned.
bool ChopOverlayComponent::setMarkers (const std::vector<ChopMarker>& newMarkers)
{
    const auto hadDragged = draggedMarkerIndex >= 0;
    draggedMarkerIndex = -1;
    const auto changed = newMarkers != markers;

    if (changed)
        markers = newMarkers;

    if (changed || hadDragged)
        repaint();

    return changed;
}

// Does not repaint. The result tells the caller that a preview was on show, which setBoxes can
// take as previewCleared to repaint even when the boxes themselves are unchanged.
bool ChopOverlayComponent::clearPreviews()
{
    const auto cleared = movePreview.active || resizePreview.active;
    movePreview = {};
    resizePreview = {};
    return cleared;
}

bool ChopOverlayComponent::setBoxes (const std::vector<SavedChopBox>& newBoxes, bool previewCleared)
{
    if (newBoxes == boxes)
    {
        if (previewCleared)
            repaint();

        return false;
    }

    boxes = newBoxes;
    // paintBoxes indexes boxes through drawOrder, so the two must be replaced together; an order
    // left from a longer list would point past the end.
    drawOrder = drawOrderByLane (boxes);

    // Hover and split target refer to boxes by index, so an index beyond the new list is dropped
    // here.
    if (hoveredBox >= (int) boxes.size())
        hoveredBox = -1;

    if (splitTarget.boxIndex >= (int) boxes.size())
        splitTarget = {};

    repaint();
    return true;
}

void ChopOverlayComponent::setGapBand (GapBand band)
{
    if (band.sameAs (gapBand))
        return;

    gapBand = band;
    repaint();
}

// An index of -1 or one past the list is ignored, which lets the setters pass their "none" values
// without checking.
void ChopOverlayComponent::repaintBoxStrip (int boxIndex)
{
    if (boxIndex < 0 || boxIndex >= (int) boxes.size())
        return;

    const auto& box = boxes[(size_t) boxIndex];
    const auto strip = geometry().xStrip (std::floor (x (box.start) - 7.0f), std::ceil (x (box.end) + 7.0f));

    if (! strip.isEmpty())
        repaint (strip);
}

void ChopOverlayComponent::setSplitTarget (SplitTarget target)
{
    if (target.sameAs (splitTarget))
        return;

    repaintBoxStrip (splitTarget.boxIndex);
    splitTarget = target;
    repaintBoxStrip (splitTarget.boxIndex);
}

void ChopOverlayComponent::setHoveredBox (int boxIndex)
{
    if (boxIndex == hoveredBox)
        return;

    repaintBoxStrip (hoveredBox);
    hoveredBox = boxIndex;
    repaintBoxStrip (hoveredBox);
}

void ChopOverlayComponent::setInsertCursor (bool visible, bool overSavedChop, bool strong, float position)
{
    // The position of a hidden cursor is ignored, so pointer movement while it stays hidden costs
    // no repaint.
    if (visible == insertCursor.visible && overSavedChop == insertCursor.overSavedChop && strong == insertCursor.strong
        && (! visible || juce::approximatelyEqual (position, insertCursor.position)))
        return;

    // Covers the widest thing the cursor draws, the arc of radius 9 around the line's middle, with
    // 2 px more for its stroke.
    const auto strip = [this] (float p)
    {
        const auto xc = x (p) + 0.5f;
        return geometry().xStrip (std::floor (xc - 9.0f) - 2.0f, std::ceil (xc + 9.0f) + 2.0f);
    };

    if (insertCursor.visible)
        repaint (strip (insertCursor.position));

    insertCursor = { visible, position, overSavedChop, strong };

    if (visible)
        repaint (strip (position));
}

void ChopOverlayComponent::setFrameLabel (int frameIndex, const juce::String& label)
{
    if (frameIndex == labelledFrame && label == frameLabel)
        return;

    // setFrames replaces the list without touching labelledFrame, so the stored index has to be
    // checked against the current size before use.
    if (labelledFrame >= 0 && labelledFrame < (int) frames.size())
        repaint (frameStrip (frames[(size_t) labelledFrame]));

    labelledFrame = frameIndex;
    frameLabel = label;
    frameLabelWidth = textWidth (label);

    if (labelledFrame >= 0 && labelledFrame < (int) frames.size())
        repaint (frameStrip (frames[(size_t) labelledFrame]));
}

// Only what the dragged marker covers changes: its line and handle where it is drawn and at its
// own place (where it shows again when let go), and its pill.
void ChopOverlayComponent::setDraggedMarker (int markerIndex, float position, const juce::String& label)
{
    // This first call must come before the fields change, since it works from the stored position
    // and label; the second marks the new place. When a drag ends with index -1, the first call
    // alone erases the marker's drag image.
    repaintDraggedMarker();
    draggedMarkerIndex = markerIndex;
    draggedMarkerPosition = position;
    draggedMarkerLabel = label;
    draggedMarkerLabelWidth = textWidth (label);
    repaintDraggedMarker();
}

void ChopOverlayComponent::repaintDraggedMarker()
{
    if (draggedMarkerIndex < 0)
        return;

    const auto repaintMarkerAt = [this] (float position)
    {
        const auto xm = x (position);
        // Wide enough for the handle: with the marker at x 100 the triangle spans 97 to 104 and
        // the strip 95 to 106.
        repaint (juce::Rectangle<float> (xm - 5.0f, 0.0f, 11.0f, (float) getHeight()).getSmallestIntegerContainer());
    };

    repaintMarkerAt (draggedMarkerPosition);

    if (draggedMarkerIndex < (int) markers.size())
        repaintMarkerAt (markers[(size_t) draggedMarkerIndex].position);

    if (const auto pill = draggedMarkerPill(); ! pill.isEmpty())
        repaint (pill.expanded (2.0f).getSmallestIntegerContainer());
}

// Shared by the repaint and the painting, so the marked area matches what is drawn. The pill sits
// 7.5 px right of the line and flips to the left if it would cross the right edge: in a 400 px
// layer, a 40 px label at x 360 would end at 414, so its 46 px pill starts at 307 instead of 368.
juce::Rectangle<float> ChopOverlayComponent::draggedMarkerPill() const noexcept
{
    if (draggedMarkerIndex < 0 || draggedMarkerLabel.isEmpty())
        return {};

    const auto xm = x (draggedMarkerPosition) + 0.5f;
    const auto w = draggedMarkerLabelWidth + 6.0f;
    auto px = xm + 7.5f;

    if (px + w > (float) getWidth())
        px = xm - 7.5f - w;

    return { px, 0.0f, w, 16.0f };
}

void ChopOverlayComponent::setHoveredCloseButton (int frameIndex)
{
    if (frameIndex == hoveredCloseButton)
        return;

    for (auto index : { hoveredCloseButton, frameIndex })
        if (index >= 0 && index < (int) frames.size())
            repaint (frameStrip (frames[(size_t) index]));

    hoveredCloseButton = frameIndex;
}

void ChopOverlayComponent::setActiveSavedChop (int savedIndex)
{
    if (savedIndex == activeSavedChop)
        return;

    // The active chop decides which markers are hidden, solid or dashed across the whole width, so
    // no smaller strip would do.
    activeSavedChop = savedIndex;
    repaint();
}

//==============================================================================
std::pair<float, float> ChopOverlayComponent::previewedSpan (size_t k) const noexcept
{
    return spanWithPreview (boxes[k], k, movePreview, resizePreview);
}

// Finds the box by its savedIndex, not by its place in the list, and returns the previewed span so
// that the edges follow a drag. On false, start and end are left as the caller set them.
bool ChopOverlayComponent::activeRange (float& start, float& end) const noexcept
{
    if (activeSavedChop < 0)
        return false;

    for (size_t k = 0; k < boxes.size(); ++k)
    {
        if (boxes[k].savedIndex == activeSavedChop)
        {
            std::tie (start, end) = previewedSpan (k);
            return true;
        }
    }

    return false;
}

bool ChopOverlayComponent::insideAnyBoxOtherThanActive (float p) const noexcept
{
    for (const auto& box : boxes)
        if (box.savedIndex != activeSavedChop && inside (p, box.start, box.end))
            return true;

    return false;
}

// Applies the hiding rule of paintMarkers to markers that are not frozen: one shows if it lies in
// the active chop or outside the other boxes. The white edges of the active chop and of frames are
// drawn where this finds a marker.
bool ChopOverlayComponent::hasVisibleMarkerAt (float p) const noexcept
{
    float activeStart = 0.0f, activeEnd = 0.0f;
    const auto hasActive = activeRange (activeStart, activeEnd);

    for (const auto& marker : markers)
    {
        if (marker.frozen || std::abs (marker.position - p) > near)
            continue;

        if ((hasActive && inside (marker.position, activeStart, activeEnd)) || ! insideAnyBoxOtherThanActive (marker.position))
            return true;
    }

    return false;
}

//==============================================================================
void ChopOverlayComponent::paint (juce::Graphics& g)
{
    paintInRuns (g, [this] (juce::Graphics& run) { paintRun (run); });
}

// The calls run from bottom to top, so frames cover boxes and the drag pill covers everything. The
// font is set before paintBoxes because drawBoxLabel relies on it, whereas paintFrame and drawPill
// set their own.
void ChopOverlayComponent::paintRun (juce::Graphics& g)
{
    paintMarkers (g);
    paintGapBandEdges (g);
    g.setFont (12.0f);
    paintBoxes (g);
    paintActiveRangeEdges (g);
    paintInsertCursor (g);
    paintFrames (g);
    paintDraggedMarkerPill (g);
}

// A box's 1-px rounded outline as the framework strokes it at that scale. A frame of playheads
// strokes the same few outlines once per strip, each outline tracing the whole box: they are
// traced once and kept while the boxes stay where they are.
const juce::Path& ChopOverlayComponent::outlineStroke (juce::Rectangle<float> area, float corner, float scale)
{
    // The very same values, bit for bit: another value traces another outline.
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    // The scale is part of the key because the curves are flattened for it; a stroke traced at one
    // scale is not reused at another.
    for (const auto& kept : outlineStrokes)
        if (same (kept.area.getX(), area.getX()) && same (kept.area.getY(), area.getY()) && same (kept.area.getWidth(), area.getWidth())
            && same (kept.area.getHeight(), area.getHeight()) && same (kept.corner, corner) && same (kept.scale, scale))
            return kept.stroke;

    // Boxes that moved leave theirs behind; a page never shows more than this many at once.
    if (outlineStrokes.size() >= 64)
        outlineStrokes.clear();

    juce::Path outline;
    outline.addRoundedRectangle (area, corner);
    OutlineStroke made { area, corner, scale, {} };
    juce::PathStrokeType (1.0f).createStrokedPath (made.stroke, outline, {}, scale);
    outlineStrokes.push_back (std::move (made));
    // The reference points into the vector, and a later call may clear or grow it. Use the path
    // before asking for the next one.
    return outlineStrokes.back().stroke;
}

// Draws in whatever colour the caller has set. The line fills the pixel from xPos to xPos + 1, so
// the 7 px wide handle is centred half a pixel further right.
void ChopOverlayComponent::drawChopMarker (juce::Graphics& g, float xPos) const
{
    g.fillRect (xPos, 0.0f, 1.0f, (float) getHeight());
    juce::Path handle;
    handle.addTriangle (xPos + 0.5f - 3.5f, 0.0f, xPos + 0.5f + 3.5f, 0.0f, xPos + 0.5f, 5.0f);
    g.fillPath (handle);
}

void ChopOverlayComponent::drawDashedVertical (juce::Graphics& g, float xPos, float top, float bottom, float thickness) const
{
    const float dashes[] = { 3.0f, 3.0f };
    g.drawDashedLine (juce::Line<float> (xPos, top, xPos, bottom), dashes, 2, thickness);
}

void ChopOverlayComponent::paintMarkers (juce::Graphics& g)
{
    float activeStart = 0.0f, activeEnd = 0.0f;
    const auto hasActive = activeRange (activeStart, activeEnd);
    const auto clip = g.getClipBounds().toFloat();
    const auto height = (float) getHeight();

    const auto insideFrame = [this] (float p)
    {
        return std::any_of (frames.begin(), frames.end(), [p] (const FrameBox& f) { return inside (p, f.start, f.end); });
    };

    // Plain markers go first, then locked, then frozen, so the later kinds stay on top where they
    // crowd. Frozen outranks locked: a marker with both flags is drawn once, in the last pass.
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto colour = pass == 0 ? plainMarker : pass == 1 ? lockedMarker : frozenMarker;

        for (size_t i = 0; i < markers.size(); ++i)
        {
            const auto& marker = markers[i];
            const auto inPass = pass == 2 ? marker.frozen : ! marker.frozen && marker.locked == (pass == 1);

            if (! inPass)
                continue;

            // A dragged marker is drawn at the pointer's position, but the tests below use its
            // stored position, so its look does not flicker as it crosses chops and frames.
            const auto p = (int) i == draggedMarkerIndex ? draggedMarkerPosition : marker.position;
            const auto xp = x (p);

            if (xp + 5.0f < clip.getX() || xp - 5.0f > clip.getRight())
                continue;

            // Inside the active chop a marker is dashed and stays visible even if another box
            // covers it. Frozen markers are never dashed, and elsewhere a marker within another
            // box is hidden.
            auto dashed = pass < 2 && hasActive && inside (marker.position, activeStart, activeEnd);

            if (! dashed && insideAnyBoxOtherThanActive (marker.position))
                continue;

            dashed = dashed || (pass < 2 && insideFrame (marker.position));

            // With a single lane, paintGapBandEdges draws full red markers at the band's two ends,
            // so the ordinary markers there give way. With more lanes the red edges fill just one
            // lane, and the markers stay.
            if (gapBand.active && gapBand.frameIndex < 0 && gapBand.laneCount < 2
                && (juce::approximatelyEqual (marker.position, gapBand.start) || juce::approximatelyEqual (marker.position, gapBand.end)))
                continue;

            if (dashed)
            {
                g.setColour (withAlphaFactor (colour, 0.8f));
                // A dashed line is centred on its x, while fillRect starts there; the half pixel
                // puts both styles in the same column.
                drawDashedVertical (g, xp + 0.5f, 0.0f, height, 1.0f);
            }
            else
            {
                g.setColour (colour);
                drawChopMarker (g, xp);
            }
        }
    }
}

void ChopOverlayComponent::paintGapBandEdges (juce::Graphics& g)
{
    // A band that belongs to a frame has no edges of its own; paintFrame turns that frame red
    // instead.
    if (! gapBand.active || gapBand.frameIndex >= 0)
        return;

    g.setColour (chopRed);

    if (gapBand.laneCount > 1)
    {
        const auto rows = geometry().laneRows (gapBand.lane, gapBand.laneCount);

        for (auto edge : { gapBand.start, gapBand.end })
            g.fillRect (x (edge), rows.yTop, 1.0f, rows.yBottom - rows.yTop);
    }
    else
    {
        drawChopMarker (g, x (gapBand.start));
        drawChopMarker (g, x (gapBand.end));
    }
}

void ChopOverlayComponent::drawBoxLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> part, int laneCount) const
{
    const auto geo = geometry();
    const auto rows = geo.laneRows (0, laneCount), second = geo.laneRows (1, laneCount);
    // With several lanes the room for a number is the distance from one lane's top to the next;
    // with one lane it is the layer's height less 5 px. Below 12 px the number is left out.
    const auto available = laneCount >= 2 ? second.yTop - rows.yTop : std::max (geo.height - 5.0f, 1.0f);

    if (part.getWidth() < 18.0f || available < 12.0f)
        return;

    const auto boxHeight = std::min (part.getHeight(), 14.0f);
    const auto boxWidth = std::min (part.getWidth() - 8.0f, 20.0f);
    // Centres the number on the visible part of the box, so it stays in view when the box runs off
    // either side. For a fully visible part from x 100 to 160 with its bottom at 200 and at least
    // 14 px high, the label box spans 120 to 140 and 184 to 198.
    const auto left = std::max (WaveformGeometry::leftInset, part.getX()), right = std::min (geo.width, part.getRight());
    const auto centre = (left + right) * 0.5f;
    const auto box = juce::Rectangle<float> (centre - boxWidth * 0.5f, part.getBottom() - 2.0f - boxHeight, boxWidth, boxHeight);

    // Fitted into its box: a strip beside it (a playhead's) does not lay the text out again.
    if (! g.getClipBounds().intersects (box.toNearestInt().expanded (2)))
        return;

    g.setColour (labelGold);
    g.drawFittedText (text, box.toNearestInt(), juce::Justification::centred, 1, 0.7f);
}

void ChopOverlayComponent::paintBoxes (juce::Graphics& g)
{
    const auto geo = geometry();
    const auto clip = g.getClipBounds().toFloat();

    for (auto k : drawOrder)
    {
        const auto& box = boxes[k];
        const auto [start, end] = previewedSpan (k);
        const auto x0 = x (start), x1 = x (end);

        // Besides boxes out of view, this skips empty spans and those turned round by a preview
        // whose start has been dragged past its end.
        if (x1 < WaveformGeometry::leftInset || x0 > geo.width || x1 - x0 <= 0.0f)
            continue;

        const auto rows = geo.laneRows (box.lane, box.laneCount);

        // A box (its outline and label lie inside it, the stroke half a pixel out) that the repainted
        // area misses is not stroked: a playhead's strip touches one or two of them. The area is a
        // list of strips, so a box between two of them is missed too.
        const auto reach = juce::Rectangle<float> (x0, rows.yTop, x1 - x0, rows.yBottom - rows.yTop).expanded (2.0f);

        if (! reach.intersects (clip) || ! g.clipRegionIntersects (reach.getSmallestIntegerContainer()))
            continue;

        const auto laneHeight = rows.yBottom - rows.yTop;
        const auto outlineColour = (int) k == hoveredBox ? chopRed : boxOutline;
        g.setColour (outlineColour);

        // Clipped to its part first, the stroke meets the strips over it, not every strip of the area.
        // A run between the rounded corners meets only the top and the bottom edges: the stroke is
        // filled in their rows alone, not traced down the whole lane for each run.
        const auto outline = [this, &g, laneHeight] (juce::Rectangle<float> part)
        {
            // The radius is at most 3 px and shrinks with narrow or low parts: a part 5 px wide
            // gets 2 px, so its corners cannot meet.
            const auto corner = std::min (std::min (laneHeight * 0.4f, 3.0f), part.getWidth() * 0.4f);
            const auto& stroke = outlineStroke (part, corner, g.getInternalContext().getPhysicalPixelScaleFactor());
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (part.expanded (1.0f).getSmallestIntegerContainer());
            const auto run = g.getClipBounds().toFloat();

            // The whole stroke is filled if the part is low or the run comes near a corner or
            // side. For a part from x 100 to 200 with corner 3, a run must lie within 105 to 195
            // to take the shorter way below.
            if (part.getHeight() < 8.0f || run.getX() < part.getX() + corner + 2.0f || run.getRight() > part.getRight() - corner - 2.0f)
            {
                g.fillPath (stroke);
                return;
            }

            for (const auto edge : { part.getY(), part.getBottom() })
            {
                const juce::Graphics::ScopedSaveState edgeClip (g);

                if (g.reduceClipRegion (juce::Rectangle<float> (part.getX() - 1.0f, edge - 2.0f, part.getWidth() + 2.0f, 4.0f).getSmallestIntegerContainer()))
                    g.fillPath (stroke);
            }
        };

        const auto label = [&] (int number, juce::Rectangle<float> part)
        {
            drawBoxLabel (g, juce::String (number), part, box.laneCount);
            // drawBoxLabel may leave the label colour set, and the second half of a split box is
            // outlined after the first half's label.
            g.setColour (outlineColour);
        };

        // Shows the box as if already split, with 4 px between the halves. The left keeps its
        // number and the right takes the next one after the list: with 5 boxes, splitting the one
        // with savedIndex 1 shows 2 and 6. A target within 2 px of an end leaves that half without
        // width, and it is not drawn.
        if (splitTarget.active && splitTarget.boxIndex == (int) k)
        {
            const auto xT = x (splitTarget.position);
            const juce::Rectangle<float> left (x0, rows.yTop, std::max (xT - 2.0f, x0) - x0, laneHeight);
            const auto rightStart = std::min (xT + 2.0f, x1);
            const juce::Rectangle<float> right (rightStart, rows.yTop, x1 - rightStart, laneHeight);

            if (left.getWidth() > 0.0f)  { outline (left);  label (box.savedIndex + 1, left); }
            if (right.getWidth() > 0.0f) { outline (right); label ((int) boxes.size() + 1, right); }
            continue;
        }

        const juce::Rectangle<float> whole (x0, rows.yTop, x1 - x0, laneHeight);
        outline (whole);

        if (box.savedIndex >= 0)
            label (box.savedIndex + 1, whole);
    }
}

void ChopOverlayComponent::paintActiveRangeEdges (juce::Graphics& g)
{
    float start = 0.0f, end = 0.0f;

    if (! activeRange (start, end))
        return;

    g.setColour (edgeWhite);

    for (auto edge : { start, end })
        if (hasVisibleMarkerAt (edge))
            drawDashedVertical (g, x (edge), 0.0f, (float) getHeight(), 1.0f);
}

void ChopOverlayComponent::paintInsertCursor (juce::Graphics& g)
{
    if (! insertCursor.visible)
        return;

    const auto main = insertCursor.overSavedChop ? chopRed : lockedMarker;
    const auto soft = juce::Colour (insertCursor.overSavedChop ? 0x8cfa3e2du : 0x8c4caf50u);
    const auto xp = x (insertCursor.position), xc = xp + 0.5f;

    g.setColour (insertCursor.strong ? main : withAlphaFactor (soft, 0.22f));
    g.fillRect (xp, 0.0f, 1.0f, (float) getHeight());

    juce::Path handle;
    handle.addTriangle (xc - 3.5f, 0.0f, xc + 3.5f, 0.0f, xc, 5.0f);
    g.setColour (insertCursor.strong ? main : soft);
    g.fillPath (handle);

    if (! insertCursor.strong)
        return;

    juce::Path arc;
    arc.startNewSubPath (xc + 9.0f, 0.0f);

    // Traces the lower half of a circle around the cursor's top, from right to left. The angles
    // start one step past a quarter turn because the path already begins there, and the last point
    // is added explicitly since the 0.05 steps need not land on it.
    for (auto a = 1.6207963f; a < 4.712389f; a += 0.05f)
        arc.lineTo (xc + 9.0f * std::sin (a), -9.0f * std::cos (a));

    arc.lineTo (xc - 9.0f, 0.0f);
    g.setColour (main);
    g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ChopOverlayComponent::paintFrames (juce::Graphics& g)
{
    for (size_t i = 0; i < frames.size(); ++i)
        if (g.getClipBounds().intersects (frameStrip (frames[i])))
            paintFrame (g, i);
}

void ChopOverlayComponent::paintFrame (juce::Graphics& g, size_t i)
{
    const auto geo = geometry();
    const auto& frame = frames[i];
    const auto x0 = x (frame.start), x1 = x (frame.end);
    const auto rows = geo.laneRows (frame.lane, frame.laneCount);
    const auto top = rows.yTop, bottom = rows.yBottom;
    const auto colour = (int) i == gapBand.frameIndex ? chopRed : frameGreen;
    const float dashes[] = { 4.0f, 4.0f };

    g.setColour (colour);
    // Half the 1.5 px thickness is taken off, so the dashed lines lie within the lane's rows.
    g.drawDashedLine ({ x0, top + 0.75f, x1, top + 0.75f }, dashes, 2, 1.5f);
    g.drawDashedLine ({ x0, bottom - 0.75f, x1, bottom - 0.75f }, dashes, 2, 1.5f);

    // A solid edge is a 6 px handle centred on xe, with a darker grip if the lane is more than 12
    // px high. In a 40 px lane the grip is 18 px long and starts 11 px down.
    const auto edge = [&] (float xe, bool dashedEdge)
    {
        g.setColour (colour);

        if (dashedEdge)
        {
            g.drawDashedLine ({ xe, top, xe, bottom }, dashes, 2, 1.5f);
            return;
        }

        g.fillRoundedRectangle (xe - 3.0f, top, 6.0f, bottom - top, 2.0f);
        const auto grip = std::min (bottom - top - 12.0f, 18.0f);

        if (grip > 0.0f)
        {
            g.setColour (juce::Colour::fromFloatRGBA (colour.getFloatRed() * 0.625f, colour.getFloatGreen() * 0.625f,
                                                      colour.getFloatBlue() * 0.625f, colour.getFloatAlpha()));
            g.fillRoundedRectangle (xe - 1.0f, top + (bottom - top - grip) * 0.5f, 2.0f, grip, 1.0f);
        }
    };

    // An edge whose handle would stick out past the start or end of the waveform is drawn dashed
    // instead. With position 0 at x 20, a frame starting at x 22 is dashed and one at x 23 gets
    // the handle.
    edge (x0, x0 - 3.0f < x (0.0f));
    edge (x1, x (1.0f) < x1 + 3.0f);

    g.setColour (edgeWhite);

    for (auto at : { frame.start, frame.end })
        if (hasVisibleMarkerAt (at))
            drawDashedVertical (g, x (at), 0.0f, geo.height, 1.0f);

    // The 15 px button sits 4 px below the top, hence the minimum height of 19. It is left out
    // while the frame is the gap band's.
    const auto hasClose = (int) i != gapBand.frameIndex && x1 - x0 >= 30.0f && bottom - top >= 19.0f;

    if (hasClose)
    {
        const juce::Rectangle<float> square (x1 - 19.0f, top + 4.0f, 15.0f, 15.0f);
        auto fill = frameGreen;

        if ((int) i == hoveredCloseButton)
            fill = juce::Colour ((juce::uint8) (255 - (255 - fill.getRed()) * 0.8333333f), (juce::uint8) (255 - (255 - fill.getGreen()) * 0.8333333f),
                                 (juce::uint8) (255 - (255 - fill.getBlue()) * 0.8333333f), fill.getAlpha());

        g.setColour (fill);
        g.fillRoundedRectangle (square, 3.0f);
        g.setColour (juce::Colours::white);
        g.drawLine (square.getX() + 3.0f, square.getY() + 3.0f, square.getX() + 12.0f, square.getY() + 12.0f, 1.5f);
        g.drawLine (square.getX() + 3.0f, square.getY() + 12.0f, square.getX() + 12.0f, square.getY() + 3.0f, 1.5f);
    }

    if (x1 - x0 >= 48.0f && frame.label.isNotEmpty())
    {
        const auto l = std::max (x0, WaveformGeometry::leftInset) + 4.0f, r = std::min (x1, geo.width) - 4.0f;
        const auto th = std::min (bottom - top, 14.0f);

        if (l < r)
        {
            g.setColour (labelGold);
            g.setFont (12.0f);
            g.drawFittedText (frame.label, juce::Rectangle<float> (l, bottom - th - 2.0f, r - l, th).toNearestInt(),
                              juce::Justification::centred, 1, 0.5f);
        }
    }

    if ((int) i == labelledFrame && frameLabel.isNotEmpty())
    {
        const auto px = std::max (WaveformGeometry::leftInset, x0) + 4.0f, py = top + 4.0f;
        // Stops the pill 4 px short of the close button, whose left side is at x1 - 19. For a
        // frame from x 100 to 160 with a button, the pill starts at 104 and gets at most 33 px,
        // and longer text is squeezed to fit.
        const auto limit = hasClose ? x1 - 23.0f : std::min (x1, geo.width) - 4.0f;
        drawPill (g, { px, py, std::min (frameLabelWidth + 6.0f, limit - px), std::min (16.0f, bottom - py) }, frameLabel);
    }
}

void ChopOverlayComponent::drawPill (juce::Graphics& g, juce::Rectangle<float> pill, const juce::String& text) const
{
    // The text is inset by 3 px on both sides, so a pill of 6 px or less has no room for it. This
    // also catches the negative widths that paintFrame can compute for a cramped frame.
    if (pill.getWidth() <= 6.0f || pill.getHeight() <= 0.0f)
        return;

    g.setColour (pillBack);
    g.fillRoundedRectangle (pill, 3.0f);
    g.setColour (labelGold);
    g.setFont (12.0f);
    g.drawFittedText (text, pill.reduced (3.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.5f);
}

void ChopOverlayComponent::paintDraggedMarkerPill (juce::Graphics& g)
{
    if (const auto pill = draggedMarkerPill(); ! pill.isEmpty())
        drawPill (g, pill, draggedMarkerLabel);
}
