/*
 * Turns polled computer keys into chop triggers and releases for the engine. keyStateChanged()
 * compares each key with its stored state; for a new press findTarget() picks a chop from the
 * page, the octave and Shift, then play() posts the request and remembers the target. release()
 * works from that memory, so changing page or octave while a key is held does not alter which
 * index is let go. The held notes are rebuilt from the same key states, and releaseAll() clears
 * them all at once.
 */
#include "ComputerKeyboard.h"

#include "commands/ChopKeyMap.h"

#include "commands/ChopPointQueries.h"

// Digits carry their place in the row; letters carry semitones laid out like a piano, from a = 0
// through w = 1 and s = 2 to ; = 16. The second character is what the key types with Shift where
// that is not simply the capital.
const std::array<ComputerKeyboard::Key, ComputerKeyboard::numKeys> ComputerKeyboard::keys { {
    { '1', '!', true, 0 }, { '2', '@', true, 1 }, { '3', '#', true, 2 }, { '4', '$', true, 3 }, { '5', '%', true, 4 },
    { '6', '^', true, 5 }, { '7', '&', true, 6 }, { '8', '*', true, 7 }, { '9', '(', true, 8 }, { '0', ')', true, 9 },
    { 'a', 0, false, 0 }, { 's', 0, false, 2 }, { 'd', 0, false, 4 }, { 'f', 0, false, 5 }, { 'g', 0, false, 7 },
    { 'h', 0, false, 9 }, { 'j', 0, false, 11 }, { 'k', 0, false, 12 }, { 'l', 0, false, 14 }, { ';', ':', false, 16 },
    { 'w', 0, false, 1 }, { 'e', 0, false, 3 }, { 't', 0, false, 6 }, { 'y', 0, false, 8 }, { 'u', 0, false, 10 },
    { 'o', 0, false, 13 }, { 'p', 0, false, 15 },
} };

namespace
{
    bool commandOrControl (const juce::ModifierKeys& mods)
    {
        return mods.isCommandDown() || mods.isCtrlDown();
    }

    EngineRequest request (EngineRequest::Kind kind, int track, int index)
    {
        EngineRequest r;
        r.kind = kind;
        r.track = track;
        r.index = index;
        return r;
    }
}

ComputerKeyboard::ComputerKeyboard (const ViewContext& context)
    : session (context.session), status (context.status), requests (context.requests), hint (context.hint()),
      savedChopEdits (context.commands.savedChopEdits)
{
}

bool ComputerKeyboard::hostIsFlStudio()
{
    static const bool isFl = juce::PluginHostType().isFruityLoops();
    return isFl;
}

// Shift can change which character a key reports, so the capital and the shifted symbol count as
// the same key; otherwise pressing Shift mid-hold could look like a release.
bool ComputerKeyboard::isDown (const Key& key) const
{
    const auto upper = juce::CharacterFunctions::toUpperCase (key.character);
    return isCharacterDown (key.character) || (upper != key.character && isCharacterDown (upper))
        || (key.alternative != 0 && isCharacterDown (key.alternative));
}

int ComputerKeyboard::savedChopCount (int track) const
{
    return session.getTrack (track).savedChops.get().count;
}

int ComputerKeyboard::chopCountOfTrack (int track) const
{
    return ChopKeyMap::chopCount (getActiveChopPositions (session, track));
}

ComputerKeyboard::Target ComputerKeyboard::locateOnPerformancePage (int index) const
{
    ChopKeyMap::SavedChopCounts counts {};

    for (int t = 0; t < numTracks; ++t)
        counts[(size_t) t] = savedChopCount (t);

    const auto target = ChopKeyMap::onPerformancePage (counts, status.performanceKeyBank.load(), index);

    if (! target.playsSomething())
        return {};

    return { Target::savedChop, target.track, target.savedChop };
}

// Shift raises a digit by ten and each octave moves a letter by twelve: Shift with 3 gives 2 + 10
// = 12, and d in octave 1 gives 4 + 12 = 16. In octave -1 the letters with an index below 12 fall
// under zero and have no target.
ComputerKeyboard::Target ComputerKeyboard::findTarget (const Key& key, const juce::ModifierKeys& mods, int page) const
{
    const auto track = SessionModel::trackShownOnPage (page);
    const auto index = key.digit ? key.index + (mods.isShiftDown() ? 10 : 0) : key.index + 12 * octave;

    if (index < 0)
        return {};

    if (page <= 0)
        return locateOnPerformancePage (index);

    const auto target = ChopKeyMap::onTrackPage (track, savedChopCount (track), index);

    if (target.savedChop >= 0)
        return { Target::savedChop, track, target.savedChop };

    // Past the saved chops only letters go on to the chops of the active positions; a digit plays
    // a saved chop or nothing.
    if (key.digit)
        return {};

    if (target.chop < chopCountOfTrack (track) && index < maxKeys)
        return { Target::chop, track, target.chop };

    return {};
}

void ComputerKeyboard::play (KeyState& state, const Target& target)
{
    state.playing = target.kind != Target::none;
    state.savedChop = target.kind == Target::savedChop;
    state.track = target.track;
    state.chop = target.index;

    if (target.kind == Target::chop)
    {
        requests.post (request (EngineRequest::Kind::triggerChop, target.track, target.index));
        return;
    }

    if (target.kind != Target::savedChop)
        return;

    // On the performance page a plug-in that follows the host's transport plays from MIDI only.
    if (! savedChopEdits.hostHoldsPlayback())
        requests.post (request (EngineRequest::Kind::triggerSavedChop, target.track, target.index));
}

void ComputerKeyboard::release (KeyState& state)
{
    if (state.playing)
    {
        if (state.savedChop)
            requests.post (request (EngineRequest::Kind::releaseSavedChop, state.track, state.chop));
        else
            requests.post (request (EngineRequest::Kind::releaseChop, 0, state.chop));
    }

    state.playing = false;
}

bool ComputerKeyboard::followOctaveKeys (const juce::ModifierKeys& mods)
{
    const auto z = isCharacterDown ('z') || isCharacterDown ('Z');
    const auto x = isCharacterDown ('x') || isCharacterDown ('X');
    const auto changed = z != zDown || x != xDown;

    if (! commandOrControl (mods))
    {
        if (z && ! zDown)
            shiftOctave (-1);

        if (x && ! xDown)
            shiftOctave (1);
    }

    // Stored even while Command or Ctrl is down, so letting go of the modifier with Z still held
    // does not shift the octave late.
    zDown = z;
    xDown = x;
    return changed;
}

bool ComputerKeyboard::keyStateChanged (bool standalone)
{
    const auto mods = heldModifiers();
    const auto page = session.activePage.load();
    // The octave moves before the keys are read, so a letter pressed in the same call already uses
    // the new one.
    bool changed = standalone && followOctaveKeys (mods);

    for (size_t k = 0; k < keys.size(); ++k)
    {
        const auto& key = keys[k];
        auto& state = states[k];

        if ((key.digit && flStudio) || (! key.digit && ! standalone))
            continue;

        const auto down = isDown (key);

        // Only a transition goes on, so repeated calls with a key held trigger its chop once.
        if (down == state.down)
            continue;

        changed = true;
        state.down = down;

        if (! down)
        {
            state.shownNote = -1;
            release (state);
            continue;
        }

        // Fixed at the press: d in octave 1 shows 60 + 12 + 4 = 76 until it is let go, even if the
        // octave moves meanwhile.
        state.shownNote = key.digit ? -1 : 60 + 12 * octave + key.index;

        // The key stays marked as down, so releasing the modifier does not start a chop; that
        // takes a fresh press.
        if (commandOrControl (mods))
        {
            state.playing = false;
            continue;
        }

        const auto target = findTarget (key, mods, page);
        play (state, target);

        if (page >= 1 && target.kind == Target::savedChop && onSavedChopPlayed != nullptr)
            onSavedChopPlayed (target.track, target.index);
    }

    // rebuildHeldNotes() stands first because || would skip it once changed is true.
    return rebuildHeldNotes() || changed;
}

// Collects the notes from all keys because two can share one: k held from octave 0 and a pressed
// in octave 1 both show 72, which stays set until both are up.
bool ComputerKeyboard::rebuildHeldNotes()
{
    std::array<bool, numNotes> notes {};

    for (const auto& state : states)
        if (state.down && juce::isPositiveAndBelow (state.shownNote, numNotes))
            notes[(size_t) state.shownNote] = true;

    if (notes == heldNotes)
        return false;

    heldNotes = notes;
    return true;
}

void ComputerKeyboard::releaseAll()
{
    zDown = xDown = false;
    heldNotes = {};

    for (auto& state : states)
    {
        state.shownNote = -1;
        release (state);
        state.down = false;
    }
}

void ComputerKeyboard::shiftOctave (int delta)
{
    const auto wanted = octave + delta;
    octave = juce::jlimit (minOctave, maxOctave, wanted);
    const auto name = "Keyboard octave C" + juce::String (octave + 3);
    const auto page = session.activePage.load();

    int total = 0;

    if (page > 0)
    {
        const auto track = SessionModel::trackShownOnPage (page);
        total = savedChopCount (track) + chopCountOfTrack (track);
    }
    else
    {
        for (int t = 0; t < numTracks; ++t)
            total += savedChopCount (t);

        // Keys count from the start of the current bank, so the chops of earlier banks come off; a
        // bank past the last chop leaves zero or less, which the test below catches.
        total -= maxKeys * status.performanceKeyBank.load();
    }

    total = std::min (total, maxKeys);

    if (total < 1 || wanted < -1 || 12 * octave >= total)
    {
        hint.setStatus (name + ". No chops in this octave (Z and X shift)");
        return;
    }

    // With 20 chops, octave 1 gives 13 to 20; octave -1 starts at 1 and ends at 5, since -12 + 17
    // = 5.
    const auto first = std::max (1, 12 * octave + 1);
    const auto last = std::min (total, 12 * octave + 17);
    hint.setStatus (name + ". Keys A to ; play chops " + juce::String (first) + " to " + juce::String (last) + " of " + juce::String (total)
         + " (Z and X shift)");
}

bool ComputerKeyboard::isChopPlayKey (const juce::KeyPress& key, bool standalone, bool hostIsFl)
{
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    const auto text = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    // The zero test keeps a table entry without an alternative from matching a key press that
    // types no character.
    const auto matches = [&] (juce::juce_wchar c) { return c != 0 && (code == c || text == c); };

    for (const auto& k : keys)
    {
        if (! standalone && ! k.digit)
            continue;

        if (matches (k.character) || matches (k.alternative))
            return standalone || ! hostIsFl;
    }

    if (! standalone)
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        return true;

    // Together with the table's letters these make up the whole alphabet, so standalone claims
    // every letter from a to z.
    for (auto c : juce::String ("zxqricvbnm"))
        if (matches (c))
            return true;

    return false;
}
