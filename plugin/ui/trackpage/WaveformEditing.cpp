#include "WaveformEditing.h"

#include "ui/waveform/DurationText.h"
#include "ui/waveform/TrackWaveformFeed.h"
#include "ui/waveform/WaveformClickPlay.h"

#include "commands/ChopPointQueries.h"
#include "ui/pool/ChopPoolStrip.h"
#include "ui/widgets/SettingsMenuLookAndFeel.h"

WaveformEditing::WaveformEditing (const ViewContext& viewContext, const std::array<WaveformComponent*, numTracks>& waveformViews,
                                  const std::array<ChopPoolStrip*, numTracks>& poolStrips, TrackWaveformFeed& waveformFeed, UiClock& uiClock)
    : context (viewContext), waveforms (waveformViews), strips (poolStrips), feed (waveformFeed), clock (uiClock)
{
    for (auto* waveform : waveforms)
    {
        connectPool (*waveform);
        connectSavedChops (*waveform);
        connectFrames (*waveform);
        connectMarkers (*waveform);
        connectHelp (*waveform);
    }
}

void WaveformEditing::post (EngineRequest::Kind kind, int track, int index, bool immediate)
{
    context.requests.post ({ kind, track, index, immediate, 0.0, 0.0 });
}

float WaveformEditing::lengthOf (int track) const
{
    const auto& waveform = *waveforms[(size_t) track];
    return waveform.trackLengthSeconds != nullptr ? waveform.trackLengthSeconds() : 0.0f;
}

//==============================================================================
// Saving to and deleting from the pool: the right button on a gap, and clicks in the pool save mode.
void WaveformEditing::connectPool (WaveformComponent& waveform)
{
    const auto track = waveform.getTrack();

    waveform.onGapContextClick = [this] (float gapStart, float gapEnd, int savedIndex)
    {
        if (savedIndex < 0)
            saveGap (gapStart, gapEnd);
        else
            deleteSavedChop (context.shownTrack(), savedIndex);
    };

    waveform.onPoolSaveClick = [this] (float gapStart, float gapEnd, int savedIndex) { poolSaveClick (gapStart, gapEnd, savedIndex); };

    waveform.onSaveFrameToPool = [this, track] (int frameIndex)
    {
        if (context.commands.frames.saveFrameToPool (track, frameIndex))
            useArmedSaveMode();
    };

    // A click that plays a saved chop also holds it in the strip (none for anything else).
    waveform.onPlayPressed = [this, track, play = waveform.onPlayPressed] (float pos, int savedIndex, float gapStart, float gapEnd)
    {
        const auto handle = play != nullptr ? play (pos, savedIndex, gapStart, gapEnd) : -1;
        holdInStrip (track, savedIndex);
        return handle;
    };
}

// The new chop is the one the strip holds, and so the one the chop editor shows.
void WaveformEditing::saveGap (float gapStart, float gapEnd)
{
    if (const auto index = context.commands.pool.saveChopToPool (gapStart, gapEnd); index >= 0)
        holdInStrip (context.shownTrack(), index);
}

void WaveformEditing::deleteSavedChop (int track, int savedIndex)
{
    context.commands.pool.deleteSavedChop (track, savedIndex);
    holdInStrip (track, -1);
}

// The save tile's mode serves one save or delete; a failed save keeps it unless the pool is full.
void WaveformEditing::poolSaveClick (float gapStart, float gapEnd, int savedIndex)
{
    const auto track = context.shownTrack();

    if (savedIndex >= 0)
    {
        deleteSavedChop (track, savedIndex);
    }
    else if (const auto index = context.commands.pool.saveChopToPool (gapStart, gapEnd); index >= 0)
    {
        holdInStrip (track, index);
    }
    else if (context.session.getTrack (track).savedChops.get().count < Model::SavedChops::capacity)
    {
        return;
    }

    useArmedSaveMode();
}

void WaveformEditing::useArmedSaveMode()
{
    if (! context.screen.poolSaveMode)
        return;

    context.screen.poolSaveMode = false;

    if (onPoolSaveModeUsed != nullptr)
        onPoolSaveModeUsed();
}

void WaveformEditing::holdInStrip (int track, int savedIndex)
{
    if (auto* strip = strips[(size_t) SessionModel::clampTrack (track)]; strip != nullptr && strip->getHeldChop() != savedIndex)
        strip->setHeldChop (savedIndex);
}

//==============================================================================
// Moving, resizing and merging saved chops; each drag commits once, when it ends.
void WaveformEditing::connectSavedChops (WaveformComponent& waveform)
{
    const auto track = waveform.getTrack();
    auto& commands = context.commands;

    waveform.onSavedChopDragStarted = [this, track] (int savedIndex) { post (EngineRequest::Kind::killSavedChop, track, savedIndex); };

    waveform.onSavedChopMoving = [this, track] (int savedIndex, float newStart, float newEnd)
    {
        context.hint().set (WaveformHints::savedChopSpanText (context.session, track, lengthOf (track), savedIndex, newStart, newEnd));
    };

    waveform.onSavedChopMoved = [this, track, &commands] (int savedIndex, float newStart)
    {
        commands.savedChopSpans.moveSavedChop (savedIndex, newStart);
        post (EngineRequest::Kind::killSavedChop, track, savedIndex);
    };

    waveform.onSavedChopResizing = [this, track] (int, bool, float previousPos, float newPos) { previewResize (track, previousPos, newPos); };

    waveform.onSavedChopResized = [&commands] (int savedIndex, bool startEdge, float newPos)
    {
        commands.savedChopSpans.resizeSavedChop (savedIndex, startEdge, newPos);
    };

    waveform.onDragFinished = [this, track] { finishDrag (track); };
    waveform.onMergeSavedChopsAt = [&commands] (float boundaryPos) { commands.savedChopSpans.mergeSavedChopsAt (boundaryPos); };
    waveform.onSavedChopContextClick = [this, track] (int savedIndex, float pos, bool canSplit) { showSavedChopMenu (track, savedIndex, pos, canSplit); };
}

void WaveformEditing::previewResize (int track, float previousPos, float newPos)
{
    context.hint().set (formatDurationText ((double) lengthOf (track) * newPos));

    const auto from = juce::jlimit (0.0f, 1.0f, previousPos) * 100.0f, to = juce::jlimit (0.0f, 1.0f, newPos) * 100.0f;
    stopChopsLeftOutside (track, from, to);

    // The strip's tiles follow the dragged edge, a few times a second.
    const auto now = clock.nowMilliseconds();

    if (now - lastEdgePreviewMs < edgePreviewIntervalMs)
        return;

    lastEdgePreviewMs = now;
    auto* strip = strips[(size_t) track];

    if (strip == nullptr || (appliedEdgePreview.active && appliedEdgePreview.from == from && appliedEdgePreview.to == to))
        return;

    appliedEdgePreview = { true, from, to };
    strip->setEdgeDragPreview (from, to);
}

// A saved chop of the track whose edge at `from` moves to `to` stops when what plays of it now
// lies outside its new span.
void WaveformEditing::stopChopsLeftOutside (int track, double from, double to)
{
    const auto& pool = context.session.getTrack (track).savedChops.get();
    const auto& frame = context.frame;
    const auto n = juce::jlimit (0, Model::SavedChops::capacity, pool.count);

    for (int i = 0; i < n; ++i)
    {
        const auto& chop = pool.chops[(size_t) i];
        const auto movesStart = juce::approximatelyEqual ((float) chop.startPercent, (float) from);
        const auto movesEnd = juce::approximatelyEqual ((float) chop.endPercent, (float) from);

        if (! movesStart && ! movesEnd)
            continue;

        const auto lo = movesStart ? to : chop.startPercent, hi = movesEnd ? to : chop.endPercent;
        const auto outside = [lo, hi] (double percent) { return percent < lo || percent > hi; };
        const auto& last = frame.lastTriggered;
        auto stop = frame.activeTrack == track && ! frame.playbackStopped && last.track == track && last.isSaved && last.savedIndex == i
                    && outside (frame.activeTrackPlayheadPercent);

        for (const auto& voice : frame.voices)
            stop = stop || (voice.track == track && voice.isSaved && voice.savedIndex == i && voice.positionPercent >= 0.0f
                            && outside (voice.positionPercent));

        if (stop)
            post (EngineRequest::Kind::killSavedChop, track, i);
    }
}

// The drag's preview ends and the waveform is handed the boxes as the model has them now, so that
// a box neither snaps back nor lingers where the preview left it.
void WaveformEditing::finishDrag (int track)
{
    context.hint().set ({});

    if (appliedEdgePreview.active)
    {
        appliedEdgePreview = {};

        if (auto* strip = strips[(size_t) track]; strip != nullptr)
            strip->clearEdgeDragPreview();
    }

    feed.rehandBoxes (track);
}

//==============================================================================
void WaveformEditing::connectFrames (WaveformComponent& waveform)
{
    const auto track = waveform.getTrack();
    auto& frames = context.commands.frames;

    waveform.onFrameDragStarted = [this, track, &frames] (int frameIndex)
    {
        frames.beginFrameSlide (track, frameIndex);
        context.hint().set (WaveformHints::frameLabelText (context.session, track, lengthOf (track), frameIndex));
    };

    waveform.onFrameDragging = [this, track, &frames] (int frameIndex, float newStart)
    {
        frames.slideFrame (frameIndex, newStart);
        context.hint().set (WaveformHints::frameLabelText (context.session, track, lengthOf (track), frameIndex));
    };

    waveform.onFrameDragEnded = [&frames] { frames.endFrameSlide(); };
    waveform.onFrameCloseClick = [track, &frames] (int frameIndex) { frames.removeFrame (track, frameIndex); };

    waveform.onFramePlayPressed = [this, track] (int frameIndex)
    {
        const auto text = WaveformHints::framePlayText (context.session, track, lengthOf (track), frameIndex);

        if (text.isEmpty())
            return;

        post (EngineRequest::Kind::triggerFrameSpan, track, frameIndex);
        context.hint().set (text);
    };

    waveform.onFramePlayReleased = [this] { post (EngineRequest::Kind::releaseFrameSpan, 0, 0, false); };
}

//==============================================================================
void WaveformEditing::connectMarkers (WaveformComponent& waveform)
{
    const auto track = waveform.getTrack();
    auto& commands = context.commands;

    waveform.onChopMarkerDragging = [this, track] (int, float pos, int targetSavedIndex)
    {
        context.hint().set (WaveformHints::markerDragText (context.session, track, lengthOf (track), pos, targetSavedIndex));
    };

    waveform.onChopMarkerDropped = [&commands] (int markerIndex, float pos, int targetSavedIndex)
    {
        commands.markers.dropChopMarker (markerIndex, pos, targetSavedIndex);
    };

    waveform.onToggleChopLock = [&commands] (int markerIndex) { commands.markers.toggleChopLock (markerIndex); };
    waveform.onRemoveLockedChop = [&commands] (int markerIndex) { commands.markers.removeLockedChop (markerIndex); };
    waveform.onPlaceLockedChop = [&commands] (float pos, int savedIndex) { commands.splitting.placeLockedChop (savedIndex, pos); };
    waveform.onMarkerStripClick = [&commands] (float pos) { commands.splitting.placeLockedChop (-1, pos); };
}

//==============================================================================
void WaveformEditing::connectHelp (WaveformComponent& waveform)
{
    const auto track = waveform.getTrack();

    waveform.onHoverChanged = [this, track] (float pos, int savedIndex, int frameIndex, int splitTarget, float gapStart, float gapEnd)
    {
        const auto& screen = context.screen;
        showHover (track, { pos, savedIndex, frameIndex, splitTarget, gapStart, gapEnd, screen.shiftMode,
                            screen.isPoolSaveModeOn(), screen.controlMode, screen.optionMode });
    };

    waveform.onPointerLeft = [this, track] { pointerLeft (track); };
}

void WaveformEditing::showHover (int track, const WaveformHints::Hover& hover)
{
    context.hint().set (WaveformHints::hoverText (context.session, track, lengthOf (track), hover));
    const auto savedChop = hover.frame >= 0 ? -1 : hover.savedChop;

    if (auto* strip = strips[(size_t) track]; strip != nullptr)
        strip->setHoveredChop (savedChop);

    // The chop segment under the pointer lights its key; a saved chop lights its own key only
    // where no segment is (a frame lights neither).
    const auto positions = getActiveChopPositions (context.session, track);
    const auto segment = hover.frame >= 0 || positions.empty()
                             ? -1
                             : WaveformClickPlay::segmentAt (positions, (double) juce::jlimit (0.0f, 1.0f, hover.pos) * 100.0).chop;

    if (setKeyboardPointerChop != nullptr)
        setKeyboardPointerChop (track, segment);

    if (setKeyboardHoveredChop != nullptr)
        setKeyboardHoveredChop (segment < 0 && savedChop >= 0 ? track : -1, segment < 0 ? savedChop : -1);
}

void WaveformEditing::pointerLeft (int track)
{
    context.hint().set ({});

    if (auto* strip = strips[(size_t) track]; strip != nullptr)
        strip->setHoveredChop (-1);

    if (setKeyboardPointerChop != nullptr)
        setKeyboardPointerChop (track, -1);

    if (setKeyboardHoveredChop != nullptr)
        setKeyboardHoveredChop (-1, -1);
}

//==============================================================================
juce::PopupMenu WaveformEditing::buildSavedChopMenu (int track, bool canSplit)
{
    const auto room = context.session.getTrack (track).savedChops.get().count < Model::SavedChops::capacity;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&SettingsMenuLookAndFeel::getShared());
    menu.addItem (duplicateItem, room ? "Duplicate" : "Duplicate (pool full)", room, false);
    menu.addItem (splitItem, ! room ? "Split (pool full)" : canSplit ? "Split" : "Split (too close to edge)", room && canSplit, false);
    menu.addItem (deleteItem, "Delete", true, false);
    return menu;
}

void WaveformEditing::runSavedChopMenuItem (int track, int savedIndex, float pos, int item)
{
    auto& commands = context.commands;

    if (item == duplicateItem)
        commands.pool.duplicateSavedChop (track, savedIndex);
    else if (item == splitItem)
        commands.splitting.splitSavedChop (savedIndex, pos);
    else if (item == deleteItem)
        deleteSavedChop (track, savedIndex);
}

void WaveformEditing::showSavedChopMenu (int track, int savedIndex, float pos, bool canSplit)
{
    auto* target = waveforms[(size_t) track];
    buildSavedChopMenu (track, canSplit)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                        [this, weak = std::weak_ptr<bool> (alive), track, savedIndex, pos] (int item)
    {
        if (! weak.expired())
            runSavedChopMenuItem (track, savedIndex, pos, item);
    });
}
