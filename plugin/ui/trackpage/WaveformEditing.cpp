/*
 * Turns what the pointer does on one track's waveform into session commands, engine requests, hint
 * texts and highlights. The constructor fills the waveform's callbacks group by group, and from
 * then on the waveform drives everything. Positions arrive as shares from 0 to 1, while saved
 * chops and playheads are kept in percent, so they are scaled by 100 where the two meet. Saved
 * chop drags only preview until they end, whereas a frame slides in the model as it is dragged.
 * Saving, deleting and playing also set which chop the strip holds, and with it what the chop
 * editor shows.
 */
#include "WaveformEditing.h"

#include "ui/pool/ChopPoolStrip.h"
#include "ui/waveform/DurationText.h"
#include "ui/waveform/TrackWaveformFeed.h"
#include "ui/waveform/WaveformClickPlay.h"
#include "ui/widgets/SettingsMenuLookAndFeel.h"

#include "commands/ChopPointQueries.h"

WaveformEditing::WaveformEditing (const ViewContext& viewContext, WaveformComponent& waveformView, ChopPoolStrip& poolStrip,
                                  TrackWaveformFeed& waveformFeed, UiClock& uiClock)
    : context (viewContext), waveform (waveformView), strip (poolStrip), track (waveformView.getTrack()), feed (waveformFeed), clock (uiClock)
{
    // Comes before connectPool(), which captures whatever onPlayPressed holds at that moment and
    // puts its own handler around it.
    WaveformClickPlay::connect (waveform, context);
    connectPool();
    connectSavedChops();
    connectFrames();
    connectMarkers();
    connectHelp();
}

void WaveformEditing::post (EngineRequest::Kind kind, int postedTrack, int index, bool immediate)
{
    // The last two fields go out as zero, so this serves requests that a track and an index
    // describe in full.
    context.requests.post ({ kind, postedTrack, index, immediate, 0.0, 0.0 });
}

float WaveformEditing::lengthOf() const
{
    // Without a length callback the hints are worked out from 0 seconds; calling an empty
    // std::function would throw.
    return waveform.trackLengthSeconds != nullptr ? waveform.trackLengthSeconds() : 0.0f;
}

//==============================================================================
// Saving to and deleting from the pool: the right button on a gap, and clicks in the pool save mode.
void WaveformEditing::connectPool()
{
    waveform.onGapContextClick = [this] (float gapStart, float gapEnd, int savedIndex)
    {
        // A negative index means that no saved chop was hit, so the gap itself is saved. Unlike
        // poolSaveClick(), neither branch uses up the armed save mode.
        if (savedIndex < 0)
            saveGap (gapStart, gapEnd);
        else
            deleteSavedChop (context.shownTrack(), savedIndex);
    };

    waveform.onPoolSaveClick = [this] (float gapStart, float gapEnd, int savedIndex) { poolSaveClick (gapStart, gapEnd, savedIndex); };

    waveform.onSaveFrameToPool = [this] (int frameIndex)
    {
        // Only a save that worked uses up the armed mode, so after a failed one the next click can
        // still save.
        if (context.commands.frames.saveFrameToPool (track, frameIndex))
            useArmedSaveMode();
    };

    // A click that plays a saved chop also holds it in the strip (none for anything else).
    waveform.onPlayPressed = [this, play = waveform.onPlayPressed] (float pos, int savedIndex, float gapStart, float gapEnd)
    {
        // play is a copy of the earlier handler, taken before this one replaced it, so the call
        // chains and does not recurse. Its handle goes back to the waveform unchanged, or -1 when
        // there was no handler.
        const auto handle = play != nullptr ? play (pos, savedIndex, gapStart, gapEnd) : -1;
        holdInStrip (track, savedIndex);
        return handle;
    };
}

// The new chop is the one the strip holds, and so the one the chop editor shows.
void WaveformEditing::saveGap (float gapStart, float gapEnd)
{
    // A negative index means nothing was saved, and the strip then keeps the chop it held.
    if (const auto index = context.commands.pool.saveChopToPool (gapStart, gapEnd); index >= 0)
        holdInStrip (context.shownTrack(), index);
}

void WaveformEditing::deleteSavedChop (int savedTrack, int savedIndex)
{
    context.commands.pool.deleteSavedChop (savedTrack, savedIndex);
    // The strip lets go of whichever chop it held, not only of the deleted one.
    holdInStrip (savedTrack, -1);
}

// The save tile's mode serves one save or delete; a failed save keeps it unless the pool is full.
void WaveformEditing::poolSaveClick (float gapStart, float gapEnd, int savedIndex)
{
    // Read once, so that the delete, the hold and the check for room all speak of the same track.
    const auto savedTrack = context.shownTrack();

    if (savedIndex >= 0)
    {
        deleteSavedChop (savedTrack, savedIndex);
    }
    else if (const auto index = context.commands.pool.saveChopToPool (gapStart, gapEnd); index >= 0)
    {
        holdInStrip (savedTrack, index);
    }
    else if (context.session.getTrack (savedTrack).savedChops.get().count < Model::SavedChops::capacity)
    {
        return;
    }

    useArmedSaveMode();
}

void WaveformEditing::useArmedSaveMode()
{
    // With the mode held on by Ctrl alone there is nothing to use up, so several chops can be
    // saved in a row while the key stays down.
    if (! context.screen.poolSaveMode)
        return;

    // Cleared before the callback, so that whoever listens finds the tile's mode already off.
    context.screen.poolSaveMode = false;

    if (onPoolSaveModeUsed != nullptr)
        onPoolSaveModeUsed();
}

// The pool commands act on the active page's track, which is this page's but for the moment
// between a page change and the screen's next tick; that tick lets every held chop go anyway.
void WaveformEditing::holdInStrip (int heldTrack, int savedIndex)
{
    if (heldTrack == track && strip.getHeldChop() != savedIndex)
        strip.setHeldChop (savedIndex);
}

//==============================================================================
// Moving, resizing and merging saved chops; each drag commits once, when it ends.
void WaveformEditing::connectSavedChops()
{
    // This refers to the commands object itself, so the lambdas that capture it by reference do
    // not depend on this method's stack and stay valid as long as that object lives.
    auto& commands = context.commands;

    waveform.onSavedChopDragStarted = [this] (int savedIndex) { post (EngineRequest::Kind::killSavedChop, track, savedIndex); };

    waveform.onSavedChopMoving = [this] (int savedIndex, float newStart, float newEnd)
    {
        context.hint().set (WaveformHints::savedChopSpanText (context.session, track, lengthOf(), savedIndex, newStart, newEnd));
    };

    waveform.onSavedChopMoved = [this, &commands] (int savedIndex, float newStart)
    {
        commands.savedChopSpans.moveSavedChop (savedIndex, newStart);
        // Asks for the stop a second time, after the move, so that a start made during the drag
        // does not play on over the old span.
        post (EngineRequest::Kind::killSavedChop, track, savedIndex);
    };

    // The index and the edge are ignored because the preview goes by position: when two chops
    // share the dragged boundary, both follow it.
    waveform.onSavedChopResizing = [this] (int, bool, float previousPos, float newPos) { previewResize (previousPos, newPos); };

    waveform.onSavedChopResized = [&commands] (int savedIndex, bool startEdge, float newPos)
    {
        commands.savedChopSpans.resizeSavedChop (savedIndex, startEdge, newPos);
    };

    waveform.onDragFinished = [this] { finishDrag(); };
    waveform.onMergeSavedChopsAt = [&commands] (float boundaryPos) { commands.savedChopSpans.mergeSavedChopsAt (boundaryPos); };
    waveform.onSavedChopContextClick = [this] (int savedIndex, float pos, bool canSplit) { showSavedChopMenu (savedIndex, pos, canSplit); };
}

// previousPos must be the edge as the model still has it. The drag commits only when it ends, and
// until then the affected chops are found by matching that value.
void WaveformEditing::previewResize (float previousPos, float newPos)
{
    context.hint().set (formatDurationText ((double) lengthOf() * newPos));

    // Shares become percent within 0 to 100, so 0.25 gives 25 and a pointer dragged past the right
    // end gives 100.
    const auto from = juce::jlimit (0.0f, 1.0f, previousPos) * 100.0f, to = juce::jlimit (0.0f, 1.0f, newPos) * 100.0f;
    // Runs on every movement, ahead of the time limit below, so a chop left outside its span stops
    // without waiting for the next tile preview.
    stopChopsLeftOutside (from, to);

    // The strip's tiles follow the dragged edge, a few times a second.
    const auto now = clock.nowMilliseconds();

    // A step dropped here is not sent later. The strip may lag behind the edge by one interval
    // until finishDrag() ends the preview.
    if (now - lastEdgePreviewMs < edgePreviewIntervalMs)
        return;

    lastEdgePreviewMs = now;

    // A pointer that rests, or moves only beyond the ends of the track, gives the same pair again
    // and needs no new preview.
    if (appliedEdgePreview.active && appliedEdgePreview.from == from && appliedEdgePreview.to == to)
        return;

    appliedEdgePreview = { true, from, to };
    strip.setEdgeDragPreview (from, to);
}

// A saved chop of the track whose edge at `from` moves to `to` stops when what plays of it now
// lies outside its new span.
void WaveformEditing::stopChopsLeftOutside (double from, double to)
{
    const auto& pool = context.session.getTrack (track).savedChops.get();
    const auto& frame = context.frame;
    const auto n = juce::jlimit (0, Model::SavedChops::capacity, pool.count);

    for (int i = 0; i < n; ++i)
    {
        const auto& chop = pool.chops[(size_t) i];
        // The dragged position was a float before it was widened, so the model's doubles are
        // narrowed to float for the comparison; compared as doubles, an edge such as 33.3 could
        // miss its own position.
        const auto movesStart = juce::approximatelyEqual ((float) chop.startPercent, (float) from);
        const auto movesEnd = juce::approximatelyEqual ((float) chop.endPercent, (float) from);

        if (! movesStart && ! movesEnd)
            continue;

        // Take an edge at 20 dragged to 30. A chop from 20 to 40 becomes 30 to 40, so a playhead
        // at 25 is outside and it stops; its neighbour from 5 to 20 becomes 5 to 30, and a
        // playhead at 15 plays on.
        const auto lo = movesStart ? to : chop.startPercent, hi = movesEnd ? to : chop.endPercent;
        const auto outside = [lo, hi] (double percent) { return percent < lo || percent > hi; };
        const auto& last = frame.lastTriggered;
        // A chop can sound in two ways: as the track's main playback, recognised by the last
        // trigger, or in voices that each have a position of their own. One of them outside the
        // new span is enough to stop it.
        auto stop = frame.activeTrack == track && ! frame.playbackStopped && last.track == track && last.isSaved && last.savedIndex == i
                    && outside (frame.activeTrackPlayheadPercent);

        // Voices with a negative position are not judged.
        for (const auto& voice : frame.voices)
            stop = stop || (voice.track == track && voice.isSaved && voice.savedIndex == i && voice.positionPercent >= 0.0f
                            && outside (voice.positionPercent));

        // Sent once for the chop, however many of its voices are outside.
        if (stop)
            post (EngineRequest::Kind::killSavedChop, track, i);
    }
}

// The drag's preview ends and the waveform is handed the boxes as the model has them now, so that
// a box neither snaps back nor lingers where the preview left it.
void WaveformEditing::finishDrag()
{
    context.hint().set ({});

    // Only a resize that got as far as the strip has a preview to take back; moves and frame drags
    // leave this inactive.
    if (appliedEdgePreview.active)
    {
        appliedEdgePreview = {};
        strip.clearEdgeDragPreview();
    }

    // Done for every finished drag, with or without an edge preview.
    feed.rehandBoxes();
}

//==============================================================================
void WaveformEditing::connectFrames()
{
    auto& frames = context.commands.frames;

    waveform.onFrameDragStarted = [this, &frames] (int frameIndex)
    {
        // Opens the slide for this track. slideFrame() and endFrameSlide() are given no track, so
        // they rely on this call having come first.
        frames.beginFrameSlide (track, frameIndex);
        context.hint().set (WaveformHints::frameLabelText (context.session, track, lengthOf(), frameIndex));
    };

    waveform.onFrameDragging = [this, &frames] (int frameIndex, float newStart)
    {
        frames.slideFrame (frameIndex, newStart);
        // Read from the session after the slide, so the label shows the frame where it has just
        // been put.
        context.hint().set (WaveformHints::frameLabelText (context.session, track, lengthOf(), frameIndex));
    };

    waveform.onFrameDragEnded = [&frames] { frames.endFrameSlide(); };
    // The track is copied into the lambda, which therefore needs no pointer to this object.
    waveform.onFrameCloseClick = [track = track, &frames] (int frameIndex) { frames.removeFrame (track, frameIndex); };

    waveform.onFramePlayPressed = [this] (int frameIndex)
    {
        const auto text = WaveformHints::framePlayText (context.session, track, lengthOf(), frameIndex);

        // The empty text doubles as the sign that there is nothing to play, so neither the request
        // nor a hint goes out.
        if (text.isEmpty())
            return;

        post (EngineRequest::Kind::triggerFrameSpan, track, frameIndex);
        context.hint().set (text);
    };

    // The release names no frame: track and index are plain zeros, and it is the one request here
    // that is not immediate.
    waveform.onFramePlayReleased = [this] { post (EngineRequest::Kind::releaseFrameSpan, 0, 0, false); };
}

//==============================================================================
void WaveformEditing::connectMarkers()
{
    auto& commands = context.commands;

    waveform.onChopMarkerDragging = [this] (int, float pos, int targetSavedIndex)
    {
        // Dragging a marker changes only the hint; the session is touched when the marker is
        // dropped.
        context.hint().set (WaveformHints::markerDragText (context.session, track, lengthOf(), pos, targetSavedIndex));
    };

    waveform.onChopMarkerDropped = [&commands] (int markerIndex, float pos, int targetSavedIndex)
    {
        commands.markers.dropChopMarker (markerIndex, pos, targetSavedIndex);
    };

    waveform.onToggleChopLock = [&commands] (int markerIndex) { commands.markers.toggleChopLock (markerIndex); };
    waveform.onRemoveLockedChop = [&commands] (int markerIndex) { commands.markers.removeLockedChop (markerIndex); };
    waveform.onPlaceLockedChop = [&commands] (float pos, int savedIndex) { commands.splitting.placeLockedChop (savedIndex, pos); };
    // The same command as above, with -1 because a click on the marker strip brings no saved chop
    // along.
    waveform.onMarkerStripClick = [&commands] (float pos) { commands.splitting.placeLockedChop (-1, pos); };
}

//==============================================================================
void WaveformEditing::connectHelp()
{
    waveform.onHoverChanged = [this] (float pos, int savedIndex, int frameIndex, int splitTarget, float gapStart, float gapEnd)
    {
        const auto& screen = context.screen;
        // The values are matched by position, so their order has to follow that of the fields in
        // Hover.
        showHover ({ pos, savedIndex, frameIndex, splitTarget, gapStart, gapEnd, screen.shiftMode,
                            screen.isPoolSaveModeOn(), screen.controlMode, screen.optionMode });
    };

    waveform.onPointerLeft = [this] { pointerLeft(); };
}

void WaveformEditing::showHover (const WaveformHints::Hover& hover)
{
    context.hint().set (WaveformHints::hoverText (context.session, track, lengthOf(), hover));
    // A frame lies over the chops for the pointer, so while one is hovered no tile lights up in
    // the strip.
    const auto savedChop = hover.frame >= 0 ? -1 : hover.savedChop;
    strip.setHoveredChop (savedChop);

    // The chop segment under the pointer lights its key; a saved chop lights its own key only
    // where no segment is (a frame lights neither).
    const auto positions = getActiveChopPositions (context.session, track);
    // Chop positions are in percent, so pos 0.4 is looked up at 40. Over a frame, or on a track
    // without positions, the segment is -1.
    const auto segment = hover.frame >= 0 || positions.empty()
                             ? -1
                             : WaveformClickPlay::segmentAt (positions, (double) juce::jlimit (0.0f, 1.0f, hover.pos) * 100.0).chop;

    // Sent even when it is -1, which puts out the key of the segment the pointer has just left.
    if (setKeyboardPointerChop != nullptr)
        setKeyboardPointerChop (track, segment);

    // Over segment 2 this sends (-1, -1), as that segment's key is already lit. Over saved chop 4
    // with no segment beneath, it sends the track and 4.
    if (setKeyboardHoveredChop != nullptr)
        setKeyboardHoveredChop (segment < 0 && savedChop >= 0 ? track : -1, segment < 0 ? savedChop : -1);
}

void WaveformEditing::pointerLeft()
{
    // Undoes each thing showHover() sets: the hint, the strip's tile and both keyboard marks.
    context.hint().set ({});
    strip.setHoveredChop (-1);

    if (setKeyboardPointerChop != nullptr)
        setKeyboardPointerChop (track, -1);

    if (setKeyboardHoveredChop != nullptr)
        setKeyboardHoveredChop (-1, -1);
}

//==============================================================================
juce::PopupMenu WaveformEditing::buildSavedChopMenu (bool canSplit)
{
    const auto room = context.session.getTrack (track).savedChops.get().count < Model::SavedChops::capacity;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&SettingsMenuLookAndFeel::getShared());
    // Items that cannot be used stay in the menu, greyed, with the reason in their label.
    menu.addItem (duplicateItem, room ? "Duplicate" : "Duplicate (pool full)", room, false);
    // A full pool is named before a close edge, because splitting needs room wherever the pointer
    // was.
    menu.addItem (splitItem, ! room ? "Split (pool full)" : canSplit ? "Split" : "Split (too close to edge)", room && canSplit, false);
    menu.addItem (deleteItem, "Delete", true, false);
    return menu;
}

void WaveformEditing::runSavedChopMenuItem (int savedIndex, float pos, int item)
{
    auto& commands = context.commands;

    // Dismissing the menu gives 0, which JUCE does not allow as an item id, so no branch runs.
    if (item == duplicateItem)
        commands.pool.duplicateSavedChop (track, savedIndex);
    else if (item == splitItem)
        commands.splitting.splitSavedChop (savedIndex, pos);
    else if (item == deleteItem)
        deleteSavedChop (track, savedIndex);
}

void WaveformEditing::showSavedChopMenu (int savedIndex, float pos, bool canSplit)
{
    // The menu answers later, when this object may already be gone. The weak pointer is therefore
    // checked before a member is used; it expires with alive. savedIndex and pos are copies from
    // the moment of the click.
    buildSavedChopMenu (canSplit)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&waveform),
                        [this, weak = std::weak_ptr<bool> (alive), savedIndex, pos] (int item)
    {
        if (! weak.expired())
            runSavedChopMenuItem (savedIndex, pos, item);
    });
}
