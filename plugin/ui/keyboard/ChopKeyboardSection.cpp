/*
 * Shows chops as keys of a piano roll, plays them from the mouse and lights what sounds. On each
 * tick refresh() compares the session with the members that describe the painted layout, and
 * rebuilds the roll when they differ. The mouse handlers look keys up in those members, so a click
 * plays what the painted key stands for. Playing goes out as engine requests, and a press that
 * needs a release is remembered until mouseUp(). Track pages put saved chops first and plain chops
 * after them, the performance page shows saved chops in banks, and explore mode turns notes into
 * parameter values.
 */
#include "ChopKeyboardSection.h"

#include "BinaryData.h"

#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiText.h"

#include "commands/ChopPointQueries.h"
#include "commands/SavedChopEdits.h"
#include "core/ApplicationPaths.h"

#include <cmath>

namespace
{
    // Key k lies on note firstNote + k; the handlers below convert between the two all the time.
    constexpr int firstNote = ChopKeyMap::firstNote;

    // A red ring with a bar across: a click here plays nothing.
    juce::MouseCursor makeBlockedCursor()
    {
        constexpr int size = 20;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        // The inset of 2.5 exceeds half the 4 wide stroke, so the ring is not cut off at the
        // image's edge.
        const auto ring = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size).reduced (2.5f);
        // White goes down first at twice the width, which leaves a one pixel rim around the red on
        // either side and keeps the sign visible on dark and light keys.
        g.setColour (juce::Colours::white);
        g.drawEllipse (ring, 4.0f);
        g.drawLine ({ ring.getTopLeft().translated (2.5f, 2.5f), ring.getBottomRight().translated (-2.5f, -2.5f) }, 4.0f);
        g.setColour (juce::Colour (0xffd64541));
        g.drawEllipse (ring, 2.0f);
        g.drawLine ({ ring.getTopLeft().translated (2.5f, 2.5f), ring.getBottomRight().translated (-2.5f, -2.5f) }, 2.0f);
        return juce::MouseCursor (image, size / 2, size / 2);
    }

    // The explored parameter's limits: semitones of speed and pitch, BPM of tempo.
    bool exploreLimits (int parameter, int& lower, int& upper) noexcept
    {
        if (parameter == 0 || parameter == 1)
        {
            lower = -24;
            upper = 24;
            return true;
        }

        if (parameter == 2)
        {
            lower = -120;
            upper = 120;
            return true;
        }

        // The limits stay untouched for an unknown parameter, so a caller must look at the result
        // before using them.
        return false;
    }

    // Value 0 lies on note 60, and the result is kept within MIDI's 0 to 127: -24 gives 36, 24
    // gives 84, -120 falls below -60 and gives 0, and 120 is cut to 67 and gives 127.
    int noteOfValue (int value) noexcept
    {
        return value < -60 ? 0 : std::min (value, 67) + 60;
    }

    // Zero carries no sign here: 0 reads "0.0" and 5 reads "+5.0".
    juce::String valueText (float value)
    {
        return (value > 0.0f ? "+" : "") + juce::String (value, 1);
    }
}

ChopKeyboardSection::ChopKeyboardSection (const ViewContext& viewContext)
    : context (viewContext),
      session (viewContext.session),
      status (viewContext.status),
      requests (viewContext.requests),
      hint (viewContext.hint()),
      blockedCursor (makeBlockedCursor())
{
    setComponentID ("chopKeyboard");
    // Clicks stop at this component and do not reach the piano roll, its child, which paints and
    // tells the handlers here which note lies at a position.
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    pianoRoll.topImage = juce::ImageCache::getFromMemory (BinaryData::piano_top_png, BinaryData::piano_top_pngSize);
    pianoRoll.font = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f);
    addAndMakeVisible (pianoRoll);

    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

ChopKeyboardSection::~ChopKeyboardSection() = default;

void ChopKeyboardSection::resized()
{
    pianoRoll.setBounds (getLocalBounds());
}

//==============================================================================
int ChopKeyboardSection::exploreLowNote (int parameter) noexcept
{
    int lower = 0, upper = 0;
    // An unknown parameter gives 1 here and 0 from exploreHighNote(). That range is empty, so
    // every test of a note against it fails.
    return exploreLimits (parameter, lower, upper) ? noteOfValue (lower) : 1;
}

int ChopKeyboardSection::exploreHighNote (int parameter) noexcept
{
    int lower = 0, upper = 0;
    return exploreLimits (parameter, lower, upper) ? noteOfValue (upper) : 0;
}

float ChopKeyboardSection::exploreValueOfNote (int parameter, int note) noexcept
{
    // One note is one semitone. Notes under 36 share the lowest value, and those above firstNote +
    // 24 share the highest.
    if (parameter == 0 || parameter == 1)
        return note < 36 ? -24.0f : (float) std::min (24, note - firstNote);

    // One note is one BPM without a cut at the bottom, so note 0 gives -firstNote, the lowest
    // value a key can reach.
    if (parameter == 2)
        return (float) std::min (120, note - firstNote);

    return 0.0f;
}

ChopKeyTarget ChopKeyboardSection::targetOfKey (int key) const noexcept
{
    // The default target plays nothing, so callers may pass a key that is out of range.
    if (key < 0 || key >= numKeys)
        return {};

    if (shownPage >= 1)
    {
        // The count is the one stored by the last fullRefresh(), not the live one, so the key
        // keeps the meaning it was painted with.
        const auto track = SessionModel::trackShownOnPage (shownPage);
        return ChopKeyMap::onTrackPage (track, savedChopCounts[(size_t) track], key);
    }

    return ChopKeyMap::onPerformancePage (savedChopCounts, shownBank, key);
}

//==============================================================================
bool ChopKeyboardSection::isPageBlocked() const
{
    return context.commands.savedChopEdits.hostHoldsPlayback();
}

bool ChopKeyboardSection::holdsUntilRelease (int track) const noexcept
{
    // On the performance page the forced hold outranks the trigger modes of the tracks; without it
    // the track's own mode decides, as on a track page.
    if (session.activePage.load() == 0 && session.performanceForceMidiHold.isEnabled.load())
        return true;

    const auto mode = session.getTrack (track).triggerMode.mode.load();
    return mode == Model::TrackTriggerMode::gate || mode == Model::TrackTriggerMode::hybrid;
}

void ChopKeyboardSection::post (EngineRequest::Kind kind, int track, int index)
{
    EngineRequest request;
    request.kind = kind;
    request.track = track;
    request.index = index;
    requests.post (request);
}

// Remembers what mouseUp() has to release. A saved chop comes with chop -1, and a plain chop with
// track and savedChop -1; that is how mouseUp() tells them apart.
void ChopKeyboardSection::hold (int track, int savedChop, int chop)
{
    keyHeld = true;
    heldTrack = track;
    heldSavedChop = savedChop;
    heldChop = chop;
}

void ChopKeyboardSection::pressExploreKey (int note)
{
    // This tests the parameter of the last refresh, which the roll is painted for. The live one
    // can change between two ticks, so it is tested again below before its value is written.
    if (note < exploreLowNote (exploreParameter) || note > exploreHighNote (exploreParameter))
        return;

    auto& explore = status.explore;
    const auto parameter = explore.parameter.load();
    const auto track = SessionModel::clampTrack (explore.track.load());
    const auto savedChop = explore.savedChopIndex.load();

    if (explore.active.load() && note >= exploreLowNote (parameter) && note <= exploreHighNote (parameter))
    {
        // The value is stored before the counter goes up, so code that reacts to a new count finds
        // the new value in place.
        explore.value.exchange (exploreValueOfNote (parameter, note));
        ++explore.changeCounter;

        // A blocked page holds back just the sound; the explored value has already changed.
        if (! isPageBlocked())
            post (EngineRequest::Kind::triggerSavedChop, track, savedChop);
    }

    if (holdsUntilRelease (track))
        hold (track, savedChop, -1);
}

void ChopKeyboardSection::mouseDown (const juce::MouseEvent& e)
{
    const auto note = pianoRoll.getNoteAt (e.position);

    // A negative note means that the pointer is on no key.
    if (note < 0)
        return;

    if (exploreMode)
    {
        pressExploreKey (note);
        return;
    }

    const auto key = note - firstNote;

    if (key < 0 || key >= numKeys)
        return;

    const auto target = targetOfKey (key);

    // Track pages hold saved and plain chops, so the target decides which request goes out. The
    // performance page, handled at the end, plays saved chops alone.
    if (shownPage != 0)
    {
        if (target.savedChop >= 0)
        {
            if (! isPageBlocked())
                post (EngineRequest::Kind::triggerSavedChop, target.track, target.savedChop);

            if (holdsUntilRelease (target.track))
                hold (target.track, target.savedChop, -1);

            return;
        }

        // A chop plays on the track of the page in force now.
        const auto current = SessionModel::trackShownOnPage (session.activePage.load());
        // Unlike a saved chop, a plain chop is posted without asking isPageBlocked().
        post (EngineRequest::Kind::triggerChop, current, target.chop);

        // The held track stays -1 because a plain chop is released by its number alone.
        if (holdsUntilRelease (current))
            hold (-1, -1, target.chop);

        return;
    }

    // A key without a chop neither plays nor leaves anything to release.
    if (! target.playsSomething())
        return;

    // While the performance page follows the host's transport in a host, only MIDI plays it.
    if (! isPageBlocked())
        post (EngineRequest::Kind::triggerSavedChop, target.track, target.savedChop);

    if (holdsUntilRelease (target.track))
        hold (target.track, target.savedChop, -1);
}

void ChopKeyboardSection::mouseUp (const juce::MouseEvent&)
{
    // The release goes to the key that was pressed, wherever the button is let go.
    if (keyHeld)
    {
        keyHeld = false;

        // The chop is tested first, since it is -1 for a saved chop. At most one release goes out,
        // and the one for a plain chop carries track 0 as a filler.
        if (heldChop >= 0)
            post (EngineRequest::Kind::releaseChop, 0, heldChop);
        else if (heldTrack >= 0)
            post (EngineRequest::Kind::releaseSavedChop, heldTrack, heldSavedChop);
    }

    heldTrack = heldSavedChop = heldChop = -1;
}

//==============================================================================
void ChopKeyboardSection::mouseMove (const juce::MouseEvent& e)
{
    const auto note = pianoRoll.getNoteAt (e.position);

    if (exploreMode)
    {
        // For an unknown parameter the range is empty, so no key lights and the hint is cleared.
        const auto inRange = note >= exploreLowNote (exploreParameter) && note <= exploreHighNote (exploreParameter);
        applyHover (inRange ? note : -1);
        hint.set (inRange ? hoverHint (note) : juce::String());
        return;
    }

    const auto key = note - firstNote;
    // The lower test is needed: off the keys the note is negative, and its key would still be
    // below numKeys.
    const auto playable = note >= firstNote && key < numKeys;
    applyHover (playable ? note : -1);

    if (! playable)
    {
        hint.set ({});
        return;
    }

    const auto text = hoverHint (note);

    // A key that plays nothing gives an empty text, and the hint already showing then stays.
    if (text.isNotEmpty())
        hint.set (text);
}

void ChopKeyboardSection::mouseExit (const juce::MouseEvent&)
{
    applyHover (-1);
    hint.set ({});
}

juce::String ChopKeyboardSection::hoverHint (int note) const
{
    const auto midiNote = " (MIDI note " + juce::String (note) + ")";

    if (exploreMode)
    {
        const auto parameter = status.explore.parameter.load();
        // Parameter 0 and any unknown one read as speed, in semitones.
        const auto label = parameter == 1 ? "pitch" : parameter == 2 ? "tempo" : "speed";
        const auto unit = parameter == 2 ? "BPM" : "semitones";
        return "Preview " + juce::String (label) + " " + valueText (exploreValueOfNote (parameter, note)) + " " + unit
             + " on the explored chop" + midiNote;
    }

    const auto key = note - firstNote;

    // Saved and plain chops are numbered together from 1, so with 12 keys the first reads "Play
    // chop 1 of 12".
    if (shownPage != 0)
        return "Play chop " + juce::String (key + 1) + " of " + juce::String (numKeys) + midiNote;

    const auto target = targetOfKey (key);

    if (! target.playsSomething())
        return {};

    const auto saved = getSavedChopOrDefault (session, target.track, target.savedChop);
    const auto text = juce::String::fromUTF8 (saved.name) + " of Audio Track " + ApplicationPaths::getTrackLetter (target.track) + midiNote;

    if (isPageBlocked())
        return text + ". " + UiText::playbackSyncedHint;

    return "Play " + text;
}

// The path of the mouse handlers: it marks the key and also reports its target to the listener.
// setPointerKey() does just the marking.
void ChopKeyboardSection::applyHover (int note)
{
    showPointerKey (note);
    reportHoveredKey (hoveredNote);
}

void ChopKeyboardSection::showPointerKey (int note)
{
    if (note == hoveredNote)
        return;

    // The shown note is taken before and after the change because a requested key can take over.
    // With 64 requested and the pointer leaving 67, the mark moves from 67 to 64 and both are
    // repainted.
    const auto oldShown = shownHoverNote();
    hoveredNote = note;
    showHoverNote (oldShown, shownHoverNote());
}

// Marks a key as the pointer's without calling onHoveredKeyChanged. A note outside the numKeys
// playable keys removes the mark.
void ChopKeyboardSection::setPointerKey (int note)
{
    const auto key = note - firstNote;
    showPointerKey (note >= 0 && key >= 0 && key < numKeys ? note : -1);
}

int ChopKeyboardSection::noteOfChop (int track, int chop) const noexcept
{
    // The page of track t is t + 1. Plain chops have no key on the performance page, so page 0
    // gives -1 as well.
    if (! isEnabled() || shownPage < 1 || track != shownPage - 1 || chop < 0)
        return -1;

    // Plain chops follow the saved ones: with 5 saved chops, chop 2 is key 7. A chop past the last
    // key has no note.
    const auto key = savedChopCounts[(size_t) track] + chop;
    return key < numKeys ? firstNote + key : -1;
}

void ChopKeyboardSection::showHoverNote (int oldNote, int newNote)
{
    if (oldNote == newNote)
        return;

    pianoRoll.hoveredNote = newNote;
    pianoRoll.repaintNote (oldNote);
    pianoRoll.repaintNote (newNote);
}

void ChopKeyboardSection::reportHoveredKey (int note)
{
    const auto key = note - firstNote;
    // Explore mode and notes off the playable keys give the empty target, which is how the
    // listener learns that the hover has ended.
    const auto target = note < 0 || exploreMode || key < 0 || key >= numKeys ? ChopKeyTarget {} : targetOfKey (key);

    // Targets are compared, not notes: under a resting pointer the same note can come to play
    // something else after a page change, and that must be reported.
    if (target == reported)
        return;

    // Stored before the callback, so a callback that leads back here with the same target stops at
    // the test above.
    reported = target;

    if (onHoveredKeyChanged)
        onHoveredKeyChanged (target.track, target.savedChop, target.chop);
}

void ChopKeyboardSection::setHoveredChop (int track, int savedChop)
{
    auto note = -1;

    // In explore mode the keys stand for values, so no chop has a key to mark.
    if (track >= 0 && savedChop >= 0 && ! exploreMode)
    {
        if (shownPage >= 1)
        {
            // The chop's index is its key here, because saved chops take the first keys of a track
            // page.
            if (track == shownPage - 1 && savedChop < savedChopCounts[(size_t) track] && savedChop < numKeys)
                note = firstNote + savedChop;
        }
        else if (track < numTracks && savedChop < savedChopCounts[(size_t) track])
        {
            // The chop may belong to another bank than the one shown; a key outside this bank's
            // range marks nothing.
            const auto key = ChopKeyMap::performanceKeyOf (savedChopCounts, shownBank, track, savedChop);

            if (key >= 0 && key < ChopKeyMap::keysPerBank && key < numKeys)
                note = firstNote + key;
        }
    }

    if (note == requestedNote)
        return;

    // The pointer's own key stays shown; the request shows once the pointer leaves.
    if (hoveredNote >= 0)
    {
        requestedNote = note;
        return;
    }

    // With no pointer on the keys the roll was showing the previous request, so its note is
    // repainted together with the new one.
    const auto oldNote = requestedNote;
    requestedNote = note;
    pianoRoll.hoveredNote = note;
    pianoRoll.repaintNote (oldNote);
    pianoRoll.repaintNote (note);
}

//==============================================================================
void ChopKeyboardSection::refreshCursor()
{
    const auto blocked = isPageBlocked() ? 1 : 0;

    // This runs on every tick, so the cursor is set just when the blocked state changes.
    if (blockedCursorShown != blocked)
    {
        blockedCursorShown = blocked;
        setMouseCursor (blocked == 1 ? blockedCursor : juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
}

int ChopKeyboardSection::lastTriggeredKey (int page, int bank, int track, const ChopKeyMap::SavedChopCounts& counts) const noexcept
{
    const auto& record = context.frame.lastTriggered;
    const int recordTrack = record.track;

    if (recordTrack < 0)
        return -1;

    const auto saved = record.isSaved;
    const int savedIndex = record.savedIndex;

    // Performance keys stand for saved chops, so a plain chop has none to light.
    if (page == 0)
        return saved ? ChopKeyMap::performanceKeyOf (counts, bank, recordTrack, savedIndex) : -1;

    // A chop another track played (from MIDI) has no key on this page.
    if (recordTrack != track)
        return -1;

    const auto q = counts[(size_t) track];

    // The saved chop may have been removed since it played. Its index is then too high and would
    // light a plain chop's key: with 3 saved chops left, index 3 is the key of plain chop 0.
    if (saved)
        return savedIndex >= 0 && savedIndex < q ? savedIndex : -1;

    const int chop = record.chopIndex;
    return chop >= 0 ? chop + q : -1;
}

// Builds the set from nothing on each tick: the sounding voices, the last triggered chop, then the
// held notes. While this page is being explored, all of that gives way to the one key of the
// explored value.
void ChopKeyboardSection::collectLitNotes (std::array<bool, numNotes>& lit, int page, int bank, int track,
                                           const ChopKeyMap::SavedChopCounts& counts, bool exploreHere) const
{
    const auto mark = [&lit] (int key)
    {
        // Callers pass -1 or a key beyond the bank freely, as both are dropped here before they
        // can index the array.
        if (key >= 0 && key < ChopKeyMap::keysPerBank)
            lit[(size_t) (firstNote + key)] = true;
    };

    const auto q = counts[(size_t) track];

    for (const auto& voice : context.frame.voices)
    {
        if (voice.track < 0)
            continue;

        if (page != 0)
        {
            if (voice.track != track)
                continue;

            // Just the upper bound is tested here; mark() drops a negative index.
            if (voice.isSaved)
                mark (voice.savedIndex < q ? (int) voice.savedIndex : -1);
            else if (voice.chopIndex >= 0)
                mark (voice.chopIndex + q);
        }
        else if (voice.isSaved)
        {
            mark (ChopKeyMap::performanceKeyOf (counts, bank, voice.track, voice.savedIndex));
        }
    }

    mark (lastTriggeredKey (page, bank, track, counts));

    // Held notes light here only off the playable keys; those light through what they play.
    for (int n = 0; n < numNotes; ++n)
        if ((context.frame.heldNotes[(size_t) n] || context.screen.computerKeyNotes[(size_t) n]) && (n < firstNote || n >= firstNote + numKeys))
            lit[(size_t) n] = true;

    if (exploreHere)
    {
        // Lights gathered so far stand for chops, while the keys now stand for values, so they are
        // cleared.
        lit = {};
        const auto& explore = status.explore;

        if (explore.active.load())
        {
            const auto parameter = explore.parameter.load();
            // The value is rounded to the nearest key: 6.6 lights firstNote + 7.
            const auto value = (int) std::nearbyint (explore.value.load()) + firstNote;
            const auto low = exploreLowNote (parameter), high = exploreHighNote (parameter);

            // jlimit needs its lower bound to be no higher than the upper one, which does not hold
            // for the 1 and 0 of an unknown parameter.
            if (low <= high)
                lit[(size_t) juce::jlimit (low, high, value)] = true;
        }
    }
}

void ChopKeyboardSection::refresh()
{
    const auto page = session.activePage.load();
    refreshCursor();

    const auto& explore = status.explore;
    // Track t is shown on page t + 1, so exploring changes the keyboard just while the explored
    // track's own page is open.
    const auto exploreHere = explore.active.load() && page == explore.track.load() + 1;
    const auto parameter = explore.parameter.load();
    const auto bank = status.performanceKeyBank.load();
    const auto track = SessionModel::trackShownOnPage (page);
    const auto& shownTrack = session.getTrack (track);
    const auto chopCount = shownTrack.chopCount.chopCount.load();
    const auto chopPointsRevision = shownTrack.chopPoints.get().revision;

    ChopKeyMap::SavedChopCounts counts {};
    auto revisionSum = 0;

    for (int t = 0; t < numTracks; ++t)
    {
        const auto& pool = session.getTrack (t).savedChops.get();
        counts[(size_t) t] = pool.count;
        // One sum watches the pools of all tracks. It relies on revisions that only count up; if
        // one could fall, changes in two pools might cancel out and go unnoticed.
        revisionSum += pool.revision;
    }

    std::array<bool, numNotes> lit {};
    collectLitNotes (lit, page, bank, track, counts, exploreHere);

    // A layout change gives keys a new meaning, so fullRefresh() also drops the requested key and
    // reports the hovered one again. Edits to chops rebuild the roll without that.
    const auto layoutChanged = page != shownPage || bank != shownBank || exploreHere != exploreMode;
    const auto structural = layoutChanged || chopCount != shownChopCount || chopPointsRevision != shownChopPointsRevision
                         || revisionSum != savedChopRevisionSum;

    // When nothing but the lights can differ, just the notes whose light changed are repainted,
    // and an idle tick paints nothing.
    if (! structural && parameter == exploreParameter)
    {
        if (lit == litNotes)
            return;

        pianoRoll.litNotes = lit;

        for (int n = 0; n < numNotes; ++n)
            if (lit[(size_t) n] != litNotes[(size_t) n])
                pianoRoll.repaintNote (n);

        litNotes = lit;
        return;
    }

    // These members are set before fullRefresh() runs, because it reads the bank, lights and
    // explore state from them, and the hover report looks up its key by shownPage.
    shownPage = page;
    shownBank = bank;
    shownChopCount = chopCount;
    shownChopPointsRevision = chopPointsRevision;
    savedChopRevisionSum = revisionSum;
    litNotes = lit;
    exploreMode = exploreHere;
    exploreParameter = parameter;
    fullRefresh (layoutChanged, page, counts);
}

void ChopKeyboardSection::fullRefresh (bool layoutChanged, int page, const ChopKeyMap::SavedChopCounts& counts)
{
    const auto track = SessionModel::trackShownOnPage (page);

    if (page != 0)
    {
        // Just the shown track's count is renewed here. The other entries may be old until the
        // performance page copies them all, so a track page must not read them.
        savedChopCounts[(size_t) track] = counts[(size_t) track];
        const auto chops = ChopKeyMap::chopCount (getActiveChopPositions (session, track));
        // Chops beyond the last key of the bank get no key on a track page.
        numKeys = std::min (ChopKeyMap::keysPerBank, counts[(size_t) track] + chops);
    }
    else
    {
        savedChopCounts = counts;
        auto total = 0;

        for (auto count : counts)
            total += count;

        // What earlier banks hold is subtracted from the total. With K keys per bank and K + 5
        // saved chops, bank 0 has K keys, bank 1 has 5, and bank 2 would go negative and is held
        // at 0.
        numKeys = juce::jlimit (0, ChopKeyMap::keysPerBank, total - ChopKeyMap::keysPerBank * shownBank);
    }

    if (layoutChanged)
    {
        // The same key may play something else now: the requested key goes, the pointer's is told again.
        if (hoveredNote < 0 && requestedNote >= 0)
        {
            pianoRoll.hoveredNote = -1;
            pianoRoll.repaintNote (requestedNote);
        }

        // This follows the new counts and numKeys, since the report looks the key up through them.
        requestedNote = -1;
        reportHoveredKey (hoveredNote);
    }

    pianoRoll.litNotes = litNotes;

    // All labels are cleared first: explore mode writes none, and a shorter row of keys would
    // otherwise leave old numbers behind.
    for (auto& label : pianoRoll.noteLabels)
        label = {};

    if (exploreMode)
    {
        const auto low = exploreLowNote (exploreParameter), high = exploreHighNote (exploreParameter);

        for (int n = 0; n < numNotes; ++n)
            pianoRoll.playableNotes[(size_t) n] = n >= low && n <= high;

        pianoRoll.rangeLow = low;
        pianoRoll.rangeHigh = high;
        pianoRoll.exploreMode = true;
        pianoRoll.repaint();
        return;
    }

    for (int n = 0; n < numNotes; ++n)
        pianoRoll.playableNotes[(size_t) n] = n >= firstNote && n < firstNote + numKeys;

    pianoRoll.rangeLow = firstNote;
    // Without any keys this is firstNote - 1, one below rangeLow, which makes the range empty.
    pianoRoll.rangeHigh = firstNote + numKeys - 1;
    pianoRoll.exploreMode = false;

    if (page != 0)
    {
        // Numbers go on the saved chops alone; the plain chops after them stay blank.
        const auto labelled = std::min (numKeys, counts[(size_t) track]);

        for (int k = 0; k < labelled; ++k)
            pianoRoll.noteLabels[(size_t) (firstNote + k)] = juce::String (k + 1);
    }
    else
    {
        // Numbering runs on across banks, so the first key of bank 1 reads keysPerBank + 1.
        for (int k = 0; k < numKeys; ++k)
            pianoRoll.noteLabels[(size_t) (firstNote + k)] = juce::String (ChopKeyMap::keysPerBank * shownBank + k + 1);
    }

    pianoRoll.labelsMarkSavedChops = page != 0;
    pianoRoll.repaint();
}
