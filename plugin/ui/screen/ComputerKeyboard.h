#pragma once

#include "ui/context/ViewContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The computer keyboard as an instrument: the digit row plays saved chops everywhere; in the
// standalone application the letter rows play chops too, laid out like a piano octave, and Z and X
// shift that octave. Each key plays from its down edge to its up edge; every note-on and note-off
// is a request to the engine. The screen asks it on every key-state change and when it must let go
// of everything (focus lost, a modal card opened).
//
// Threads: the message thread.
class ComputerKeyboard
{
public:
    static constexpr int numKeys = 27;
    static constexpr int numNotes = 128;
    static constexpr int maxKeys = 64;
    static constexpr int minOctave = -5;
    static constexpr int maxOctave = 4;

    struct Key
    {
        juce::juce_wchar character;
        juce::juce_wchar alternative;   // the digit's shifted character, ':' for ';', else 0
        bool digit;
        int index;
    };

    static const std::array<Key, numKeys> keys;

    explicit ComputerKeyboard (const ViewContext& context);

    // Follows the keys held now; plays and releases on their edges. True when anything changed.
    bool keyStateChanged (bool standalone);

    // Lets go of every key: playing ones are released, held notes and Z/X cleared.
    void releaseAll();

    // Moves the octave of the letter keys and says what it now plays.
    void shiftOctave (int delta);

    // Whether a key that plays chops is kept from the host.
    static bool isChopPlayKey (const juce::KeyPress& key, bool standalone, bool hostIsFlStudio);
    static bool hostIsFlStudio();

    // The chops of the shown track: one per active marker, one more before the first marker.
    int chopCountOfTrack (int track) const;

    const std::array<bool, numNotes>& getHeldNotes() const noexcept { return heldNotes; }
    int getOctave() const noexcept { return octave; }

    // Whether a character's key is down now, and the modifiers held now; tests replace them.
    std::function<bool (juce::juce_wchar)> isCharacterDown = [] (juce::juce_wchar c) { return juce::KeyPress::isKeyCurrentlyDown ((int) c); };
    std::function<juce::ModifierKeys()> heldModifiers = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };
    bool flStudio = hostIsFlStudio();

    // A key played a saved chop on a track page: the screen holds it in the pool strip, which
    // opens it in the chop edit panel.
    std::function<void (int track, int savedChop)> onSavedChopPlayed;

private:
    struct KeyState
    {
        bool down = false, playing = false, savedChop = false;
        int track = 0, chop = 0, shownNote = -1;
    };

    struct Target
    {
        enum Kind { none, chop, savedChop } kind = none;
        int track = 0, index = 0;
    };

    bool isDown (const Key& key) const;
    bool followOctaveKeys (const juce::ModifierKeys& mods);
    Target findTarget (const Key& key, const juce::ModifierKeys& mods, int page) const;
    Target locateOnPerformancePage (int index) const;
    int savedChopCount (int track) const;
    void play (KeyState& state, const Target& target);
    void release (KeyState& state);
    bool rebuildHeldNotes();

    SessionModel& session;
    SessionStatus& status;
    EngineRequests& requests;
    HintText& hint;
    const SavedChopEdits& savedChopEdits;
    std::array<KeyState, numKeys> states {};
    std::array<bool, numNotes> heldNotes {};
    int octave = 0;
    bool zDown = false, xDown = false;

    JUCE_DECLARE_NON_COPYABLE (ComputerKeyboard)
};
