/*
 * Checks the on-screen chop keyboard against a rig with no real engine: tests write the session
 * model, the session status and a made-up engine frame, tick, then look at the keys, labels,
 * lights, hints and repaints. Clicks go the other way and are read back as the requests they leave
 * in the queue. A change to the model or the frame shows only after the next tick, and a frame has
 * to be published before that tick. Key 0 is MIDI note 60, and page 0 is the performance page
 * while page n shows track n - 1.
 */
#include "ChopKeyTestModel.h"

#include "support/JucePrinters.h"
#include "support/ViewContextRig.h"
#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/context/ChopHighlight.h"
#include "ui/keyboard/ChopKeyboardSection.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Kind = EngineRequest::Kind;

// An engine request cut down to the fields the tests compare. The equality operator lets whole
// lists of requests be checked at once, order included.
struct Sent
{
    Kind kind;
    int track, index;
    bool operator== (const Sent& o) const { return kind == o.kind && track == o.track && index == o.index; }
};

// A voice playing a saved chop: the saved flag makes the saved index the one that counts, and the
// chop index keeps its default.
EngineStatusFrame::Voice savedVoice (int track, int index)
{
    EngineStatusFrame::Voice v;
    v.track = (std::int8_t) track;
    v.isSaved = true;
    v.savedIndex = (std::int16_t) index;
    return v;
}

EngineStatusFrame::Voice chopVoice (int track, int index)
{
    EngineStatusFrame::Voice v;
    v.track = (std::int8_t) track;
    v.chopIndex = (std::int16_t) index;
    return v;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print readable requests when a
// comparison fails.
void PrintTo (const Sent& s, std::ostream* os) { *os << "{kind " << (int) s.kind << ", track " << s.track << ", index " << s.index << '}'; }

class ChopKeyboardTest : public ::testing::Test
{
protected:
    ChopKeyboardTest()
    {
        keys.setSize (1484, 96);
        keys.setVisible (true);
        // Keeps every report in order, as track, saved chop and chop, so a test can check the
        // latest one or that none arrived.
        keys.onHoveredKeyChanged = [this] (int t, int s, int c) { reports.push_back ({ t, s, c }); };
        session.activePage = 1;
    }

    void setSavedChops (int track, int count, double start = 10.0, double end = 20.0)
    {
        ChopKeyTestModel::setSavedChops (session, track, count, start, end);
    }

    void setMarkers (int track, std::initializer_list<double> positions) { ChopKeyTestModel::setMarkers (session, track, positions); }

    // The engine's next block: these voices sounding, the rest of its frame as the test left it.
    void setVoices (const std::vector<EngineStatusFrame::Voice>& voices)
    {
        // Emptying the whole array first silences the voices of an earlier call that the new list
        // doesn't overwrite. The list must fit into the frame's array.
        rig.engineFrame.voices = {};
        std::copy (voices.begin(), voices.end(), rig.engineFrame.voices.begin());
        rig.publish();
    }

    // Where the pointer finds a key: low on a white key, high on a black one.
    juce::Point<float> pointOf (int note)
    {
        const auto bounds = PianoRoll::getKeyBounds (note, keys.getPianoRoll().getKeyArea());
        return { bounds.getCentreX(), PianoRoll::isBlackKey (note) ? bounds.getY() + 10.0f : bounds.getBottom() - 5.0f };
    }

    void press (int note)   { keys.mouseDown (ViewEvents::mouse (keys, pointOf (note))); }
    void hover (int note)   { keys.mouseMove (ViewEvents::mouse (keys, pointOf (note), ViewEvents::noButtons)); }

    // Releases the button away from the keyboard, as after dragging off it.
    void releaseOff (int pressedNote)
    {
        keys.mouseUp (ViewEvents::mouse (keys, { 700.0f, -40.0f }, pointOf (pressedNote)));
    }

    // Hands out the waiting requests in the order they were posted and empties the queue, so each
    // call returns only what came after the one before.
    std::vector<Sent> drain()
    {
        std::vector<Sent> out;
        requests.serve ([&] (const EngineRequest& r) { out.push_back ({ r.kind, r.track, r.index }); });
        return out;
    }

    // The notes come out in ascending order, so expected lists have to be sorted too.
    std::vector<int> litNotes()
    {
        std::vector<int> notes;

        for (int n = 0; n < PianoRoll::numNotes; ++n)
            if (keys.getPianoRoll().litNotes[(size_t) n])
                notes.push_back (n);

        return notes;
    }

    // The rig is declared first because members are initialised in order of declaration: the
    // references and the keyboard below are built from it, and it is destroyed after them.
    ViewContextRig rig;
    SessionModel& session = *rig.session;
    SessionStatus& status = *rig.status;
    EngineRequests& requests = *rig.requests;
    HintText& hint = rig.hint;
    ChopKeyboardSection keys { rig.context };
    std::vector<ChopKeyTarget> reports;
};
}

TEST_F (ChopKeyboardTest, TrackPageKeysPlaySavedChopsThenChops)
{
    // 3 saved chops and 4 markers, the first at 10 percent: 5 chops, 8 keys.
    setSavedChops (0, 3);
    setMarkers (0, { 10.0, 30.0, 50.0, 70.0 });
    rig.tick.tick();
    ASSERT_EQ (keys.getNumKeys(), 8);

    // Saved chops 0 to 2 take notes 60 to 62 and chops 0 to 4 take 63 to 67, so 59 and 68 lie just
    // outside the keys. In a target, -1 stands for no saved chop or no chop.
    struct Row { int note; ChopKeyTarget target; std::optional<Sent> trigger; };
    const Row rows[] = {
        { 60, { 0, 0, -1 }, Sent { Kind::triggerSavedChop, 0, 0 } },
        { 62, { 0, 2, -1 }, Sent { Kind::triggerSavedChop, 0, 2 } },
        { 63, { 0, -1, 0 }, Sent { Kind::triggerChop, 0, 0 } },
        { 67, { 0, -1, 4 }, Sent { Kind::triggerChop, 0, 4 } },
        { 68, {}, std::nullopt },
        { 59, {}, std::nullopt },
    };

    for (const auto& row : rows)
    {
        hover (row.note);
        // The lookup takes a key index, not a note: note 67 is key 7, and note 59 asks for key -1,
        // which must give the empty target.
        EXPECT_EQ (keys.targetOfKey (row.note - 60), row.target) << row.note;
        ASSERT_FALSE (reports.empty());
        EXPECT_EQ (reports.back(), row.target) << row.note;

        press (row.note);
        keys.mouseUp (ViewEvents::mouse (keys, pointOf (row.note)));
        const auto sent = drain();

        if (row.trigger)
        {
            // Only the first request is compared, because whether a release follows depends on the
            // trigger mode, which this test leaves at its default.
            ASSERT_GE (sent.size(), 1u) << row.note;
            EXPECT_EQ (sent.front(), *row.trigger) << row.note;
        }
        else
        {
            EXPECT_TRUE (sent.empty()) << row.note;
        }
    }

    hover (60);
    EXPECT_EQ (hint.get(), "Play chop 1 of 8 (MIDI note 60)");
    hover (67);
    EXPECT_EQ (hint.get(), "Play chop 8 of 8 (MIDI note 67)");
    hover (68);
    EXPECT_EQ (hint.get(), "");
}

TEST_F (ChopKeyboardTest, KeysAndLabelsFollowTheTrackOrTheBank)
{
    // A bank holds 64 keys. 75 saved chops leave 75 - 64 = 11 for bank 1, labelled 65 to 75 on
    // notes 60 to 70; 150 leave 150 - 128 = 22 for bank 2, ending at note 81. With 80 saved chops,
    // bank 0 is cut off at 64 keys and ends at note 123.
    struct Row { int page, bank; std::array<int, 9> saved; int numKeys; juce::String firstLabel, lastLabel; int lastLabelledNote; const char* name; };
    const Row rows[] = {
        { 1, 0, { 2 }, 5, "1", "2", 61, "2 saved chops and 3 chops: the chops are unlabelled" },
        { 0, 1, { 20, 20, 20, 15 }, 11, "65", "75", 70, "bank 1 of 75 saved chops" },
        { 0, 2, { 20, 20, 20, 20, 20, 20, 20, 10 }, 22, "129", "150", 81, "bank 2 of 150 saved chops" },
        { 0, 0, { 20, 20, 20, 20 }, 64, "1", "64", 123, "64 keys at most" },
    };

    setMarkers (0, { 20.0, 60.0 });

    for (const auto& row : rows)
    {
        // Entries a row leaves out are zero, so this loop also empties the tracks that an earlier
        // row had filled.
        for (int t = 0; t < 9; ++t)
            setSavedChops (t, row.saved[(size_t) t]);

        session.activePage = row.page;
        status.performanceKeyBank = row.bank;
        rig.tick.tick();

        const auto& roll = keys.getPianoRoll();
        EXPECT_EQ (keys.getNumKeys(), row.numKeys) << row.name;
        EXPECT_EQ (roll.noteLabels[60], row.firstLabel) << row.name;
        EXPECT_EQ (roll.noteLabels[(size_t) row.lastLabelledNote], row.lastLabel) << row.name;
        EXPECT_EQ (roll.noteLabels[(size_t) row.lastLabelledNote + 1], "") << row.name;
        // The range includes its last note: 5 keys from note 60 end at 64, which is 59 + 5.
        EXPECT_EQ (roll.rangeHigh, 59 + row.numKeys) << row.name;
        EXPECT_EQ (roll.labelsMarkSavedChops, row.page != 0) << row.name;
    }
}

TEST_F (ChopKeyboardTest, PerformanceBankCountsSavedChopsAcrossTracks)
{
    setSavedChops (0, 20);
    setSavedChops (1, 20);
    setSavedChops (2, 20);
    setSavedChops (3, 15);
    session.activePage = 0;
    status.performanceKeyBank = 1;
    rig.tick.tick();
    ASSERT_EQ (keys.getNumKeys(), 11);

    // Bank 1 begins at saved chop 64 counted over all tracks. Tracks 0 to 2 hold 60 of them, so
    // note 60 is index 4 of track 3, and note 70 is its last, index 14.
    struct Row { int note; ChopKeyTarget target; };
    const Row rows[] = { { 60, { 3, 4, -1 } }, { 70, { 3, 14, -1 } }, { 71, {} } };

    for (const auto& row : rows)
    {
        hover (row.note);
        EXPECT_EQ (reports.back(), row.target) << row.note;
        press (row.note);
        keys.mouseUp (ViewEvents::mouse (keys, pointOf (row.note)));
        const auto sent = drain();

        if (row.target.playsSomething())
            EXPECT_EQ (sent, (std::vector<Sent> { { Kind::triggerSavedChop, 3, row.target.savedChop }, { Kind::releaseSavedChop, 3, row.target.savedChop } }))
                << "Force Midi Hold is on by default";
        else
            EXPECT_TRUE (sent.empty());
    }

    // Index 4 is the fifth saved chop, which the test model names "Chop 5", and track 3 is shown
    // as D.
    hover (60);
    EXPECT_EQ (hint.get(), "Play Chop 5 of Audio Track D (MIDI note 60)");
}

TEST_F (ChopKeyboardTest, MouseUpReleasesOnlyWhatTheTrackHolds)
{
    setSavedChops (0, 2);
    setMarkers (0, { 20.0, 60.0 });

    // The two saved chops take notes 60 and 61, and markers at 20 and 60 percent make three chops
    // on 62 to 64, so note 63 is chop 1. GATE and HYBRID send a release, SHOT sends none. Force
    // Midi Hold makes even a SHOT track release on the performance page.
    struct Row { int page; int mode; bool forceHold; int note; std::vector<Sent> expected; const char* name; };
    const Row rows[] = {
        { 1, Model::TrackTriggerMode::shot, false, 60, { { Kind::triggerSavedChop, 0, 0 } }, "SHOT: the chop plays on" },
        { 1, Model::TrackTriggerMode::gate, false, 60, { { Kind::triggerSavedChop, 0, 0 }, { Kind::releaseSavedChop, 0, 0 } }, "GATE" },
        { 1, Model::TrackTriggerMode::hybrid, false, 61, { { Kind::triggerSavedChop, 0, 1 }, { Kind::releaseSavedChop, 0, 1 } }, "HYBRID" },
        { 1, Model::TrackTriggerMode::gate, false, 63, { { Kind::triggerChop, 0, 1 }, { Kind::releaseChop, 0, 1 } }, "a chop key" },
        { 1, Model::TrackTriggerMode::shot, false, 63, { { Kind::triggerChop, 0, 1 } }, "a SHOT chop key" },
        { 0, Model::TrackTriggerMode::shot, true, 61, { { Kind::triggerSavedChop, 0, 1 }, { Kind::releaseSavedChop, 0, 1 } }, "Force Midi Hold" },
        { 0, Model::TrackTriggerMode::shot, false, 61, { { Kind::triggerSavedChop, 0, 1 } }, "performance page, SHOT" },
    };

    for (const auto& row : rows)
    {
        session.activePage = row.page;
        session.getTrack (0).triggerMode.mode = row.mode;
        session.performanceForceMidiHold.isEnabled = row.forceHold;
        rig.tick.tick();

        // The button goes up outside the keyboard, so the release has to come from the key that
        // was pressed, not from what lies under the pointer.
        press (row.note);
        releaseOff (row.note);
        EXPECT_EQ (drain(), row.expected) << row.name;
    }
}

TEST_F (ChopKeyboardTest, DraggingToAnotherKeyPlaysAndReleasesOnlyThePressedOne)
{
    // Eight saved chops make note 64 a playable key, so a drag that triggered it would add a
    // request for index 4. GATE makes the release visible.
    setSavedChops (0, 8);
    session.getTrack (0).triggerMode.mode = Model::TrackTriggerMode::gate;
    rig.tick.tick();

    press (60);
    keys.mouseDrag (ViewEvents::mouse (keys, pointOf (64), pointOf (60)));
    keys.mouseUp (ViewEvents::mouse (keys, pointOf (64), pointOf (60)));
    EXPECT_EQ (drain(), (std::vector<Sent> { { Kind::triggerSavedChop, 0, 0 }, { Kind::releaseSavedChop, 0, 0 } }));
}

TEST_F (ChopKeyboardTest, PlaybackSyncedToTheHostBlocksClicksOnThePerformancePage)
{
    setSavedChops (2, 3);
    session.activePage = 0;
    session.performancePlayWithDaw.isEnabled = true;
    session.performanceForceMidiHold.isEnabled = false;

    // The setting blocks clicks only inside a host: the same click plays as soon as the
    // application is standalone.
    struct Row { bool standalone; bool plays; bool blockedCursor; juce::String hint; };
    const Row rows[] = {
        { false, false, true, "Chop 2 of Audio Track C (MIDI note 61). Playback Synced To DAW is on, so only your DAW plays this page: "
                              "clicks and computer keys play nothing. Turn Playback Synced To DAW off to play samples freely." },
        { true, true, false, "Play Chop 2 of Audio Track C (MIDI note 61)" },
    };

    for (const auto& row : rows)
    {
        status.isStandalone = row.standalone;
        rig.commandHost.standalone = row.standalone;
        rig.tick.tick();
        EXPECT_EQ (keys.isBlockedCursorShown(), row.blockedCursor) << row.standalone;

        hover (61);
        EXPECT_EQ (hint.get(), row.hint);
        press (61);
        keys.mouseUp (ViewEvents::mouse (keys, pointOf (61)));
        const auto sent = drain();
        // Only triggers are counted, since a release would depend on the track's default trigger
        // mode.
        const auto triggers = std::count_if (sent.begin(), sent.end(), [] (const Sent& s) { return s.kind == Kind::triggerSavedChop; });
        EXPECT_EQ (triggers, row.plays ? 1 : 0) << row.standalone;
    }

    // Back to the host state of the first row with the setting still on, so the page alone lifts
    // the block.
    status.isStandalone = false;
    rig.commandHost.standalone = false;
    session.activePage = 1;
    rig.tick.tick();
    EXPECT_FALSE (keys.isBlockedCursorShown()) << "a track page always plays";
}

TEST_F (ChopKeyboardTest, ExploreKeysSetTheExploredValue)
{
    setSavedChops (2, 4);
    session.activePage = 3;
    // SHOT keeps releases out of the queue, so each press must leave exactly one trigger of the
    // explored chop.
    session.getTrack (2).triggerMode.mode = Model::TrackTriggerMode::shot;
    auto& explore = status.explore;
    explore.track = 2;
    explore.savedChopIndex = 3;
    explore.active = true;

    // The value is the note's distance from 60. Pitch and speed reach 24 semitones either way,
    // notes 36 to 84, so 35 and 85 do nothing. Tempo uses all 128 notes: note 0 gives -60 and note
    // 127 gives +67.
    struct Row { int parameter, note; std::optional<float> value; juce::String hint; };
    const Row rows[] = {
        { 1, 72, 12.0f, "Preview pitch +12.0 semitones on the explored chop (MIDI note 72)" },
        { 1, 60, 0.0f, "Preview pitch 0.0 semitones on the explored chop (MIDI note 60)" },
        { 1, 36, -24.0f, "Preview pitch -24.0 semitones on the explored chop (MIDI note 36)" },
        { 1, 35, std::nullopt, "" },
        { 1, 85, std::nullopt, "" },
        { 0, 84, 24.0f, "Preview speed +24.0 semitones on the explored chop (MIDI note 84)" },
        { 2, 0, -60.0f, "Preview tempo -60.0 BPM on the explored chop (MIDI note 0)" },
        { 2, 127, 67.0f, "Preview tempo +67.0 BPM on the explored chop (MIDI note 127)" },
    };

    for (const auto& row : rows)
    {
        explore.parameter = row.parameter;
        // No key can produce 100, so a value still at 100 proves that the press changed nothing.
        explore.value = 100.0f;
        rig.tick.tick();
        const auto counter = explore.changeCounter.load();

        hover (row.note);
        EXPECT_EQ (hint.get(), row.hint) << row.note;
        press (row.note);
        keys.mouseUp (ViewEvents::mouse (keys, pointOf (row.note)));
        const auto sent = drain();

        if (row.value)
        {
            EXPECT_EQ (explore.value.load(), *row.value) << row.note;
            EXPECT_EQ (explore.changeCounter.load(), counter + 1) << row.note;
            EXPECT_EQ (sent, (std::vector<Sent> { { Kind::triggerSavedChop, 2, 3 } })) << row.note;
        }
        else
        {
            EXPECT_EQ (explore.value.load(), 100.0f) << row.note;
            EXPECT_TRUE (sent.empty()) << row.note;
        }
    }

    EXPECT_TRUE (reports.empty()) << "explore keys play no chop of the keyboard";
}

TEST_F (ChopKeyboardTest, LightsKeysOfVoicesTheLastTriggerAndHeldNotes)
{
    setSavedChops (0, 4);
    setSavedChops (1, 2);
    setMarkers (0, { 20.0, 60.0 });

    // On track A, saved chops 0 to 3 light notes 60 to 63 and chops 0 to 2 light 64 to 66. On the
    // performance page, track B's saved chops follow the four of track A, so its index 1 is note
    // 65, and plain chops have no key. While exploring, only the key of the value is lit: 4.5
    // rounds to 4, which is note 64, and 30 is clamped to 24, which is note 84. The voice and the
    // held note in that row stay dark.
    struct Row { int page; std::vector<EngineStatusFrame::Voice> voices; int heldMidi, computerKey, triggeredTrack, triggeredSaved, triggeredChop;
                 std::optional<float> exploreValue; std::vector<int> lit; const char* name; };
    const Row rows[] = {
        { 1, { savedVoice (0, 1), savedVoice (0, 3) }, -1, -1, -1, -1, -1, {}, { 61, 63 }, "two voices on saved chops" },
        { 1, { savedVoice (1, 0), chopVoice (0, 1) }, -1, -1, -1, -1, -1, {}, { 65 }, "another track's voice; a chop after 4 saved chops" },
        { 1, {}, -1, -1, 0, 2, -1, {}, { 62 }, "the last triggered saved chop stays lit" },
        { 1, {}, -1, -1, 0, -1, 0, {}, { 64 }, "the last triggered chop" },
        { 1, {}, -1, -1, 1, -1, 0, {}, {}, "a chop of another track lights nothing here" },
        { 1, {}, 48, 62, -1, -1, -1, {}, { 48 }, "held notes light only off the playable keys" },
        { 1, {}, -1, 40, -1, -1, -1, {}, { 40 }, "a held computer key" },
        { 0, { savedVoice (1, 1), chopVoice (0, 0) }, -1, -1, 1, 0, -1, {}, { 64, 65 }, "performance page: saved chops counted over tracks" },
        { 1, { savedVoice (0, 1) }, 48, -1, -1, -1, -1, 4.5f, { 64 }, "explore: halves go to the even neighbour" },
        { 1, {}, -1, -1, -1, -1, -1, 30.0f, { 84 }, "explore: clamped into the range" },
    };

    for (const auto& row : rows)
    {
        session.activePage = row.page;
        // The frame and the computer keys outlive a row, so each row clears them before setting
        // its own.
        rig.engineFrame.heldNotes = {};
        rig.screen.computerKeyNotes = {};

        if (row.heldMidi >= 0)
            rig.engineFrame.heldNotes[(size_t) row.heldMidi] = true;

        if (row.computerKey >= 0)
            rig.screen.computerKeyNotes[(size_t) row.computerKey] = true;

        // The default record stands for nothing triggered. A saved index of 0 or more marks the
        // trigger as a saved chop.
        rig.engineFrame.lastTriggered = {};

        if (row.triggeredTrack >= 0)
            rig.engineFrame.lastTriggered = { (std::int8_t) row.triggeredTrack, row.triggeredSaved >= 0, (std::int16_t) row.triggeredSaved,
                                              (std::int16_t) row.triggeredChop };

        // This call publishes the frame, so it has to come after the held notes and the last
        // trigger are written.
        setVoices (row.voices);

        status.explore.active = row.exploreValue.has_value();
        status.explore.track = 0;
        status.explore.parameter = 1;
        status.explore.value = row.exploreValue.value_or (0.0f);

        rig.tick.tick();
        EXPECT_EQ (litNotes(), row.lit) << row.name;
    }
}

TEST_F (ChopKeyboardTest, RepaintsOnlyTheKeysWhoseLightChangedUnlessTheLayoutChanged)
{
    setSavedChops (0, 4);
    rig.tick.tick();
    auto& roll = keys.getPianoRoll();
    // Attached only after the first tick, so the repaint of the first layout isn't counted.
    RepaintSpy spy (roll);

    rig.tick.tick();
    EXPECT_EQ (spy.count(), 0) << "nothing changed";

    setVoices ({ savedVoice (0, 2) });
    rig.tick.tick();
    // The expected area is the key grown by 8 pixels on each side, rounded outward to whole pixels
    // and clipped to the roll.
    const auto keyArea = PianoRoll::getKeyBounds (62, roll.getKeyArea()).expanded (8.0f).getSmallestIntegerContainer()
                             .getIntersection (roll.getLocalBounds());
    EXPECT_EQ (spy.area(), keyArea) << "one key and its margin";

    spy.reset();
    setVoices ({});
    rig.tick.tick();
    EXPECT_EQ (spy.area(), keyArea) << "the key goes dark";

    struct Row { std::function<void()> change; const char* name; };
    // The changes pile up, since no row undoes the one before. The bank comes after the page, so
    // it changes while the performance page is shown. A saved chop on track 3 repaints everything
    // even though track 0 is the one on screen.
    const Row rows[] = {
        { [&] { session.getTrack (0).chopCount.chopCount = 8; }, "the chop count" },
        { [&] { setMarkers (0, { 20.0 }); }, "the chop points" },
        { [&] { setSavedChops (3, 1); }, "a saved chop of another track" },
        { [&] { session.activePage = 0; }, "the page" },
        { [&] { status.performanceKeyBank = 1; }, "the bank" },
    };

    for (const auto& row : rows)
    {
        spy.reset();
        row.change();
        rig.tick.tick();
        EXPECT_EQ (spy.area(), roll.getLocalBounds()) << row.name;
    }
}

TEST_F (ChopKeyboardTest, ARequestedKeyShowsWhileThePointerIsOffTheKeysAndGoesWithThePage)
{
    setSavedChops (0, 4);
    rig.tick.tick();
    auto& roll = keys.getPianoRoll();

    // A request names a track and a saved chop, so index 2 of the shown track lands on note 62.
    keys.setHoveredChop (0, 2);
    EXPECT_EQ (roll.hoveredNote, 62);

    hover (61);
    // The request is kept although the pointer hides it, which is why note 63 appears as soon as
    // the pointer leaves.
    keys.setHoveredChop (0, 3);
    EXPECT_EQ (roll.hoveredNote, 61) << "the pointer's key wins";

    keys.mouseExit (ViewEvents::mouse (keys, { 10.0f, 10.0f }, ViewEvents::noButtons));
    EXPECT_EQ (roll.hoveredNote, 63) << "the request shows once the pointer leaves";
    EXPECT_EQ (hint.get(), "");

    session.getTrack (0).chopCount.chopCount = 6;
    rig.tick.tick();
    EXPECT_EQ (roll.hoveredNote, 63) << "an edit keeps the request";

    // Page 2 shows track 1. The request was for track 0, so it is dropped instead of moving to
    // another track's key.
    session.activePage = 2;
    rig.tick.tick();
    EXPECT_EQ (roll.hoveredNote, -1) << "a page change drops it";

    keys.setHoveredChop (0, 2);
    EXPECT_EQ (roll.hoveredNote, -1) << "a saved chop of another track has no key here";
    // Had the request been reported when it showed on note 63, its target { 0, 3, -1 } would have
    // appeared among the reports. The last one is still the empty target.
    EXPECT_EQ (reports.back(), ChopKeyTarget {}) << "a request is never reported";
}

TEST_F (ChopKeyboardTest, AChopUnderThePointerElsewhereShowsItsKeyOverTheRequest)
{
    // 2 saved chops and 4 markers, the first at 10 percent: 5 chops, 7 keys.
    setSavedChops (0, 2);
    setMarkers (0, { 10.0, 30.0, 50.0, 70.0 });
    rig.tick.tick();
    ASSERT_EQ (keys.getNumKeys(), 7);
    auto& roll = keys.getPianoRoll();

    // Saved chops take notes 60 and 61, so chop n is on note 62 + n and chop 4 on 66 is the last.
    // Chop 5 would be note 67, which has no key. The performance page shows only saved chops, so
    // no chop has a key there.
    struct Row { int page, track, chop; bool enabled; int expected; const char* name; };
    const Row rows[] = {
        { 1, 0, 0, true, 62, "chop 0 follows the two saved chops' keys" },
        { 1, 0, 3, true, 65, "a later chop" },
        { 1, 0, -1, true, -1, "no chop" },
        { 1, 1, 0, true, -1, "a chop of a track not shown" },
        { 0, 0, 0, true, -1, "the performance page" },
        { 1, 0, 0, false, -1, "a disabled keyboard" },
        { 1, 0, 5, true, -1, "past the keys" },
    };

    for (const auto& row : rows)
    {
        session.activePage = row.page;
        keys.setEnabled (row.enabled);
        rig.tick.tick();
        EXPECT_EQ (keys.noteOfChop (row.track, row.chop), row.expected) << row.name;
    }

    session.activePage = 1;
    keys.setEnabled (true);
    rig.tick.tick();
    const auto reportsBefore = reports.size();

    // The request asks for note 61, and chop 2 is on note 64, so the two sources can be told
    // apart.
    keys.setHoveredChop (0, 1);
    keys.setPointerKey (keys.noteOfChop (0, 2));
    EXPECT_EQ (roll.hoveredNote, 64) << "the pointer's key wins over the saved chop's request";

    keys.setPointerKey (-1);
    EXPECT_EQ (roll.hoveredNote, 61) << "the request shows again";

    // A note without a key counts as no pointer key at all, so the request underneath shows again.
    keys.setPointerKey (200);
    EXPECT_EQ (roll.hoveredNote, 61) << "a note past the keys shows none";
    EXPECT_EQ (reports.size(), reportsBefore) << "a key shown for the waveform is never reported as hovered";
}

TEST_F (ChopKeyboardTest, HoveredKeysHighlightTheirSpan)
{
    session.activePage = 1;
    setSavedChops (0, 2, 40.0, 55.0);

    // Spans are fractions of the track, percent divided by 100. Markers at 5, 20 and 60 percent
    // make four chops: 0 to 5, 5 to 20, 20 to 60 and 60 to 100, so index 4 is past the end. A
    // first marker at 0.005 percent counts as the start, so no extra chop comes before it and chop
    // 0 runs from there to 20 percent.
    struct Row { std::initializer_list<double> markers; int savedChop, chop; ChopHighlight expected; const char* name; };
    const Row rows[] = {
        { { 5.0, 20.0, 60.0 }, 1, -1, { 0.4f, 0.55f, 1, true }, "a saved chop" },
        { { 5.0, 20.0, 60.0 }, 2, -1, {}, "past the pool" },
        { { 5.0, 20.0, 60.0 }, -1, 0, { 0.0f, 0.05f, -1, true }, "the stretch before a first marker at 5 percent" },
        { { 0.005, 20.0, 60.0 }, -1, 0, { 0.00005f, 0.2f, -1, true }, "a first marker at the start begins chop 0" },
        { { 5.0, 20.0, 60.0 }, -1, 3, { 0.6f, 1.0f, -1, true }, "the last chop ends at the track's end" },
        { { 5.0, 20.0, 60.0 }, -1, 4, {}, "past the last chop" },
        { {}, -1, 0, {}, "no markers" },
        { { 5.0 }, -1, -1, {}, "no key" },
    };

    for (const auto& row : rows)
    {
        setMarkers (0, row.markers);
        // Computed straight from the model, so no tick is needed after the markers change.
        const auto h = ChopHighlight::ofKeyTarget (session, 0, row.savedChop, row.chop);
        EXPECT_EQ (h.active, row.expected.active) << row.name;

        // The span of an inactive highlight isn't compared, since the rows give none for it.
        if (row.expected.active)
        {
            EXPECT_NEAR (h.start, row.expected.start, 1.0e-6f) << row.name;
            EXPECT_NEAR (h.end, row.expected.end, 1.0e-6f) << row.name;
            EXPECT_EQ (h.savedChop, row.expected.savedChop) << row.name;
        }
    }

    // Start and end are equal here, and a span without length gives no highlight.
    setSavedChops (0, 1, 50.0, 50.0);
    EXPECT_FALSE (ChopHighlight::ofKeyTarget (session, 0, 0, -1).active) << "an empty saved chop";
}

TEST_F (ChopKeyboardTest, ReviewSheetShowsTheKeyboardOnATrackPageAndThePerformancePage)
{
    // The sheet is meant to be looked at: the test itself checks only that the file was written,
    // not what the pictures show.
    ReviewSheet sheet ("chop-keyboard");
    setSavedChops (0, 3);
    setMarkers (0, { 10.0, 30.0, 50.0, 70.0 });
    rig.tick.tick();
    setVoices ({ savedVoice (0, 1) });
    rig.tick.tick();
    // Three saved chops come first, so note 64 is chop index 1, which the caption counts as chop
    // 2.
    hover (64);
    sheet.add ("track A: 3 saved chops (2 sounding), 5 chops, chop 2 hovered", keys);

    // Replaces the three saved chops of track 0 as well, which gives 20 + 20 + 20 + 15 = 75 in
    // total.
    for (int t = 0; t < 4; ++t)
        setSavedChops (t, t == 3 ? 15 : 20);

    session.activePage = 0;
    status.performanceKeyBank = 1;
    // Set before the voices, because that call publishes the frame.
    rig.engineFrame.heldNotes[48] = true;
    setVoices ({});
    // The pointer has to leave the keys, or its key would hide the one requested below.
    keys.mouseExit (ViewEvents::mouse (keys, { 10.0f, 10.0f }, ViewEvents::noButtons));
    rig.tick.tick();
    // Index 6 of track 3 is saved chop 66 counted from 0, the third key of this bank, on note 62
    // with the label 67.
    keys.setHoveredChop (3, 6);
    sheet.add ("performance page, bank 2: saved chops 65 to 75, one requested by a tile, MIDI C2 held", keys);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
