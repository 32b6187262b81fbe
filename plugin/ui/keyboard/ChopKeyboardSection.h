#pragma once

#include "ui/keyboard/PianoRoll.h"

#include "ui/context/ViewContext.h"

#include "commands/ChopKeyMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The on-screen chop keyboard along the bottom of the main screen: a piano of all 128 notes whose
// keys from middle C play chops (on a track page the track's saved chops, then its chops; on the
// performance page a bank of 64 saved chops over all tracks). A press triggers what its key plays
// and, where the track holds its chops while a key is down, the release follows the button. The
// pointer's key shows what it plays in the hint line and tells the screen which chop to highlight.
// While a chop is explored on its own page the keys set the explored value instead.
//
// Sixty times a second (on the editor's tick, while it shows) it follows the model: the keys that play, their labels, and which keys are
// lit by sounding voices, the last trigger, held MIDI and computer keys, or the explored value. It
// repaints the whole keyboard only when the layout of the keys changed, otherwise only the keys
// whose light changed.
//
// Threads: the message thread. Triggers and releases go to the engine as requests.
class ChopKeyboardSection : public juce::Component
{
public:
    static constexpr int refreshHz = 60;
    static constexpr int numNotes = PianoRoll::numNotes;

    explicit ChopKeyboardSection (const ViewContext& context);
    ~ChopKeyboardSection() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    // Follows the model and the engine's status: the tick calls it.
    void refresh();

    // Shows the key that plays a track's saved chop as hovered (none for negatives); the mouse's
    // own key wins while the pointer is on the keyboard.
    void setHoveredChop (int track, int savedChop);

    // Shows a key as under the pointer while the pointer is elsewhere (over the chop it plays on the
    // waveform); -1, or a note past the keys, shows none. The saved-chop request shows again after.
    void setPointerKey (int note);

    // The note of the key that plays chop `chop` of a track on its page: -1 when the keyboard is
    // disabled, shows another page or the performance page, or has no key for it.
    int noteOfChop (int track, int chop) const noexcept;

    // Told when the target of the key under the pointer changes: (track, saved chop, -1),
    // (track, -1, chop) or (-1, -1, -1).
    std::function<void (int track, int savedChop, int chop)> onHoveredKeyChanged;

    // The explored parameter's keys (0 speed, 1 pitch, 2 tempo): lowest and highest note, and a
    // note's value. Another parameter has no keys.
    static int exploreLowNote (int parameter) noexcept;
    static int exploreHighNote (int parameter) noexcept;
    static float exploreValueOfNote (int parameter, int note) noexcept;

    // What key k (note 60 + k) plays, as of the last full refresh.
    ChopKeyTarget targetOfKey (int key) const noexcept;

    PianoRoll& getPianoRoll() noexcept { return pianoRoll; }
    int getNumKeys() const noexcept    { return numKeys; }
    bool isBlockedCursorShown() const noexcept { return blockedCursorShown == 1; }

private:
    bool isPageBlocked() const;
    bool holdsUntilRelease (int track) const noexcept;
    void post (EngineRequest::Kind kind, int track, int index);
    void hold (int track, int savedChop, int chop);
    void pressExploreKey (int note);
    void applyHover (int note);
    void showPointerKey (int note);
    int shownHoverNote() const noexcept { return hoveredNote >= 0 ? hoveredNote : requestedNote; }
    void showHoverNote (int oldNote, int newNote);
    void reportHoveredKey (int note);
    juce::String hoverHint (int note) const;

    void refreshCursor();
    int lastTriggeredKey (int page, int bank, int track, const ChopKeyMap::SavedChopCounts& counts) const noexcept;
    void collectLitNotes (std::array<bool, numNotes>& lit, int page, int bank, int track, const ChopKeyMap::SavedChopCounts& counts,
                          bool exploreHere) const;
    void fullRefresh (bool layoutChanged, int page, const ChopKeyMap::SavedChopCounts& counts);

    ViewContext context;
    SessionModel& session;
    SessionStatus& status;
    EngineRequests& requests;
    HintText& hint;

    PianoRoll pianoRoll;
    int numKeys = -1;
    int shownChopCount = -1, shownChopPointsRevision = -1;
    int shownPage = -1;
    int shownBank = 0;
    ChopKeyMap::SavedChopCounts savedChopCounts {};
    int savedChopRevisionSum = -1;
    std::array<bool, numNotes> litNotes {};
    bool exploreMode = false;
    int exploreParameter = -1;
    int blockedCursorShown = -1;
    juce::MouseCursor blockedCursor;
    bool keyHeld = false;
    int heldTrack = -1, heldSavedChop = -1, heldChop = -1;
    int hoveredNote = -1;
    int requestedNote = -1;
    ChopKeyTarget reported;
    ViewTick::Subscription ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopKeyboardSection)
};
