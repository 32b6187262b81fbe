/*
 * Turns a pixel or a track position into an index in the marker, saved chop or frame list, or into
 * a span of the track. Pixel searches bring each item's ends to pixels with px() and compare them
 * with fixed reaches, so a grab distance does not change with the zoom; position searches compare
 * track fractions directly. Where saved chops overlap, the pointer searches walk the draw order
 * from its back, and the lane at y decides between stacked ones. findSavedChopUnderPointer and
 * findSavedChopForDrop start from such a search and fall back to ones that ignore the lane. The
 * indices returned hold only while the lists stay unchanged.
 */
#include "WaveformHitTest.h"

#include <cmath>

namespace
{
    // In track fractions, to absorb rounding where a position sits on an item's end: 0.00001 of a
    // 300 second track is 3 ms.
    constexpr float tolerance = 1.0e-5f;
    // These reaches are in pixels, unlike the tolerance above.
    constexpr float edgeReach = 5.0f, frameEdgeReach = 8.0f, frameSpanSlack = 3.0f, handleReach = 7.5f, snapReach = 8.0f;
    // The last row where a marker handle can be grabbed, well short of the marker strip's bottom
    // at row 18.
    constexpr int handleRows = 9;

    bool within (float p, float start, float end) noexcept { return p >= start - tolerance && p <= end + tolerance; }
    // Both ends are excluded and get no tolerance, so a drop exactly on a chop's edge does not
    // count as inside it.
    bool strictlyInside (float p, const SavedChopBox& b) noexcept { return p > b.start && p < b.end; }
}

// The geometry is copied, but the lists must outlive this object. The entries of the draw order
// index the boxes without a check, so both have to come from the same state.
WaveformHitTest::WaveformHitTest (const WaveformGeometry& geo, const std::vector<ChopMarker>& m, const std::vector<SavedChopBox>& b,
                                  const std::vector<size_t>& order, const std::vector<FrameBox>& f, int hoverFrame) noexcept
    : geometry (geo), markers (m), boxes (b), drawOrder (order), frames (f), poolHoverFrame (hoverFrame)
{
}

float WaveformHitTest::positionAt (float x) const noexcept
{
    // The divisor is at least one pixel, so a component no wider than the inset cannot divide by
    // zero. A pointer beyond either side gets that side's visible end; halfway across a view of
    // 0.2 to 0.6 gives 0.4.
    const auto t = juce::jlimit (0.0f, 1.0f, (x - WaveformGeometry::leftInset) / std::max (geometry.width - WaveformGeometry::leftInset, 1.0f));
    return juce::jlimit (0.0f, 1.0f, geometry.visibleStart + (geometry.visibleEnd - geometry.visibleStart) * t);
}

float WaveformHitTest::positionAt (int x) const noexcept
{
    return positionAt ((float) x);
}

bool WaveformHitTest::laneContains (int lane, int laneCount, int y) const noexcept
{
    const auto rows = geometry.laneRows (lane, laneCount);
    // One pixel of slack above and below means that a row between two touching lanes can belong to
    // both. The max keeps a lane with its bottom above its top reachable around yTop.
    return (float) y >= rows.yTop - 1.0f && (float) y <= std::max (rows.yBottom, rows.yTop) + 1.0f;
}

bool WaveformHitTest::frameLaneContains (const FrameBox& frame, int y) const noexcept
{
    // A negative y stands for no particular lane, and a frame that has no other lane beside it
    // takes the pointer at whatever height.
    return y < 0 || frame.laneCount < 2 || laneContains (frame.lane, frame.laneCount, y);
}

//==============================================================================
bool WaveformHitTest::isInsideAnyBox (float pos) const
{
    return std::any_of (boxes.begin(), boxes.end(), [pos] (const SavedChopBox& b) { return within (pos, b.start, b.end); });
}

// Markers covered by a saved chop or a frame, ends included, offer no handle in
// findMarkerHandleAt. The lane plays no part here.
bool WaveformHitTest::isMarkerInsideItem (float position) const
{
    return isInsideAnyBox (position)
        || std::any_of (frames.begin(), frames.end(), [position] (const FrameBox& f) { return within (position, f.start, f.end); });
}

bool WaveformHitTest::isInsideAnyFrameSpan (int x) const
{
    return std::any_of (frames.begin(), frames.end(), [this, x] (const FrameBox& f)
    {
        return (float) x >= px (f.start) - frameSpanSlack && (float) x <= px (f.end) + frameSpanSlack;
    });
}

int WaveformHitTest::findMarkerHandleAt (int x, int y) const
{
    if (y > handleRows)
        return -1;

    int found = -1;
    // Starting at the reach rejects farther markers without a separate test; with the <= below,
    // the later of two equally near markers wins.
    auto best = handleReach;

    for (size_t i = 0; i < markers.size(); ++i)
    {
        if (markers[i].frozen || isMarkerInsideItem (markers[i].position))
            continue;

        // Measured from the middle of the marker's pixel column: a marker at pixel 100 is taken
        // from x 93 to x 108.
        const auto distance = std::abs (px (markers[i].position) + 0.5f - (float) x);

        if (distance <= best)
        {
            best = distance;
            found = (int) i;
        }
    }

    return found;
}

int WaveformHitTest::findSavedChopAt (int x, int y) const
{
    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it)
    {
        const auto& b = boxes[*it];

        if (px (b.start) <= (float) x && (float) x <= px (b.end) && boxLaneContains (*it, y))
            return (int) *it;
    }

    return -1;
}

// The saved chop under the pointer gets the first say, so its own edge beats that of a neighbour
// drawn later. Only when neither of its ends is near do the other chops in the lane count, which
// also lets an edge be grabbed from just outside.
WaveformHitTest::Edge WaveformHitTest::findSavedChopEdgeAt (int x, int y) const
{
    const auto edgeOf = [this, x] (size_t k) -> Edge
    {
        const auto ds = std::abs ((float) x - px (boxes[k].start)), de = std::abs ((float) x - px (boxes[k].end));

        if (ds > edgeReach && de > edgeReach)
            return {};

        // On a tie the start edge wins, as in the middle of a chop six pixels wide.
        return { true, (int) k, ds <= de };
    };

    if (const auto under = findSavedChopAt (x, y); under >= 0)
        if (const auto edge = edgeOf ((size_t) under); edge.found)
            return edge;

    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it)
        if (boxLaneContains (*it, y))
            if (const auto edge = edgeOf (*it); edge.found)
                return edge;

    return {};
}

int WaveformHitTest::findFrameAt (int x, int y) const
{
    int found = -1;
    auto narrowest = std::numeric_limits<float>::max();

    for (size_t i = 0; i < frames.size(); ++i)
    {
        const auto left = px (frames[i].start), right = px (frames[i].end);

        if ((float) x < left - frameSpanSlack || (float) x > right + frameSpanSlack || ! frameLaneContains (frames[i], y))
            continue;

        // The narrowest frame wins, so a short frame inside a long one can still be reached; of
        // two equally wide ones the earlier in the list stays.
        if (right - left < narrowest)
        {
            narrowest = right - left;
            found = (int) i;
        }
    }

    return found;
}

int WaveformHitTest::findFrameEdgeAt (int x, int y) const
{
    // The first match from the back of the list is taken, not the nearest edge: a later frame 7
    // pixels away beats an earlier one 1 pixel away.
    for (auto i = (int) frames.size() - 1; i >= 0; --i)
    {
        const auto& f = frames[(size_t) i];

        if (! frameLaneContains (f, y))
            continue;

        const auto s = px (f.start), e = px (f.end);

        // An edge against the track's own start or end cannot be grabbed.
        if ((std::abs ((float) x - s) <= frameEdgeReach && s >= px (0.0f) + 3.0f)
            || (std::abs ((float) x - e) <= frameEdgeReach && e <= px (1.0f) - 3.0f))
            return i;
    }

    return -1;
}

int WaveformHitTest::findFrameCloseButtonAt (int x, int y) const
{
    for (auto i = (int) frames.size() - 1; i >= 0; --i)
    {
        if (i == poolHoverFrame)
            continue;

        const auto& f = frames[(size_t) i];
        const auto rows = geometry.laneRows (f.lane, f.laneCount);

        // The button needs 19 rows, 4 above it and 15 for itself; a frame too small for that
        // reports none.
        if (px (f.end) - px (f.start) < 30.0f || rows.yBottom - rows.yTop < 19.0f)
            continue;

        const juce::Rectangle<float> button (px (f.end) - 19.0f, rows.yTop + 4.0f, 15.0f, 15.0f);

        // The target extends 5 pixels beyond the 15 pixel square on each side, making it 25 pixels
        // across.
        if (button.expanded (5.0f).contains ((float) x, (float) y))
            return i;
    }

    return -1;
}

//==============================================================================
bool WaveformHitTest::isInOverlappingSavedChops (const std::vector<SavedChopBox>& boxes, float pos)
{
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        if (! within (pos, boxes[i].start, boxes[i].end))
            continue;

        // The overlap may lie anywhere along the chop, not just at pos: with chops at 0.1 to 0.5
        // and 0.4 to 0.8, a pos of 0.2 already gives true. Chops that merely touch, within the
        // tolerance, do not overlap.
        for (size_t j = 0; j < boxes.size(); ++j)
            if (j != i && boxes[i].start < boxes[j].end - tolerance && boxes[i].end - tolerance > boxes[j].start)
                return true;
    }

    return false;
}

// Returns the place in the box list, not the saved index it compares.
int WaveformHitTest::findLowestSavedIndexAt (const std::vector<SavedChopBox>& boxes, float pos)
{
    int found = -1;

    for (size_t k = 0; k < boxes.size(); ++k)
        if (strictlyInside (pos, boxes[k]) && (found < 0 || boxes[k].savedIndex < boxes[(size_t) found].savedIndex))
            found = (int) k;

    return found;
}

int WaveformHitTest::findTopSavedChopSpanning (const std::vector<SavedChopBox>& boxes, float pos)
{
    int found = -1;

    for (size_t k = 0; k < boxes.size(); ++k)
    {
        const auto& b = boxes[k];

        if (pos < b.start || pos > b.end)
            continue;

        if (found < 0)
        {
            found = (int) k;
            continue;
        }

        const auto& best = boxes[(size_t) found];

        // The higher lane wins, and within one lane the shorter chop.
        if (b.lane > best.lane || (b.lane == best.lane && b.end - b.start < best.end - best.start))
            found = (int) k;
    }

    return found;
}

int WaveformHitTest::findSavedChopUnderPointer (int x, int y) const
{
    if (const auto box = findSavedChopAt (x, y); box >= 0)
        return box;

    const auto pos = positionAt (x);
    // Off the lane, a chop that stands alone still counts at whatever height. Among overlapping
    // ones the lane is what tells them apart, so a miss there stays a miss.
    return isInOverlappingSavedChops (boxes, pos) ? -1 : findTopSavedChopSpanning (boxes, pos);
}

int WaveformHitTest::findSavedChopForDrop (int y, float pos) const
{
    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it)
        if (strictlyInside (pos, boxes[*it]) && boxLaneContains (*it, y))
            return (int) *it;

    // With no chop in the lane at y, the drop goes to the one with the lowest saved index around
    // pos, whatever its lane.
    return findLowestSavedIndexAt (boxes, pos);
}

bool WaveformHitTest::canSplitSavedChopAt (int box, float pos) const
{
    if (box < 0 || box >= (int) boxes.size())
        return false;

    const auto& b = boxes[(size_t) box];
    // Both parts must keep the minimum length, 0.1 seconds each on a 200 second track, so a chop
    // shorter than about twice that has no place to split.
    return strictlyInside (pos, b) && pos - b.start >= minimumSplitDistance && b.end - pos >= minimumSplitDistance;
}

int WaveformHitTest::findBoxWithRange (float start, float end) const
{
    for (size_t k = 0; k < boxes.size(); ++k)
        if (juce::approximatelyEqual (boxes[k].start, start) && juce::approximatelyEqual (boxes[k].end, end))
            return (int) k;

    return -1;
}

//==============================================================================
std::pair<float, float> WaveformHitTest::chopSegmentAt (int box, float pos) const
{
    // A valid box gives its own ends in ascending order; otherwise the segment between the markers
    // around pos is looked up.
    if (box >= 0 && box < (int) boxes.size())
        return { std::min (boxes[(size_t) box].start, boxes[(size_t) box].end), std::max (boxes[(size_t) box].start, boxes[(size_t) box].end) };

    if (! hasColumns())
        return { -1.0f, -1.0f };

    float start = 0.0f, end = 1.0f;

    for (const auto& marker : markers)
    {
        // The loop stops at the first marker past pos, so the markers must be in ascending order.
        // With markers at 0.25, 0.5 and 0.75, a pos of 0.6 gives 0.5 to 0.75 and one of 0.1 gives
        // 0 to 0.25.
        if (marker.position <= pos)
            start = marker.position;
        else
        {
            end = marker.position;
            break;
        }
    }

    return { start, end };
}

// A free gap is the part of a chop segment that saved chops or frames cut off around pos.
WaveformHitTest::FreeGap WaveformHitTest::findFreeGapAt (float pos, int y) const
{
    FreeGap gap;

    if (! hasColumns())
        return gap;

    const auto [m, o] = chopSegmentAt (-1, pos);
    const auto g = juce::jlimit (m, o, pos);
    auto left = m, right = o;
    const std::pair<int, int> none { -1, 0 };
    std::pair<int, int> leftItem = none, rightItem = none;   // lane count, lane

    // Pulls the gap's sides in to the nearest item edges around g and remembers whose edge it was.
    // In a segment from 0.2 to 0.8 with a chop at 0.5 to 0.6, a pos of 0.3 leaves 0.2 to 0.5. An
    // edge exactly at g bounds the left side.
    const auto bound = [&] (float a, float b, int lane, int laneCount)
    {
        for (const auto edge : { a, b })
        {
            if (g >= edge && edge > left)
            {
                left = edge;
                leftItem = { laneCount, lane };
            }
            else if (g < edge && edge < right)
            {
                right = edge;
                rightItem = { laneCount, lane };
            }
        }
    };

    // A negative y lets the chops of all lanes cut the gap and leaves the frames out.
    for (size_t k = 0; k < boxes.size(); ++k)
        if (y < 0 || boxLaneContains (k, y))
            bound (boxes[k].start, boxes[k].end, boxes[k].lane, boxes[k].laneCount);

    if (y >= 0)
        for (const auto& f : frames)
            if (f.laneCount < 2 || laneContains (f.lane, f.laneCount, y))
                bound (f.start, f.end, f.lane, f.laneCount);

    // The gap takes the lane of the item on its left, else of the one on its right, else the full
    // height.
    const auto item = leftItem != none ? leftItem : rightItem != none ? rightItem : std::pair<int, int> { 1, 0 };
    gap.start = left;
    gap.end = right;
    gap.laneCount = item.first;
    gap.lane = item.second;
    // A segment that nothing has cut is no gap, and neither is a remainder below the minimum split
    // length.
    gap.valid = right - left >= minimumSplitDistance && (left != m || right != o);
    return gap;
}

//==============================================================================
float WaveformHitTest::snapToChopMarkers (bool includeMarkersInSavedChops, float start, float length) const
{
    auto result = start;
    auto best = snapReach;

    for (const auto& marker : markers)
    {
        if (marker.frozen || (! includeMarkersInSavedChops && isInsideAnyBox (marker.position)))
            continue;

        const auto t = marker.position;

        // A start alignment needs room for the whole length after the marker, an end alignment
        // room before it. With a length of 0.2, a marker at 0.9 can only take the end, which puts
        // the start at 0.7.
        if (t <= 1.0f - length + 0.00001f)
        {
            if (const auto d = std::abs (px (t) - px (start)); d <= best)
            {
                result = t;
                best = d;
            }
        }

        if (t >= length - 0.00001f)
        {
            if (const auto d = std::abs (px (t) - px (start + length)); d < best)
            {
                result = t - length;
                best = d;
            }
        }
    }

    return result;
}

float WaveformHitTest::snapEdgeToMarkers (float p, float lo, float hi) const
{
    auto result = p;
    auto best = snapReach;

    for (const auto& marker : markers)
    {
        // The limits only filter the markers. When none is near, p comes back as it was, even if
        // it lies outside lo to hi.
        if (marker.frozen || marker.position < lo || marker.position > hi)
            continue;

        if (const auto d = std::abs (px (marker.position) - px (p)); d <= best)
        {
            best = d;
            result = marker.position;
        }
    }

    return result;
}
