/*
 * Checks how computer keys play chops: which characters and modifiers count, what each key
 * triggers and releases, and how the octave moves. The keyboard polls its keys, so a test changes
 * the set of held characters and the modifiers, calls keyStateChanged and reads the requests that
 * come out. A press is noticed once, on the way down, and its release when a later call finds the
 * key up. The flag passed to that call tells the standalone application, where letters play too,
 * from a plugin in a host.
 */
#include "support/ViewContextRig.h"
#include "ChopKeyTestModel.h"

#include "ui/screen/ComputerKeyboard.h"
#include "platform/linux/DesktopKeys.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct Played
{
    EngineRequest::Kind kind;
    int track, index;
    bool operator== (const Played& o) const { return kind == o.kind && track == o.track && index == o.index; }
};

using Kind = EngineRequest::Kind;

class KeyboardTest : public ::testing::Test
{
protected:
    // Held keys and modifiers are read from the fixture instead of the real keyboard, and the FL
    // Studio flag is fixed, so no result depends on the machine running the test.
    KeyboardTest()
    {
        keyboard.flStudio = false;
        keyboard.isCharacterDown = [this] (juce::juce_wchar c) { return held.count (c) > 0; };
        keyboard.heldModifiers = [this] { return mods; };
    }

    void setSavedChops (int track, int count) { ChopKeyTestModel::setSavedChops (session, track, count); }
    void setMarkers (int track, std::initializer_list<double> positions) { ChopKeyTestModel::setMarkers (session, track, positions); }

    // Presses the key (its character), lets the keyboard look, returns what it asked the engine.
    std::vector<Played> tap (juce::juce_wchar c, juce::ModifierKeys modifiers = {})
    {
        mods = modifiers;
        held.insert (c);
        keyboard.keyStateChanged (standalone);
        auto result = drain();
        // The key goes up again and the requests this causes are thrown away, so the next tap
        // starts with no key held and an empty queue.
        held.erase (c);
        keyboard.keyStateChanged (standalone);
        drain();
        return result;
    }

    std::vector<Played> drain()
    {
        std::vector<Played> out;
        requests.serve ([&] (const EngineRequest& r) { out.push_back ({ r.kind, r.track, r.index }); });
        return out;
    }

    ViewContextRig rig;
    SessionModel& session = *rig.session;
    SessionStatus& status = *rig.status;
    EngineRequests& requests = *rig.requests;
    HintText& hint = rig.hint;
    ComputerKeyboard keyboard { rig.context };
    std::set<juce::juce_wchar> held;
    juce::ModifierKeys mods;
    bool standalone = false;
};

TEST_F (KeyboardTest, DigitsPlayTheShownTracksSavedChopsInAHost)
{
    session.activePage = 2;
    setSavedChops (1, 5);

    // Page 2 shows track 1, whose five saved chops have indexes 0 to 4. Shift adds 10 to a digit's
    // index, so Shift+3 asks for 2 + 10 = 12. '#' without Shift in the modifiers still plays as a
    // plain 3.
    struct Row { juce::juce_wchar key; juce::ModifierKeys mods; std::vector<Played> expected; const char* name; };
    const Row rows[] = {
        { '3', {}, { { Kind::triggerSavedChop, 1, 2 } }, "key 3 plays saved chop 2" },
        { '3', juce::ModifierKeys::shiftModifier, {}, "Shift+3 is index 12: no target" },
        { '#', {}, { { Kind::triggerSavedChop, 1, 2 } }, "the shifted character is the same key" },
        { '6', {}, {}, "key 6 is index 5: no target" },
        { 'a', {}, {}, "letters do not play in a host" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (tap (row.key, row.mods), row.expected) << row.name;
}

TEST_F (KeyboardTest, ReleasesWhatTheKeyPlayedOnItsUpEdge)
{
    session.activePage = 1;
    setSavedChops (0, 2);

    held.insert ('2');
    // The return value says whether any key changed, so it is true on the way down and on the way
    // up, and false for a repeated look at the same keys.
    EXPECT_TRUE (keyboard.keyStateChanged (false));
    EXPECT_EQ (drain(), (std::vector<Played> { { Kind::triggerSavedChop, 0, 1 } }));
    EXPECT_FALSE (keyboard.keyStateChanged (false)) << "a key still held changes nothing";

    held.clear();
    EXPECT_TRUE (keyboard.keyStateChanged (false));
    EXPECT_EQ (drain(), (std::vector<Played> { { Kind::releaseSavedChop, 0, 1 } }));
}

TEST_F (KeyboardTest, ThePerformancePageCountsSavedChopsAcrossTracks)
{
    session.activePage = 0;
    setSavedChops (0, 3);
    setSavedChops (2, 4);

    // Track 0 holds indexes 0 to 2, track 1 none and track 2 indexes 3 to 6. Key 5 is index 4,
    // which is saved chop 1 of track 2.
    EXPECT_EQ (tap ('5'), (std::vector<Played> { { Kind::triggerSavedChop, 2, 1 } }));
    EXPECT_EQ (tap ('1'), (std::vector<Played> { { Kind::triggerSavedChop, 0, 0 } }));
    EXPECT_EQ (tap ('8'), std::vector<Played> {}) << "index 7 is past the seven saved chops";

    status.performanceKeyBank = 1;
    EXPECT_EQ (tap ('1'), std::vector<Played> {}) << "bank 1 starts at saved chop 64";

    status.performanceKeyBank = 0;
    session.performancePlayWithDaw.isEnabled = true;
    EXPECT_EQ (tap ('1'), std::vector<Played> {}) << "following the host, the keys leave playing to MIDI";
}

TEST_F (KeyboardTest, InFlStudioTheDigitsNeitherPlayNorAreKept)
{
    session.activePage = 1;
    setSavedChops (0, 5);
    keyboard.flStudio = true;

    EXPECT_EQ (tap ('1'), std::vector<Played> {});
    // The arguments after the key are the standalone flag and the FL Studio flag. The same digit
    // is kept in another host.
    EXPECT_FALSE (ComputerKeyboard::isChopPlayKey (juce::KeyPress ('1', {}, '1'), false, true));
    EXPECT_TRUE (ComputerKeyboard::isChopPlayKey (juce::KeyPress ('1', {}, '1'), false, false));
}

TEST_F (KeyboardTest, StandaloneLettersPlaySavedChopsThenChops)
{
    standalone = true;
    session.activePage = 1;
    setSavedChops (0, 2);
    setMarkers (0, { 10.0, 60.0 });
    ASSERT_EQ (keyboard.chopCountOfTrack (0), 3);

    // The letters run like piano keys, with the upper row as the black ones: a, w, s, e, d are
    // indexes 0 to 4. Two saved chops come first, then the three chops, and f is index 5, one past
    // the last.
    struct Row { juce::juce_wchar key; std::vector<Played> expected; };
    const Row rows[] = {
        { 'a', { { Kind::triggerSavedChop, 0, 0 } } },
        { 'w', { { Kind::triggerSavedChop, 0, 1 } } },
        { 's', { { Kind::triggerChop, 0, 0 } } },
        { 'e', { { Kind::triggerChop, 0, 1 } } },
        { 'd', { { Kind::triggerChop, 0, 2 } } },
        { 'f', {} },
    };

    for (const auto& row : rows)
        EXPECT_EQ (tap (row.key), row.expected) << (char) row.key;
}

TEST_F (KeyboardTest, ZAndXShiftTheOctaveWithinItsRange)
{
    standalone = true;
    session.activePage = 1;
    setSavedChops (0, 2);
    setMarkers (0, { 10.0, 60.0 });

    // An octave is 12 keys, so 'x' moves the first letter to index 12, past the five there are.
    tap ('x');
    EXPECT_EQ (keyboard.getOctave(), 1);
    EXPECT_EQ (hint.get(), "Keyboard octave C4. No chops in this octave (Z and X shift)");

    tap ('z');
    EXPECT_EQ (hint.get(), "Keyboard octave C3. Keys A to ; play chops 1 to 5 of 5 (Z and X shift)");

    for (int i = 0; i < 5; ++i)
        tap ('z');

    // Five octaves below note 60 is MIDI note 0, the lowest there is, so the shift stops there.
    EXPECT_EQ (keyboard.getOctave(), -5);
    EXPECT_EQ (hint.get(), "Keyboard octave C-2. No chops in this octave (Z and X shift)");

    tap ('Z');
    EXPECT_EQ (keyboard.getOctave(), -5) << "upper case counts, and the octave stops at -5";
}

TEST_F (KeyboardTest, CommandShowsTheNoteButPlaysNothing)
{
    standalone = true;
    session.activePage = 1;
    setSavedChops (0, 2);

    // With the primary modifier held, the key still counts as a held note, 60 for 'a', but
    // triggers nothing, so letting go must not post a release either.
    mods = juce::ModifierKeys (DesktopKeys::primaryModifier);
    held.insert ('a');
    keyboard.keyStateChanged (true);

    EXPECT_EQ (drain(), std::vector<Played> {});
    EXPECT_TRUE (keyboard.getHeldNotes()[60]);

    keyboard.releaseAll();
    EXPECT_FALSE (keyboard.getHeldNotes()[60]);
    EXPECT_EQ (drain(), std::vector<Played> {}) << "a key that played nothing releases nothing";
}

TEST_F (KeyboardTest, ReleaseAllLetsGoOfEveryPlayingKey)
{
    standalone = true;
    session.activePage = 1;
    setSavedChops (0, 2);
    setMarkers (0, { 10.0, 60.0 });

    // In the standalone application digits play as well, so 'a' and '1' both play saved chop 0
    // while 's' plays chop 0. Three keys must give three releases, two of them for the same saved
    // chop.
    held = { 'a', '1', 's' };
    keyboard.keyStateChanged (true);
    drain();

    keyboard.releaseAll();
    const auto released = drain();
    EXPECT_EQ (released.size(), 3u);
    // The releases are searched for instead of compared as a list, so their order doesn't matter
    // here.
    EXPECT_NE (std::find (released.begin(), released.end(), Played { Kind::releaseChop, 0, 0 }), released.end());
    EXPECT_NE (std::find (released.begin(), released.end(), Played { Kind::releaseSavedChop, 0, 0 }), released.end());
}

TEST (ChopPlayKeys, StandaloneKeepsTheLetterRowsAndAHostOnlyTheDigits)
{
    // The expected value says whether the keyboard keeps the key for itself, which isn't the same
    // as playing: q and escape are kept though no chop belongs to them.
    struct Row { juce::KeyPress key; bool standalone, expected; const char* name; };
    const Row rows[] = {
        { juce::KeyPress ('a', {}, 'a'), true, true, "a letter in the standalone application" },
        { juce::KeyPress ('a', {}, 'a'), false, false, "a letter in a host" },
        { juce::KeyPress ('q', {}, 'q'), true, true, "q is kept though it plays nothing" },
        { juce::KeyPress (juce::KeyPress::escapeKey), true, true, "escape" },
        { juce::KeyPress ('!', juce::ModifierKeys::shiftModifier, '!'), false, true, "a shifted digit in a host" },
        { juce::KeyPress (':', juce::ModifierKeys::shiftModifier, ':'), true, true, "the colon" },
        { juce::KeyPress ('g', {}, 'g'), false, false, "g in a host" },
        { juce::KeyPress ('-', {}, '-'), true, false, "minus" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ComputerKeyboard::isChopPlayKey (row.key, row.standalone, false), row.expected) << row.name;
}
}
