/*
 * Keeps a row of tiles in step with one track's saved chops and passes what the user does on them
 * to the engine, the editing commands and the strip's owner. A refresh asks whether the pool, the
 * audio or a setting changed, rebuilds the tiles from a copy of the pool if so, then moves the
 * playheads. Setters that affect layout just invalidate what is shown and leave the work to the
 * next refresh, while highlights, blocking and the save mode reach the existing tiles at once. A
 * rebuild throws the tiles away, so state that must outlast them lives in the strip and is put
 * back afterwards.
 */
#include "ChopPoolStrip.h"

#include "PoolTilePlayhead.h"

#include "ui/widgets/UiText.h"

#include "commands/SavedChopEdits.h"

namespace
{
    const juce::String saveTileHint { "Save a chop: click here, then click a chop on the waveform to save it" };

    // "+2.0", "-0.5".
    juce::String signedText (float value)
    {
        // Zero counts as positive and gives "+0.0"; a negative value brings its own minus sign.
        return (value >= 0.0f ? "+" : "") + juce::String (value, 1);
    }

    // The stored count is limited to 0..capacity here, so the loops and index checks that use it
    // cannot run past the capacity.
    int countOf (const Model::SavedChops& pool) noexcept
    {
        return juce::jlimit (0, Model::SavedChops::capacity, pool.count);
    }

    // Edges that equal the dragged one, as the waveform reports it in single precision.
    bool sameEdge (double edge, float dragged) noexcept
    {
        // The stored edge is narrowed first because a double such as 33.3 differs from the float
        // 33.3 once that is widened again; compared as floats the two match.
        return juce::approximatelyEqual ((float) edge, dragged);
    }
}

ChopPoolStrip::ChopPoolStrip (const ViewContext& viewContext, int track, bool isPerformance)
    : context (viewContext), trackIndex (track), performanceMode (isPerformance)
{
    // The strip takes clicks itself as well as letting its tiles have theirs, because a click
    // beside the tiles clears the held chop in mouseDown.
    setInterceptsMouseClicks (true, true);
    // No tiles are built here; refresh does that, so the strip is empty until it first runs.
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

ChopPoolStrip::~ChopPoolStrip()
{
    // The subscription goes first so that no tick can refresh a strip whose tiles are being taken
    // down. The tiles go while the strip is still whole, because a pressed tile calls back into
    // releaseTile.
    ticks.reset();
    saveTile.reset();

    // Last first; a tile still pressed sends its release as it goes.
    while (! tiles.empty())
        tiles.pop_back();
}

//==============================================================================
void ChopPoolStrip::refresh()
{
    // The rebuild comes before the playheads, so that new tiles get their playhead in the same
    // tick and tileRanges already matches them.
    if (needsRebuild())
        rebuildTiles();

    refreshPlayheads();
}

// Answers whether the tiles are out of date and, if so, records the present state as shown. A true
// result is therefore given once per change, and the caller must rebuild on it or the change is
// lost.
bool ChopPoolStrip::needsRebuild()
{
    // While a track is duplicated or cleared its pool and audio are on the move: the old tiles stay.
    const auto& jobs = context.status.jobs;

    // Leaving before the records below are touched keeps refreshPending and the old revision, so a
    // change made during the job is still noticed once it ends.
    if (jobs.trackDuplicateRunning.load() || jobs.trackClearRunning.load())
        return false;

    const auto revision = context.session.getTrack (trackIndex).savedChops.get().revision;
    // The audio counts as well as the pool because the thumbnails are drawn from it: new audio
    // under unchanged chops needs new peaks.
    const auto generation = context.frame.audioGeneration[(size_t) SessionModel::clampTrack (trackIndex)];

    if (revision == shownSavedChopsRevision && generation == shownAudioGeneration && ! refreshPending)
        return false;

    shownSavedChopsRevision = revision;
    shownAudioGeneration = generation;
    refreshPending = false;
    return true;
}

Model::SavedChops ChopPoolStrip::previewedPool() const
{
    // This is a copy, so the preview moves edges for display and the session's own pool stays as
    // it is until the drag is committed elsewhere.
    auto pool = context.session.getTrack (trackIndex).savedChops.get();

    // Every chop sharing the dragged edge follows it, so neighbours resize together.
    if (edgeDragPreview.active)
    {
        // Start and end are tested separately. With chops 10-25 and 25-40 and a drag from 25 to
        // 30, the first becomes 10-30 and the second 30-40.
        for (int i = 0; i < countOf (pool); ++i)
        {
            auto& chop = pool.chops[(size_t) i];

            if (sameEdge (chop.startPercent, edgeDragPreview.fromPercent))
                chop.startPercent = edgeDragPreview.toPercent;

            if (sameEdge (chop.endPercent, edgeDragPreview.fromPercent))
                chop.endPercent = edgeDragPreview.toPercent;
        }
    }

    return pool;
}

// Replaces the whole row: old tiles go, the layout is computed for the present width and length
// scale, new tiles are made from the previewed pool and the highlights are put back. Tile i,
// tileRanges[i] and chop i of the pool belong together, which refreshPlayheads relies on.
void ChopPoolStrip::rebuildTiles()
{
    const auto pool = previewedPool();
    const auto n = countOf (pool);

    // Removing a tile that is still pressed sends its release from the tile's destructor, so the
    // chop does not go on sounding with no tile left to stop it.
    saveTile.reset();

    while (! tiles.empty())
        tiles.pop_back();

    tileRanges.clear();

    std::vector<PoolStripLayout::Chop> chops;

    for (int i = 0; i < n; ++i)
        chops.push_back ({ pool.chops[(size_t) i].startPercent, pool.chops[(size_t) i].endPercent });

    // A full pool has no room for another chop and the performance pages do not save chops, so
    // neither gets the save tile or has space laid out for it.
    const auto withSaveTile = n < Model::SavedChops::capacity && ! performanceMode;
    const auto layout = PoolStripLayout::compute (chops, getWidth(), lengthScale, withSaveTile);
    // Stored before the tiles are made, because makeChopTile and makeSaveTile copy it into them.
    metrics = layout.metrics;

    for (int i = 0; i < n; ++i)
    {
        tiles.push_back (makeChopTile (i, pool.chops[(size_t) i], layout.tiles[(size_t) i], n));
        tileRanges.emplace_back ((float) pool.chops[(size_t) i].startPercent, (float) pool.chops[(size_t) i].endPercent);
        addAndMakeVisible (*tiles.back());
    }

    if (withSaveTile)
    {
        saveTile = makeSaveTile (layout.saveTileX);
        addAndMakeVisible (*saveTile);
    }

    // Comes last, since it works on the finished row and on its new number of tiles.
    restoreHighlights();
}

std::unique_ptr<ChopPoolTile> ChopPoolStrip::makeChopTile (int index, const SavedChop& chop, const PoolStripLayout::Tile& place, int count)
{
    auto tile = std::make_unique<ChopPoolTile> (trackIndex, index);
    const auto prefix = performanceMode ? (reelMode ? "reelTile" : "performanceTile") : "chopPoolTile";
    // The id joins page kind, track and index: tile 3 of track 0 on a track page is
    // "chopPoolTile0_3".
    tile->setComponentID (prefix + juce::String (trackIndex) + "_" + juce::String (index));

    // The offset lets several strips number on from one another: offset 16 and index 2 show "19".
    // A sum below zero leaves the number blank.
    tile->numberText = numberOffset + index >= 0 ? juce::String (numberOffset + index + 1) : juce::String();
    tile->chopName = juce::String::fromUTF8 (chop.name);
    // The layout decides how many columns fit the tile, and the peaks are asked for in that
    // number, over the previewed edges rather than the stored ones.
    tile->peaks = context.peaks.rangePeaks (SessionModel::clampTrack (trackIndex), place.columns, (float) chop.startPercent, (float) chop.endPercent);
    tile->isReversed = chop.isReversed;
    tile->canDuplicate = count < Model::SavedChops::capacity;

    tile->isPerformanceTile = performanceMode;
    tile->isReelTile = reelMode;
    // The armed save mode and the blocked cursor are applied again here, since a rebuild may
    // happen while either is on.
    tile->setDisabled (saveModeArmed);
    applyTileCursor (*tile);
    tile->metrics = metrics;
    tile->showsMenu = performanceMode ? ! reelMode : true;

    tile->setBounds (place.x, 0, place.width, getHeight());
    // The callbacks take their index from the tile, which was given it on construction.
    installTileCallbacks (*tile);
    return tile;
}

std::unique_ptr<ChopPoolTile> ChopPoolStrip::makeSaveTile (int x)
{
    // The save tile has index -1 and is kept outside the tiles vector. That matters because
    // markTiles is also called with -1 to clear a highlight, which would otherwise match this
    // tile.
    auto tile = std::make_unique<ChopPoolTile> (trackIndex, -1);
    tile->setComponentID ("saveChopTile" + juce::String (trackIndex));
    tile->isSaveTile = true;
    tile->numberText = "Save a chop";
    tile->chopName = "new chop";
    tile->canDuplicate = false;
    tile->metrics = metrics;
    tile->isSaveArmed = saveModeArmed;
    tile->setBounds (x, 0, PoolStripLayout::saveTileWidth, getHeight());

    // The handler is looked up on the strip at the time of the click, so an owner may set
    // onSaveTileClicked before or after the tile is made.
    tile->onSaveTileClick = [safe = juce::Component::SafePointer<ChopPoolStrip> (this)]
    {
        if (safe != nullptr && safe->onSaveTileClicked != nullptr)
            safe->onSaveTileClicked (safe->trackIndex);
    };
    tile->onHoverChanged = [safe = juce::Component::SafePointer<ChopPoolStrip> (this)] (bool entered)
    {
        if (safe != nullptr)
            safe->saveTileHoverChanged (entered);
    };
    return tile;
}

// Wires one tile to the strip. The lambdas hold the index by value and the strip through a
// SafePointer, which turns null when the strip is deleted, so a late call does nothing instead of
// reaching a dead object.
void ChopPoolStrip::installTileCallbacks (ChopPoolTile& tile)
{
    const auto index = tile.savedChopIndex;
    const auto track = trackIndex;
    const juce::Component::SafePointer<ChopPoolStrip> safe (this);

    tile.onPress = [safe, index] { if (safe != nullptr) safe->pressTile (index); };
    tile.onSelect = [safe, index] { if (safe != nullptr) safe->setHeldChop (index); };
    tile.onRelease = [safe, index] { if (safe != nullptr) safe->releaseTile (index); };
    tile.onDelete = [safe, track, index] { if (safe != nullptr) safe->context.commands.pool.deleteSavedChop (track, index); };
    tile.onDuplicate = [safe, track, index] { if (safe != nullptr) safe->context.commands.pool.duplicateSavedChop (track, index); };
    tile.onHoverChanged = [safe, index] (bool entered) { if (safe != nullptr) safe->tileHoverChanged (index, entered); };

    tile.onAddMenuItems = [safe, track, index] (juce::PopupMenu& menu)
    {
        if (safe == nullptr)
            return;

        // The performance items go in first and the value windows after them; the tile then adds
        // its own Duplicate and Delete below.
        if (safe->performanceMode)
            safe->addPerformanceChopMenuItems (menu, track, index);

        safe->addValueWindowItems (menu, track, index);
    };
}

// New tiles carry no highlight, so the three indices kept by the strip are applied again. An index
// past the new end is dropped: with chop 3 held and three tiles left, the held chop becomes -1 and
// the owner is told, because it shows that chop elsewhere. Marked and hovered chops are dropped
// without notice.
void ChopPoolStrip::restoreHighlights()
{
    const auto n = (int) tiles.size();

    if (heldChop >= n)
    {
        heldChop = -1;

        if (onHeldChopChanged != nullptr)
            onHeldChopChanged (trackIndex, -1);
    }

    if (markedChop >= n)
        markedChop = -1;

    if (hoveredChop >= n)
        hoveredChop = -1;

    markTiles (&ChopPoolTile::isHeld, heldChop);
    markTiles (&ChopPoolTile::isMarked, markedChop);
    markTiles (&ChopPoolTile::isHoveredExternally, hoveredChop);
}

//==============================================================================
void ChopPoolStrip::refreshPlayheads()
{
    // Asked once per refresh and shared by the tiles, as the answer concerns the track and not a
    // single chop.
    const auto trackVoice = context.trackVoicePlays (trackIndex);

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        auto& tile = *tiles[i];
        // The range kept at the last rebuild is used, not the pool's, so the playhead matches the
        // thumbnail while an edge is being dragged.
        const auto [start, end] = tileRanges[i];
        const auto playhead = PoolTilePlayhead::choose (context.frame, trackVoice, trackIndex, (int) i, start, end, tile.isReversed);

        if (playhead.visible)
            tile.setPlayhead (true, playhead.fraction);
        else
            tile.hidePlayhead();
    }
}

//==============================================================================
void ChopPoolStrip::pressTile (int index)
{
    // Held or not, the tile's chop becomes the one to work on.
    if (! context.commands.savedChopEdits.hostHoldsPlayback())
        post (EngineRequest::Kind::triggerSavedChop, index);

    // Selecting happens even when the host holds playback, so chops can still be picked for
    // editing without a sound.
    setHeldChop (index);
}

// May be called from a tile's destructor in the middle of rebuildTiles, so it must not touch the
// tiles; it just posts the request. It is sent whether or not the press posted a trigger.
void ChopPoolStrip::releaseTile (int index)
{
    post (EngineRequest::Kind::releaseSavedChop, index);
}

void ChopPoolStrip::post (EngineRequest::Kind kind, int index)
{
    EngineRequest request;
    request.kind = kind;
    request.track = trackIndex;
    request.index = index;
    context.requests.post (request);
}

void ChopPoolStrip::tileHoverChanged (int index, bool entered)
{
    // Leaving a tile clears the hint, and a chop's text is composed afresh on entering, so it
    // shows the track and chop values of that moment.
    context.hint().set (entered ? tileHoverText (context.session, trackIndex, index, blocked) : juce::String());

    if (onTileHoverChanged != nullptr)
        onTileHoverChanged (trackIndex, index, entered);
}

void ChopPoolStrip::saveTileHoverChanged (bool entered)
{
    // The armed mode keeps its own hint.
    if (entered)
        context.hint().set (saveTileHint);
    else if (! saveModeArmed)
        context.hint().set ({});
}

// Adds the track's settings and the chop's offsets into what will be heard. Being static and
// bounds-checked, it can be asked about an index the pool does not have and then returns a general
// text.
juce::String ChopPoolStrip::tileHoverText (const SessionModel& session, int track, int index, bool isBlocked)
{
    const auto& record = session.getTrack (track);
    const auto& pool = record.savedChops.get();

    if (! juce::isPositiveAndBelow (index, countOf (pool)))
        return "Click to preview this saved chop; right-click for options";

    const auto& chop = pool.chops[(size_t) index];
    const auto name = juce::String::fromUTF8 (chop.name);

    if (isBlocked)
        return name + ". " + UiText::playbackSyncedHint;

    // A SIMPLE chop's own speed offset does not play.
    const auto speed = record.speed.speedSemitone.load() + (chop.playbackMode != 0 ? chop.speedSemitoneOffset : 0.0f);
    // Speed also shifts the pitch, so it is part of the pitch total. Track speed +2.0, track pitch
    // +1.0 and a chop speed offset of -0.5 give speed +1.5 and pitch +2.5; with playbackMode 0 the
    // offset is left out, giving +2.0 and +3.0.
    const auto pitch = record.pitch.pitchSemitone.load() + speed + chop.pitchSemitoneOffset;
    const auto tempo = record.tempo.bpmPlusMinus.load() + chop.bpmPlusMinusOffset;

    return name + ": pitch " + signedText (pitch) + " st total, speed " + signedText (speed) + " st, tempo adj " + signedText (tempo)
         + " BPM" + (chop.isReversed ? ", plays reversed" : "") + ". Click to preview, right-click for options";
}

// The windows that take an exact offset of this chop; the dialog host opens them from the request.
void ChopPoolStrip::addValueWindowItems (juce::PopupMenu& menu, int track, int index)
{
    if (! juce::isPositiveAndBelow (index, countOf (context.session.getTrack (track).savedChops.get())))
        return;

    const juce::Component::SafePointer<ChopPoolStrip> safe (this);
    // One helper builds the three items, which differ in text, id and the DialogRequest flag they
    // raise; the flag is passed as a pointer to member.
    const auto add = [&] (int id, const char* text, std::atomic<bool> DialogRequest::* flag)
    {
        juce::PopupMenu::Item entry (text);
        entry.itemID = id;
        // Runs after this method has returned, so it captures values and not the references the
        // helper itself uses.
        entry.action = [safe, track, index, flag]
        {
            if (safe == nullptr)
                return;

            auto& dialogs = safe->context.dialogs;
            // Track and index are written before the flag is raised, so that whoever sees the flag
            // finds the target already set.
            dialogs.chopTrack = track;
            dialogs.chopIndex = index;
            (dialogs.*flag) = true;
        };
        menu.addItem (std::move (entry));
    };

    add (exactSpeedItem, "Type Speed Offset...", &DialogRequest::chopSpeed);
    add (exactPitchItem, "Type Pitch Offset...", &DialogRequest::chopPitch);
    add (exactTempoItem, "Type Tempo Adjustment...", &DialogRequest::chopTempoAdjust);
    menu.addSeparator();
}

// Adds the chop's playback toggles. An item that the track's mode or the force hold setting makes
// pointless is shown greyed with the reason in its text, rather than left out, so the menu keeps
// the same shape.
void ChopPoolStrip::addPerformanceChopMenuItems (juce::PopupMenu& menu, int track, int index)
{
    const auto& record = context.session.getTrack (track);
    const auto& pool = record.savedChops.get();

    if (! juce::isPositiveAndBelow (index, countOf (pool)))
        return;

    const auto& chop = pool.chops[(size_t) index];
    const auto mode = record.triggerMode.mode.load();
    const auto gate = mode == Model::TrackTriggerMode::gate, hybrid = mode == Model::TrackTriggerMode::hybrid;
    const auto forceHold = context.session.performanceForceMidiHold.isEnabled.load();
    const auto overlapOn = record.polyphony.isPolyphonic.load();
    const juce::Component::SafePointer<ChopPoolStrip> safe (this);

    // An item given no action gets none attached; that is used for Hold when it is fixed.
    const auto item = [&] (int id, const juce::String& text, bool enabled, bool ticked, std::function<void (EditingCommands&)> action)
    {
        juce::PopupMenu::Item entry (text);
        entry.itemID = id;
        entry.isEnabled = enabled;
        entry.isTicked = ticked;

        if (action != nullptr)
            entry.action = [safe, action] { if (safe != nullptr) action (safe->context.commands); };

        menu.addItem (std::move (entry));
    };

    juce::PopupMenu::Item goTo ("Go to saved chop");
    goTo.itemID = goToSavedChopItem;
    // Greyed while the owner has set no handler; the handler is checked again on the click, as it
    // may have changed since.
    goTo.isEnabled = onGoToSavedChop != nullptr;
    goTo.action = [safe, track, index]
    {
        if (safe != nullptr && safe->onGoToSavedChop != nullptr)
            safe->onGoToSavedChop (track, index);
    };
    menu.addItem (std::move (goTo));
    menu.addSeparator();

    item (reverseItem, "Reverse", true, chop.isReversed, [track, index] (EditingCommands& c) { c.savedChopEdits.toggleSavedChopReverse (track, index); });

    const auto holdText = gate ? "Hold (track's MIDI HOLD is on)" : forceHold ? "Hold (force held)" : hybrid ? "Hold" : "Hold (needs HYBRID mode)";
    // Gate mode or force hold decides the hold for the chop: the item is ticked and greyed
    // whatever the chop's own setting. In hybrid mode it shows and toggles that setting; in other
    // modes it shows it greyed.
    const auto holdFixed = gate || forceHold;
    item (holdItem, holdText, ! holdFixed && hybrid, holdFixed || chop.holdToSustain,
          holdFixed ? nullptr : std::function<void (EditingCommands&)> ([track, index] (EditingCommands& c) { c.savedChopEdits.toggleSavedChopHold (track, index); }));

    item (loopItem, gate || hybrid ? "Loop" : "Loop (needs GATE or HYBRID mode)", gate || hybrid, chop.shouldLoop,
          [track, index] (EditingCommands& c) { c.savedChopEdits.toggleSavedChopLoop (track, index); });

    const auto overlapText = gate ? "Self Overlap (track's MIDI HOLD is on)" : forceHold ? "Self Overlap (force hold ignores)"
                           : ! overlapOn ? "Self Overlap (track's overlap is disabled)" : "Self Overlap";
    // Needs three things at once: no gate mode, no force hold, and overlap switched on for the
    // track. The text names the first of these that fails, in that order.
    item (selfOverlapItem, overlapText, ! gate && ! forceHold && overlapOn, chop.allowOverlap,
          [track, index] (EditingCommands& c) { c.savedChopEdits.toggleSavedChopOverlap (track, index); });

    menu.addSeparator();
}

//==============================================================================
void ChopPoolStrip::markTiles (bool ChopPoolTile::* flag, int index)
{
    // An index of -1 matches no tile here, as chop tiles are numbered from 0, and so clears the
    // flag throughout the row.
    for (auto& tile : tiles)
    {
        const auto wanted = tile->savedChopIndex == index;

        if ((*tile).*flag != wanted)
        {
            (*tile).*flag = wanted;
            tile->repaint();
        }
    }
}

void ChopPoolStrip::setHeldChop (int index)
{
    // An unchanged index ends here, so an owner that answers onHeldChopChanged by setting the same
    // chop again starts no endless round.
    if (index == heldChop)
        return;

    heldChop = index;
    markTiles (&ChopPoolTile::isHeld, heldChop);

    if (onHeldChopChanged != nullptr)
        onHeldChopChanged (trackIndex, heldChop);
}

void ChopPoolStrip::clearHeldHighlight()
{
    if (heldChop != -1)
        setHeldChop (-1);
}

void ChopPoolStrip::setHoveredChop (int index)
{
    if (index == hoveredChop)
        return;

    hoveredChop = index;
    markTiles (&ChopPoolTile::isHoveredExternally, hoveredChop);
}

void ChopPoolStrip::setMarkedChop (int index)
{
    if (index == markedChop)
        return;

    markedChop = index;
    markTiles (&ChopPoolTile::isMarked, markedChop);
}

void ChopPoolStrip::setSaveModeArmed (bool armed)
{
    // Kept in the strip too, so that tiles built while the mode is on start out armed or disabled.
    // The chop tiles are disabled and the save tile stays live, which leaves it free to be clicked
    // again.
    saveModeArmed = armed;

    if (saveTile != nullptr && saveTile->isSaveArmed != armed)
    {
        saveTile->isSaveArmed = armed;
        saveTile->repaint();
    }

    for (auto& tile : tiles)
        tile->setDisabled (armed);
}

// Changes the cursor and the hover text; whether a press plays is decided in pressTile.
void ChopPoolStrip::setBlocked (bool shouldBeBlocked)
{
    blocked = shouldBeBlocked;

    for (auto& tile : tiles)
        applyTileCursor (*tile);
}

void ChopPoolStrip::setReelMode (bool shouldBeReel)
{
    reelMode = shouldBeReel;

    for (auto& tile : tiles)
    {
        if (tile->isReelTile != reelMode)
        {
            tile->isReelTile = reelMode;
            tile->repaint();
        }

        // The same rule as in makeChopTile; the two must agree or a rebuild would change which
        // tiles have a menu.
        tile->showsMenu = performanceMode ? ! reelMode : true;
    }
}

void ChopPoolStrip::setLengthScale (float pixelsPerTrack)
{
    if (juce::approximatelyEqual (pixelsPerTrack, lengthScale))
        return;

    lengthScale = pixelsPerTrack;
    // Forgetting the shown revision makes the next refresh rebuild. Several changes before that
    // tick cost one rebuild.
    shownSavedChopsRevision = -1;
}

void ChopPoolStrip::setNumberOffset (int offset)
{
    if (offset == numberOffset)
        return;

    numberOffset = offset;
    shownSavedChopsRevision = -1;
}

void ChopPoolStrip::setEdgeDragPreview (float fromPercent, float toPercent)
{
    edgeDragPreview = { true, fromPercent, toPercent };
    // The pool's revision does not move during a drag, so this flag is what brings about the
    // rebuild.
    refreshPending = true;
}

void ChopPoolStrip::clearEdgeDragPreview()
{
    edgeDragPreview.active = false;
    // One more rebuild is needed after the drag to return the tiles to the pool's own edges.
    refreshPending = true;
}

void ChopPoolStrip::applyTileCursor (ChopPoolTile& tile)
{
    if (! blocked)
    {
        tile.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    // The cursor image is drawn on first need and then reused, since this runs for the whole row
    // on a rebuild.
    if (! blockedCursor.has_value())
        blockedCursor = createBlockedCursor();

    tile.setMouseCursor (*blockedCursor);
}

juce::MouseCursor ChopPoolStrip::createBlockedCursor()
{
    // Drawn at double size for sharpness: 32 pixels stand for 16 units, so the cross from 4 to 12
    // has its centre, and the hot spot, at 8, 8.
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    juce::Path cross;
    cross.startNewSubPath (4.0f, 4.0f);
    cross.lineTo (12.0f, 12.0f);
    cross.startNewSubPath (12.0f, 4.0f);
    cross.lineTo (4.0f, 12.0f);

    g.setColour (juce::Colour (0xd9000000));
    // The wide dark stroke goes first and the narrow one over it, leaving a rim of (4.5 - 2.0) / 2
    // = 1.25 units on either side.
    g.strokePath (cross, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour::fromString ("FFFC5656"));
    g.strokePath (cross, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    return juce::MouseCursor (juce::ScaledImage (image, 2.0), { 8, 8 });
}

//==============================================================================
void ChopPoolStrip::mouseDown (const juce::MouseEvent&)
{
    // Reached by clicks beside the tiles, and by clicks on disabled tiles, which let the mouse
    // through.
    clearHeldHighlight();
}

void ChopPoolStrip::resized()
{
    shownSavedChopsRevision = -1;
}
