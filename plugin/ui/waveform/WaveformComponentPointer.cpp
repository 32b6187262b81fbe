// WaveformComponent's pointer handling: hover, the press/drag/release machine, wheel and pinch
// zoom and the cursor. The rest of the component is in WaveformComponent.cpp.
#include "WaveformComponent.h"

#include "DurationText.h"
#include "WaveformZoom.h"

#include "platform/linux/DesktopKeys.h"

namespace
{
    constexpr int dragThreshold = 2;   // pixels before a drag counts
    constexpr float leftEdgeSnap = 1.0f;   // a click this close to the left inset plays from the visible start
}

WaveformHitTest WaveformComponent::hits() const noexcept
{
    // Put together on each call from the current zoom, lists and poolHoverFrame. Code that changes
    // one of these must call hits() again before it tests further.
    return { WaveformGeometry::of (*this, visibleStart, visibleEnd, renderStack->getColumnCount()), markers, boxes,
             renderStack->getDrawOrder(), frames, poolHoverFrame };
}

float WaveformComponent::wheelZoomFactor (const juce::MouseWheelDetails& wheel) noexcept
{
    return WaveformZoom::wheelFactor (wheel);
}

// A drag counts from the press on, even before the pointer has moved; an index or box of 0 or more
// marks it as running. Hover updates and zooming stop for that whole time.
WaveformComponent::Drag WaveformComponent::activeDrag() const noexcept
{
    if (markerDrag.index >= 0)  return Drag::marker;
    if (frameDrag.index >= 0)   return Drag::frame;
    if (moveDrag.box >= 0)      return Drag::savedChopMove;
    if (edgeDrag.box >= 0)      return Drag::edgeResize;
    return Drag::none;
}

WaveformComponent::HandledEdge WaveformComponent::handledEdge() const noexcept
{
    switch (activeDrag())
    {
        case Drag::marker:
            return markerDrag.moved ? HandledEdge { Drag::marker, markerDrag.index, true, markerDrag.pos, 0.0f } : HandledEdge {};

        case Drag::edgeResize:
            return edgeDrag.moved ? HandledEdge { Drag::edgeResize, edgeDrag.box, edgeDrag.startEdge, edgeDrag.newPos, 0.0f } : HandledEdge {};

        case Drag::frame:
        {
            if (! frameDrag.moved || frameDrag.index >= (int) frames.size())
                return {};

            const auto& frame = frames[(size_t) frameDrag.index];
            const auto length = frame.end - frame.start;
            // The stored start comes straight from the snapping, so it is brought inside the track
            // here. A frame 0.2 long with a stored start of 0.9 is shown at 0.8, with its end edge
            // at 1.0.
            const auto start = juce::jlimit (0.0f, std::max (0.0f, 1.0f - length), frameDrag.start);
            return { Drag::frame, frameDrag.index, frameDrag.startEdge, frameDrag.startEdge ? start : start + length, start };
        }

        case Drag::savedChopMove:
        case Drag::none:
            break;
    }

    return {};
}

// Called after each drag step has stored its new position, since handledEdge() reads the edge from
// the drag state.
void WaveformComponent::showMagnifier()
{
    const auto edge = handledEdge();

    if (edge.drag != Drag::none && onShowMagnifier != nullptr)
        onShowMagnifier (*this, edge.position);
}

// Runs on each handled release and whenever the pointer leaves, whether or not a magnifier is up,
// so the callback must accept calls with nothing to hide.
void WaveformComponent::hideMagnifier()
{
    if (onHideMagnifier != nullptr)
        onHideMagnifier();
}

int WaveformComponent::findSavedChopBox (int savedChop, float start, float end) const noexcept
{
    for (size_t k = 0; k < boxes.size(); ++k)
        if ((savedChop < 0 || boxes[k].savedIndex == savedChop)
            && juce::approximatelyEqual (boxes[k].start, start) && juce::approximatelyEqual (boxes[k].end, end))
            return (int) k;

    return -1;
}

juce::String WaveformComponent::timeLabel (float position) const
{
    const auto length = trackLengthSeconds != nullptr ? trackLengthSeconds() : 0.0f;
    // Without a known track length the label is empty, which updateDraggedFrameLabel() turns into
    // no label. With 8 seconds, position 0.25 is labelled as 2 seconds.
    return length > 0.0f ? formatDurationText ((double) length * position) : juce::String();
}

//==============================================================================
void WaveformComponent::setPoolSaveMode (bool on)
{
    if (on == poolSaveMode)
        return;

    poolSaveMode = on;
    // The old mode's highlight is cleared by hand, because updateHoverState() does nothing while a
    // drag runs or the pointer is outside.
    poolHoverFrame = -1;
    renderStack->setGapHighlight (false, -1, 0, 1, 0.0f, 0.0f);
    updateHoverState (false);
    updateMouseCursor();
}

void WaveformComponent::setModifierModes (bool shift, bool ctrlOrAlt, bool alt)
{
    if (shift == shiftHeld && ctrlOrAlt == ctrlOrAltHeld && alt == altHeld)
        return;

    shiftHeld = shift;
    ctrlOrAltHeld = ctrlOrAlt;
    altHeld = alt;
    // The pointer may be still while a key changes, so the hover is worked out again from
    // lastPointer and reported, as the same place can now mean something else.
    updateHoverState (true);
    updateMouseCursor();
}

//==============================================================================
void WaveformComponent::updateHoverState (bool notify)
{
    // During a drag the drag steps set the highlights themselves; recomputing the hover here would
    // overwrite them.
    if (! interactive || ! pointerInside || activeDrag() != Drag::none || getWidth() <= 0)
        return;

    if (WaveformGeometry::leftInset >= (float) getWidth())
    {
        renderStack->setHoverState (false, -1, false, -1, false, 0.0f, 0.0f, 0, 1);
        return;
    }

    const auto x = lastPointer.x, y = lastPointer.y;
    const auto pos = xToPosition (x);
    const auto h = hits();
    const auto box = h.findSavedChopAt (x, y);
    const auto onHandleOrEdge = h.findMarkerHandleAt (x, y) >= 0 || h.findSavedChopEdgeAt (x, y).found;
    const auto frame = h.findFrameAt (x, shiftHeld ? -1 : y);
    // A y of -1 finds a frame in any lane. This result serves the insert cursor alone, which stays
    // hidden over a frame's whole span, even when the pointer is in another lane.
    const auto frameAnyLane = h.findFrameAt (x, -1);
    const auto shiftSplit = shiftHeld && ! onHandleOrEdge;
    // Where saved chops overlap there is no insert cursor, except while Shift is held away from
    // handles and edges.
    const auto playable = shiftSplit || ! WaveformHitTest::isInOverlappingSavedChops (boxes, pos);
    const auto poolGapHover = poolSaveMode && ! shiftHeld && box < 0 && frame < 0;

    // The band under the pointer: a frame, a saved chop, a free gap or the chop segment.
    struct { float start = -1.0f, end = -1.0f; bool laneGiven = false; int lane = 0, laneCount = 1; } band;

    // A frame wins over a saved chop, a saved chop over a free gap, and the segment between chop
    // markers is the last choice.
    if (frame >= 0)
    {
        band = { frames[(size_t) frame].start, frames[(size_t) frame].end, false, 0, 1 };
    }
    else if (box >= 0)
    {
        band = { boxes[(size_t) box].start, boxes[(size_t) box].end, false, 0, 1 };
    }
    else if (const auto gap = h.findFreeGapAt (pos, y); gap.valid || poolGapHover)
    {
        band = { gap.start, gap.end, gap.laneCount > 1, gap.lane, gap.laneCount };
    }
    else
    {
        const auto [s, e] = h.chopSegmentAt (-1, pos);
        band = { s, e, false, 0, 1 };
    }

    renderStack->setHoverState (band.start >= 0.0f, frame >= 0 ? -1 : box, frame >= 0, frame, band.laneGiven, band.start, band.end,
                                band.lane, band.laneCount);

    // The frame a pool save would take has no close button.
    poolHoverFrame = poolSaveMode && ! shiftHeld && frame >= 0 ? frame : -1;
    // Calls hits() again because h was built before poolHoverFrame changed. With a move modifier
    // held over a frame no close button lights up, as the hand cursor shows there instead.
    renderStack->getOverlay().setHoveredCloseButton ((ctrlOrAltHeld || altHeld) && frame >= 0 ? -1 : hits().findFrameCloseButtonAt (x, y));

    float poolGapStart = -1.0f, poolGapEnd = -1.0f;

    if (poolHoverFrame >= 0)
    {
        renderStack->setGapHighlight (true, poolHoverFrame, 0, 1, frames[(size_t) frame].start, frames[(size_t) frame].end);
    }
    else if (poolGapHover && band.start >= 0.0f && band.end - band.start >= WaveformHitTest::minimumSplitDistance)
    {
        // A gap that is already a saved chop is not offered again.
        const auto saved = h.findBoxWithRange (band.start, band.end) >= 0;
        renderStack->setGapHighlight (! saved, -1, band.lane, band.laneCount, band.start, band.end);

        if (! saved)
        {
            poolGapStart = band.start;
            poolGapEnd = band.end;
        }
    }
    else
    {
        renderStack->setGapHighlight (false, -1, 0, 1, 0.0f, 0.0f);
    }

    // The target is an index into boxes, not a saved-chop index. Directly under the pointer comes
    // first; with Shift the lowest saved index at this position is taken, and in the marker strip
    // the topmost chop that spans it.
    const auto target = box >= 0 ? box
                      : shiftSplit ? WaveformHitTest::findLowestSavedIndexAt (boxes, pos)
                      : WaveformHitTest::isInMarkerStrip (y) ? WaveformHitTest::findTopSavedChopSpanning (boxes, pos)
                      : -1;

    // The insert cursor shows where a click would place a chop or split a saved chop.
    const auto blocked = ctrlOrAltHeld && ! poolSaveMode && h.findSavedChopUnderPointer (x, y) >= 0;
    const auto noCursor = onHandleOrEdge || (poolSaveMode && ! shiftSplit) || frameAnyLane >= 0;
    const auto cursorShown = ! noCursor && ! blocked && playable;
    const auto splitMode = ! noCursor && (shiftSplit || WaveformHitTest::isInMarkerStrip (y));
    // A target alone is not enough for a split: the insert cursor must be showing, in split mode,
    // and the chop must allow a cut at this position.
    const auto split = cursorShown && splitMode && target >= 0 && h.canSplitSavedChopAt (target, pos);
    renderStack->getOverlay().setInsertCursor (cursorShown, target >= 0, splitMode, pos);
    renderStack->setTargetSavedChop (split, target, pos);

    // Saved chops are reported by their savedIndex and the frame by its place in the list; -1
    // stands for none.
    if (notify && onHoverChanged != nullptr)
        onHoverChanged (pos, box >= 0 ? boxes[(size_t) box].savedIndex : -1, frame, split ? boxes[(size_t) target].savedIndex : -1,
                        poolGapStart, poolGapEnd);
}

void WaveformComponent::clearHoverVisuals()
{
    // The insert cursor is left alone here, so a caller that wants it gone, such as mouseExit(),
    // has to clear it as well.
    renderStack->setHoverState (false, -1, false, -1, false, 0.0f, 0.0f, 0, 1);
    poolHoverFrame = -1;
    renderStack->setGapHighlight (false, -1, 0, 1, 0.0f, 0.0f);
    renderStack->getOverlay().setHoveredCloseButton (-1);
    renderStack->setTargetSavedChop (false, -1, 0.0f);
}

void WaveformComponent::mouseMove (const juce::MouseEvent& e)
{
    if (! interactive)
        return;

    // updateHoverState() and the cursor read lastPointer instead of the event, so it must be
    // stored first.
    lastPointer = e.getPosition();
    pointerInside = true;
    updateHoverState (true);
}

void WaveformComponent::mouseExit (const juce::MouseEvent&)
{
    hideMagnifier();
    clearHoverVisuals();
    renderStack->getOverlay().setInsertCursor (false, false, false, 0.0f);
    // Without this a later setFrames() would bring back the hover at the last known place.
    pointerInside = false;

    if (onPointerLeft != nullptr)
        onPointerLeft();
}

//==============================================================================
void WaveformComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! interactive || getWidth() < 1)
        return;

    press (e);
}

// The first rule that matches the press decides what it does.
bool WaveformComponent::press (const juce::MouseEvent& e)
{
    const auto x = e.getPosition().x, y = e.getPosition().y;
    const auto pos = xToPosition (x);
    const auto h = hits();
    const auto marker = h.findMarkerHandleAt (x, y);
    const auto& mods = e.mods;

    // Shift and the middle button come before everything else, so they neither drag, play nor open
    // a context click.
    if (mods.isShiftDown() || mods.isMiddleButtonDown())
        return pressWithShift (x, y, pos, marker);

    // A true result means the press is used up, even if nothing was grabbed. Otherwise it goes on
    // through the rules below like a press without the move key.
    if (pressToMove (x, y, pos, mods))
        return true;

    const auto popup = DesktopKeys::isSecondaryClick (mods);

    if (popup && marker < 0)
    {
        if (const auto box = h.findSavedChopAt (x, y); box >= 0)
        {
            if (onSavedChopContextClick != nullptr)
                onSavedChopContextClick (boxes[(size_t) box].savedIndex, pos, h.canSplitSavedChopAt (box, pos));
        }
        else if (onGapContextClick != nullptr)
        {
            const auto gap = h.findFreeGapAt (pos, y);
            onGapContextClick (gap.start, gap.end, -1);
        }

        return true;
    }

    // A secondary click on a marker handle does nothing unless the marker is locked. It is used up
    // either way and does not reach the drag and play rules.
    if (popup)
    {
        if (markers[(size_t) marker].locked && onRemoveLockedChop != nullptr)
            onRemoveLockedChop (marker);

        return true;
    }

    // Stands before the frame, edge and marker rules, so a click in this mode saves and starts no
    // drag or playback.
    if (poolSaveMode)
    {
        if (const auto frame = h.findFrameAt (x, y); frame >= 0)
        {
            if (onSaveFrameToPool != nullptr)
                onSaveFrameToPool (frame);
        }
        else if (onPoolSaveClick != nullptr)
        {
            // A saved chop is reported by its index with -1 for both gap ends; a gap is reported
            // by its ends with -1 for the index.
            if (const auto box = h.findSavedChopAt (x, y); box >= 0)
                onPoolSaveClick (-1.0f, -1.0f, boxes[(size_t) box].savedIndex);
            else
            {
                const auto gap = h.findFreeGapAt (pos, y);
                onPoolSaveClick (gap.start, gap.end, -1);
            }
        }

        return true;
    }

    // The close button and the edges are tested before the frame as a whole, or a press on them
    // would play the frame.
    if (const auto frame = h.findFrameCloseButtonAt (x, y); frame >= 0)
    {
        if (onFrameCloseClick != nullptr)
            onFrameCloseClick (frame);

        return true;
    }

    if (const auto frame = h.findFrameEdgeAt (x, y); frame >= 0)
    {
        // An edge grab slides the whole frame too, since dragFrame() keeps its length. The false
        // only selects the left-right cursor instead of the hand.
        beginFrameDrag (frame, x, false);
        return true;
    }

    if (const auto frame = h.findFrameAt (x, y); frame >= 0)
    {
        // Set before the callback, because playheadOf() looks up the playing frame through it and
        // mouseUp() uses it to send the matching release.
        framePlayIndex = frame;

        if (onFramePlayPressed != nullptr)
            onFramePlayPressed (frame);

        return true;
    }

    // Where a saved chop's edge and a marker handle lie under the same point, the edge is resized
    // and the marker stays.
    if (const auto edge = h.findSavedChopEdgeAt (x, y); edge.found)
    {
        beginEdgeResize (edge, pos);
        return true;
    }

    if (marker >= 0)
    {
        beginMarkerDrag (marker, pos);
        return true;
    }

    if (WaveformHitTest::isInMarkerStrip (y))
    {
        // The strip uses up the press even where no chop may be placed, so a click there does not
        // start playback.
        if (! WaveformHitTest::isInOverlappingSavedChops (boxes, pos) && ! h.isInsideAnyFrameSpan (x) && onMarkerStripClick != nullptr)
            onMarkerStripClick (pos);

        return true;
    }

    pressToPlay (x, y, pos);
    return true;
}

// Shift (or the middle button): merge at a saved chop's edge, place a locked chop or toggle a
// marker's lock; never inside a frame.
bool WaveformComponent::pressWithShift (int x, int y, float pos, int marker)
{
    const auto h = hits();

    // Inside a frame's span the press is used up without effect, whichever lane it falls in.
    if (h.isInsideAnyFrameSpan (x))
        return true;

    if (const auto edge = h.findSavedChopEdgeAt (x, y); edge.found)
    {
        const auto& b = boxes[(size_t) edge.box];

        // The merge is asked for by the position of the shared boundary, not by a chop index.
        if (onMergeSavedChopsAt != nullptr)
            onMergeSavedChopsAt (edge.startEdge ? b.start : b.end);
    }
    else if (marker < 0)
    {
        if (onPlaceLockedChop != nullptr)
        {
            const auto box = h.findSavedChopAt (x, y);
            onPlaceLockedChop (pos, box >= 0 ? boxes[(size_t) box].savedIndex : -1);
        }
    }
    else if (onToggleChopLock != nullptr)
    {
        onToggleChopLock (marker);
    }

    return true;
}

// The move key (Alt) with the left button alone grabs a frame or a saved chop; over saved chops it
// grabs nothing else. Ctrl is the primary key here and arms the pool save mode instead.
bool WaveformComponent::pressToMove (int x, int y, float pos, const juce::ModifierKeys& mods)
{
    const auto leftOnly = mods.isLeftButtonDown() && ! mods.isRightButtonDown() && ! mods.isMiddleButtonDown();

    if (poolSaveMode || ! leftOnly || DesktopKeys::isPrimaryDown (mods) || ! DesktopKeys::isOptionDown (mods))
        return false;

    const auto h = hits();

    if (const auto frame = h.findFrameAt (x, y); frame >= 0)
    {
        beginFrameDrag (frame, x, true);
        return true;
    }

    if (const auto box = h.findSavedChopUnderPointer (x, y); box >= 0)
    {
        beginSavedChopMove (box, x);
        return true;
    }

    // Inside a saved chop's span the press is used up although nothing was grabbed, so it does not
    // play. Outside all of them, false lets it go on as a plain press.
    return h.isInsideAnyBox (pos);
}

void WaveformComponent::pressToPlay (int x, int y, float pos)
{
    const auto h = hits();
    const auto box = h.findSavedChopAt (x, y);
    const auto savedIndex = box >= 0 ? boxes[(size_t) box].savedIndex : -1;
    // The first pixel or so of the wave counts as its left edge. With the inset at 5, a press at x
    // = 6 gives 6 - 5 = 1 and plays from exactly visibleStart.
    const auto playPos = (float) x - WaveformGeometry::leftInset <= leftEdgeSnap ? visibleStart : pos;
    float gapStart = -1.0f, gapEnd = -1.0f;

    if (box < 0)
    {
        // The gap is looked up at playPos, after the snap to the left edge, so the gap and the
        // reported position agree.
        const auto gap = h.findFreeGapAt (playPos, y);
        lastGap = { gap.start, gap.end, gap.lane, gap.laneCount };

        if (gap.valid)
        {
            gapStart = gap.start;
            gapEnd = gap.end;
        }
    }
    else
    {
        // Forgets the gap of an earlier press, or a later voice over the same span could take its
        // lane.
        lastGap = {};
    }

    const auto result = onPlayPressed != nullptr ? onPlayPressed (playPos, savedIndex, gapStart, gapEnd) : -1;
    playSavedIndex = savedIndex;
    // A result of -2 has no handle but still needs its release, which releasePending remembers. A
    // press on a saved chop also gets its release through playSavedIndex, even when the result was
    // -1.
    releasePending = result == -2;
    playHandle = result == -2 ? -1 : result;
}

//==============================================================================
void WaveformComponent::beginFrameDrag (int frame, int x, bool handGrab)
{
    // The edge nearer the grab is the one the magnifier shows.
    const auto& f = frames[(size_t) frame];
    const auto geo = WaveformGeometry::of (*this, visibleStart, visibleEnd, renderStack->getColumnCount());
    // Measured in pixels at the current zoom. When both edges are equally far away, the start edge
    // is chosen.
    const auto nearStart = std::abs ((float) x - geo.xOf (f.start)) <= std::abs ((float) x - geo.xOf (f.end));
    // The offset keeps the frame from jumping to the pointer. A frame at 0.30 grabbed at 0.32 has
    // the offset -0.02, so a pointer at 0.42 puts its start at 0.40 before snapping.
    frameDrag = { frame, false, f.start - positionUnder (x), handGrab, nearStart, f.start };

    if (onFrameDragStarted != nullptr)
        onFrameDragStarted (frame);

    updateDraggedFrameLabel();
    updateMouseCursor();
}

void WaveformComponent::beginSavedChopMove (int box, int x)
{
    const auto& b = boxes[(size_t) box];
    // The length and the savedIndex are taken at the press and hold for the whole drag, so the
    // release reports the chop that was grabbed.
    moveDrag = { box, b.savedIndex, false, b.end - b.start, b.start, b.start - positionUnder (x) };
    updateMouseCursor();
}

void WaveformComponent::beginEdgeResize (const WaveformHitTest::Edge& edge, float pos)
{
    const auto& b = boxes[(size_t) edge.box];
    const auto edgePos = edge.startEdge ? b.start : b.end;
    edgeDrag.box = edge.box;
    edgeDrag.startEdge = edge.startEdge;
    edgeDrag.moved = false;
    // previousPos keeps the edge's place from the press during the whole drag; newPos alone
    // changes with the steps.
    edgeDrag.previousPos = edgeDrag.newPos = edgePos;
    edgeDrag.grabOffset = edgePos - pos;
    setResizeLimits (edge.box, edge.startEdge);
    updateMouseCursor();
}

void WaveformComponent::beginMarkerDrag (int marker, float pos)
{
    const auto position = markers[(size_t) marker].position;
    markerDrag = { marker, false, position, position - pos, -1 };
    renderStack->getOverlay().setDraggedMarker (marker, position, timeLabel (position));
    updateMouseCursor();
}

// An edge keeps the saved chop at least 0.05 % long; one that cannot move stays where it is.
void WaveformComponent::setResizeLimits (int box, bool startEdge)
{
    if (box < 0 || box >= (int) boxes.size())
    {
        edgeDrag.minPos = 0.0f;
        edgeDrag.maxPos = 1.0f;
        return;
    }

    const auto& b = boxes[(size_t) box];
    // For a chop over 0.2..0.4 the start edge may go from 0 to 0.3995 and the end edge from 0.2005
    // to 1.
    auto lo = startEdge ? 0.0f : b.start + WaveformHitTest::minimumSplitDistance;
    auto hi = startEdge ? b.end - WaveformHitTest::minimumSplitDistance : 1.0f;

    if (lo > hi)
        lo = hi = startEdge ? b.end : b.start;

    edgeDrag.minPos = lo;
    edgeDrag.maxPos = hi;
}

void WaveformComponent::updateDraggedFrameLabel()
{
    const auto valid = frameDrag.index >= 0 && frameDrag.index < (int) frames.size();
    const auto label = valid ? timeLabel (frames[(size_t) frameDrag.index].start) : juce::String();
    // An index of -1 takes the label away, both when no frame is dragged and when the track length
    // is unknown.
    renderStack->getOverlay().setFrameLabel (label.isNotEmpty() ? frameDrag.index : -1, label);
}

//==============================================================================
void WaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! interactive)
        return;

    const auto drag = activeDrag();

    if (drag == Drag::none)
        return;

    const auto distant = e.getDistanceFromDragStart() >= dragThreshold;
    // Bound by reference, so the line that sets moved below writes into the running drag's own
    // state.
    auto& moved = drag == Drag::marker ? markerDrag.moved : drag == Drag::frame ? frameDrag.moved
                : drag == Drag::savedChopMove ? moveDrag.moved : edgeDrag.moved;

    // A wobble of one pixel is still a click. Once a drag has moved, it follows the pointer even
    // back to where it started.
    if (! moved && ! distant)
        return;

    const auto firstStep = ! moved;
    moved = true;
    lastPointer = e.getPosition();

    switch (drag)
    {
        case Drag::frame:          dragFrame (e.getPosition().x); break;
        case Drag::savedChopMove:  dragSavedChop (e.getPosition().x, firstStep); break;
        case Drag::edgeResize:     dragEdge (e.getPosition().x, firstStep); break;
        case Drag::marker:         dragMarker (e.getPosition().x, e.getPosition().y); break;
        case Drag::none:           break;
    }
}

void WaveformComponent::dragFrame (int x)
{
    const auto& frame = frames[(size_t) frameDrag.index];
    // The frame list itself is not changed here. The new start goes out through the callback, and
    // the frame's picture follows when setFrames() receives the new list.
    const auto start = hits().snapToChopMarkers (false, positionUnder (x) + frameDrag.grabOffset, frame.end - frame.start);
    frameDrag.start = start;

    if (onFrameDragging != nullptr)
        onFrameDragging (frameDrag.index, start);

    showMagnifier();
}

void WaveformComponent::dragSavedChop (int x, bool firstStep)
{
    if (firstStep)
    {
        if (onSavedChopDragStarted != nullptr)
            onSavedChopDragStarted (moveDrag.savedIndex);

        renderStack->getOverlay().setActiveSavedChop (moveDrag.savedIndex);
    }

    const auto maxStart = std::max (1.0f - moveDrag.length, 0.0f);
    const auto candidate = juce::jlimit (0.0f, maxStart, positionUnder (x) + moveDrag.grabOffset);
    // Limited a second time because snapping to a marker can push the chop past an end. With a
    // length of 0.3 the start stays within 0..0.7.
    const auto start = juce::jlimit (0.0f, maxStart, hits().snapToChopMarkers (true, candidate, moveDrag.length));
    const auto end = start + moveDrag.length;
    moveDrag.start = start;

    renderStack->setSavedChopMovePreview (moveDrag.box, start, end);
    renderStack->setHoverState (true, moveDrag.box, false, -1, false, start, end, 0, 1);

    if (onSavedChopMoving != nullptr)
        onSavedChopMoving (moveDrag.savedIndex, start, end);
}

void WaveformComponent::dragEdge (int x, bool firstStep)
{
    const auto valid = edgeDrag.box < (int) boxes.size();
    const auto savedIndex = valid ? boxes[(size_t) edgeDrag.box].savedIndex : -1;

    if (firstStep)
        renderStack->getOverlay().setActiveSavedChop (savedIndex);

    // The limits apply before snapping and are passed on to it as well, so that a marker outside
    // them does not attract the edge.
    const auto p = juce::jlimit (edgeDrag.minPos, edgeDrag.maxPos, positionUnder (x) + edgeDrag.grabOffset);
    edgeDrag.newPos = hits().snapEdgeToMarkers (p, edgeDrag.minPos, edgeDrag.maxPos);
    renderStack->setSavedChopResizePreview (edgeDrag.box, edgeDrag.startEdge, edgeDrag.newPos);

    if (onSavedChopResizing != nullptr)
        onSavedChopResizing (savedIndex, edgeDrag.startEdge, edgeDrag.previousPos, edgeDrag.newPos);

    showMagnifier();
}

void WaveformComponent::dragMarker (int x, int y)
{
    markerDrag.pos = juce::jlimit (0.0f, 1.0f, positionUnder (x) + markerDrag.grabOffset);
    renderStack->getOverlay().setDraggedMarker (markerDrag.index, markerDrag.pos, timeLabel (markerDrag.pos));

    const auto h = hits();
    // The lane comes from the pointer's y but the position from the marker, which differs from the
    // pointer by the grab offset.
    const auto box = h.findSavedChopForDrop (y, markerDrag.pos);
    markerDrag.targetSavedIndex = box >= 0 ? boxes[(size_t) box].savedIndex : -1;
    const auto split = h.canSplitSavedChopAt (box, markerDrag.pos);
    renderStack->setTargetSavedChop (split, box, markerDrag.pos);

    // During the drag a target is reported only where the chop can be split. The drop later hands
    // over targetSavedIndex as it was stored above.
    if (onChopMarkerDragging != nullptr)
        onChopMarkerDragging (markerDrag.index, markerDrag.pos, split ? markerDrag.targetSavedIndex : -1);

    showMagnifier();
}

//==============================================================================
void WaveformComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! interactive)
        return;

    lastPointer = e.getPosition();

    if (playHandle >= 0 || playSavedIndex >= 0 || releasePending)
    {
        // The held state is cleared before the callback, so code that the callback sets off finds
        // no play held and the release goes out once.
        const auto handle = playHandle;
        playHandle = playSavedIndex = -1;
        releasePending = false;

        if (onPlayReleased != nullptr)
            onPlayReleased (handle);
    }

    if (framePlayIndex >= 0)
    {
        framePlayIndex = -1;

        if (onFramePlayReleased != nullptr)
            onFramePlayReleased();
    }

    hideMagnifier();

    // Frame and saved-chop moves ask for a new hover here. An edge or marker drag updates the
    // cursor itself and leaves the hover until the next pointer move.
    if (releaseDrag())
    {
        updateHoverState (false);
        updateMouseCursor();
    }
}

// Ends the running drag and reports it; true when the hover is to be recomputed after it.
bool WaveformComponent::releaseDrag()
{
    switch (activeDrag())
    {
        case Drag::frame:
        {
            // Cleared before the callback, so a setFrames() called from it no longer treats the
            // frame as dragged.
            frameDrag = {};

            if (onFrameDragEnded != nullptr)
                onFrameDragEnded();

            renderStack->getOverlay().setFrameLabel (-1, {});
            return true;
        }

        case Drag::savedChopMove:
        {
            const auto taken = moveDrag;
            moveDrag = {};
            renderStack->getOverlay().setActiveSavedChop (-1);

            // A press without movement reports no move, yet onDragFinished below still runs to
            // close the gesture.
            if (taken.savedIndex >= 0 && taken.moved && onSavedChopMoved != nullptr)
                onSavedChopMoved (taken.savedIndex, taken.start);

            if (onDragFinished != nullptr)
                onDragFinished();

            return true;
        }

        case Drag::edgeResize:
        {
            const auto savedIndex = edgeDrag.box < (int) boxes.size() ? boxes[(size_t) edgeDrag.box].savedIndex : -1;
            // Clearing the box ends the drag for activeDrag(); the other fields stay because the
            // report below needs them.
            edgeDrag.box = -1;

            if (edgeDrag.moved && savedIndex >= 0 && onSavedChopResized != nullptr)
                onSavedChopResized (savedIndex, edgeDrag.startEdge, edgeDrag.newPos);

            // dragEdge() marks the active chop on its first step, so there is a mark to remove
            // only if the edge moved.
            if (edgeDrag.moved)
                renderStack->getOverlay().setActiveSavedChop (-1);

            if (onDragFinished != nullptr)
                onDragFinished();

            edgeDrag.moved = false;
            updateMouseCursor();
            return false;
        }

        case Drag::marker:
        {
            const auto taken = markerDrag;
            markerDrag = {};

            // The copy carries the final position and target, since markerDrag is already empty
            // when the callback runs.
            if (taken.moved && onChopMarkerDropped != nullptr)
                onChopMarkerDropped (taken.index, taken.pos, taken.targetSavedIndex);

            renderStack->getOverlay().setDraggedMarker (-1, 0.0f, {});
            renderStack->setTargetSavedChop (false, -1, 0.0f);
            updateMouseCursor();
            return false;
        }

        case Drag::none:
            break;
    }

    return false;
}

//==============================================================================
void WaveformComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A new visible range during a drag would change the position under a pointer that has not
    // moved.
    if (! interactive || activeDrag() != Drag::none)
        return;

    if (WaveformZoom::pans (wheel))
    {
        // The shift is a share of the visible span: half a width over a span of 0.4 moves by 0.2.
        // At the track's end setVisibleRange() keeps the span, so 0.7..1.0 shifted by 0.15 stays
        // where it is.
        const auto shift = (visibleEnd - visibleStart) * WaveformZoom::panWidths (wheel, (float) getWidth(), WaveformGeometry::leftInset);
        setVisibleRange (visibleStart + shift, visibleEnd + shift);
        return;
    }

    zoomAround (xToPosition (e.getPosition().x), wheelZoomFactor (wheel));
}

// Pinch zoom; the Linux desktop never delivers it, but a host window may.
void WaveformComponent::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    if (! interactive || activeDrag() != Drag::none)
        return;

    zoomAround (xToPosition (e.getPosition().x), WaveformZoom::pinchFactor (scale));
}

void WaveformComponent::zoomAround (float anchor, float factor)
{
    const auto [start, end] = WaveformZoom::around (anchor, visibleStart, visibleEnd, factor, minimumSpan());
    setVisibleRange (start, end);
}

//==============================================================================
juce::MouseCursor WaveformComponent::getMouseCursor()
{
    using Cursor = juce::MouseCursor;

    if (! interactive)
        return Cursor::NormalCursor;

    // A running drag decides the cursor by itself, so it does not flicker as the pointer crosses
    // other frames, edges or handles.
    switch (activeDrag())
    {
        case Drag::frame:          return frameDrag.handGrab ? Cursor::DraggingHandCursor : Cursor::LeftRightResizeCursor;
        case Drag::savedChopMove:  return Cursor::DraggingHandCursor;
        case Drag::edgeResize:     return poolSaveMode ? Cursor::CrosshairCursor : Cursor::LeftRightResizeCursor;
        case Drag::marker:         return poolSaveMode ? Cursor::CrosshairCursor : Cursor::DraggingHandCursor;
        case Drag::none:           break;
    }

    if (poolSaveMode)
        return Cursor::CrosshairCursor;

    return idleCursorAt (lastPointer);
}

juce::MouseCursor::StandardCursorType WaveformComponent::idleCursorAt (juce::Point<int> at) const
{
    using Cursor = juce::MouseCursor;
    const auto h = hits();
    const auto x = at.x, y = at.y;

    // Frames are found in any lane while Shift is held.
    const auto frameY = shiftHeld ? -1 : y;
    const auto frame = h.findFrameAt (x, frameY);

    // Tested before the close button, as press() tries the move key before it looks for that
    // button.
    if ((ctrlOrAltHeld || altHeld) && frame >= 0)   return Cursor::DraggingHandCursor;
    if (h.findFrameCloseButtonAt (x, y) >= 0)       return Cursor::PointingHandCursor;
    if (h.findFrameEdgeAt (x, frameY) >= 0)         return Cursor::LeftRightResizeCursor;
    if (frame >= 0)                                 return Cursor::PointingHandCursor;

    if (ctrlOrAltHeld && h.findSavedChopUnderPointer (x, y) >= 0)  return Cursor::DraggingHandCursor;
    if (h.findSavedChopEdgeAt (x, y).found)                       return Cursor::LeftRightResizeCursor;
    if (h.findMarkerHandleAt (x, y) >= 0)                          return Cursor::DraggingHandCursor;
    return Cursor::PointingHandCursor;
}
