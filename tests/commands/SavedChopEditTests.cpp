/*
 * Exercises the edits of one saved chop together with the helpers for automation lanes, range
 * peaks and typed numbers. Most tests walk a table: a row runs a command on the two chops stored
 * by SetUp, then reads the result back from the track's pool. Whether an edit was recorded shows
 * in the undo description, the undo step count or the model revision. Some tables store a fresh
 * setup for each row, while others let rows build on what the previous row left, so those rows
 * can't be reordered freely.
 */
#include "CommandTestSession.h"

#include "commands/AutomationLanes.h"
#include "commands/TypedNumber.h"
#include "TrackDescription.h"

#include <cmath>
#include <limits>

namespace
{
class SavedChopEditTest : public CommandTestSession
{
protected:
    // Indexes 0 and 1 are valid afterwards, which makes 2 the first index past the end in the
    // tests below.
    void SetUp() override { setPool ({ { 40.0, 60.0, "Chop 1", 0 }, { 70.0, 80.0, "Chop 2", 1 } }); }

    const SavedChop& chop (int index = 0) const { return pool().chops[(size_t) index]; }

    // One letter per flag in a fixed order: reverse, loop, overlap, hold, with a dash for off.
    // Loop and hold together read "-L-H". The toggle test parses its rows by the same positions,
    // so the order has to match there.
    juce::String flags (int index = 0) const
    {
        return juce::String (chop (index).isReversed ? "R" : "-") + (chop (index).shouldLoop ? "L" : "-")
             + (chop (index).allowOverlap ? "O" : "-") + (chop (index).holdToSustain ? "H" : "-");
    }

    // The default count of -1 means the number of points given. A larger count can be passed to
    // claim more points than the lane holds. The default points are cleared first so that they
    // don't show through, and the copy has no bounds check, so the list has to fit the lane's
    // capacity.
    static AutomationLane lane (std::initializer_list<AutomationPoint> points, int count = -1)
    {
        AutomationLane result;
        result.points = {};
        result.count = count >= 0 ? count : (int) points.size();
        std::copy (points.begin(), points.end(), result.points.begin());
        return result;
    }

    // Writes position:value:tension for the points within count, so a flat lane at 1 across the
    // chop reads "0:1:0 100:1:0". Points past count are left out.
    static juce::String describe (const AutomationLane& l)
    {
        juce::StringArray points;
        for (int i = 0; i < l.count; ++i)
            points.add (juce::String (l.points[(size_t) i].positionNormalized) + ":" + juce::String (l.points[(size_t) i].value)
                        + ":" + juce::String (l.points[(size_t) i].tension));
        return points.joinIntoString (" ");
    }
};
}

// Overlap can't stand beside loop or hold, and the exclusion works both ways. It applies only when
// a flag is switched on: switching overlap off brings neither loop nor hold back, and switching
// loop off leaves hold set. Reverse is independent of the other three.
TEST_F (SavedChopEditTest, FlagTogglesClearTheFlagsTheyExclude)
{
    using Toggle = void (SavedChopEdits::*) (int, int);
    struct Case { const char* name; const char* before; Toggle toggle; const char* after; const char* transaction; };
    const std::vector<Case> cases {
        { "overlap on clears loop and hold", "-L-H", &SavedChopEdits::toggleSavedChopOverlap, "--O-", "Overlap Chop" },
        { "overlap off clears nothing", "--O-", &SavedChopEdits::toggleSavedChopOverlap, "----", "Overlap Chop" },
        { "loop on clears overlap", "--O-", &SavedChopEdits::toggleSavedChopLoop, "-L--", "Loop Chop" },
        { "loop off leaves hold", "-L-H", &SavedChopEdits::toggleSavedChopLoop, "---H", "Loop Chop" },
        { "hold on clears overlap", "--O-", &SavedChopEdits::toggleSavedChopHold, "---H", "Hold Chop" },
        { "hold on keeps loop", "-L--", &SavedChopEdits::toggleSavedChopHold, "-L-H", "Hold Chop" },
        { "reverse changes only itself", "-L-H", &SavedChopEdits::toggleSavedChopReverse, "RL-H", "Reverse Chop" },
    };

    for (const auto& c : cases)
    {
        auto edited = pool();
        const juce::String before (c.before);
        edited.chops[0].isReversed = before[0] == 'R';
        edited.chops[0].shouldLoop = before[1] == 'L';
        edited.chops[0].allowOverlap = before[2] == 'O';
        edited.chops[0].holdToSustain = before[3] == 'H';
        // The starting flags are stored directly and not through a command, so each row starts
        // from its own flags and the undo description read below comes from the toggle.
        session.getTrack (0).savedChops.store (edited);

        (commands.savedChopEdits.*c.toggle) (0, 0);
        EXPECT_EQ (flags(), c.after) << c.name;
        EXPECT_EQ (undoManager.getUndoDescription(), c.transaction) << c.name;
    }
}

// The rows run in order on one pool. The first leaves the speed at its limit of 24, which the two
// rows with a bad index then expect to find untouched. Semitone offsets are held to 24 either way,
// the tempo offset to 120 either way and the mode to at most 2. Repeating an offset still counts
// as an edit, while repeating the mode does not.
TEST_F (SavedChopEditTest, OffsetsAndModeAreClampedAndRepeatsFollowTheirRule)
{
    struct Case { const char* name; std::function<void()> edit; std::function<float()> read; float expected; bool recorded; };
    const std::vector<Case> cases {
        { "speed 30", [&] { commands.savedChopEdits.setSavedChopSpeed (0, 0, 30.0f); }, [&] { return chop().speedSemitoneOffset; }, 24.0f, true },
        { "speed 30 again: an offset commit is a step though nothing changes", [&] { commands.savedChopEdits.setSavedChopSpeed (0, 0, 30.0f); }, [&] { return chop().speedSemitoneOffset; }, 24.0f, true },
        { "pitch -30", [&] { commands.savedChopEdits.setSavedChopPitch (0, 0, -30.0f); }, [&] { return chop().pitchSemitoneOffset; }, -24.0f, true },
        { "tempo -500", [&] { commands.savedChopEdits.setSavedChopTempoAdjustment (0, 0, -500.0f); }, [&] { return chop().bpmPlusMinusOffset; }, -120.0f, true },
        { "mode 7", [&] { commands.savedChopEdits.setSavedChopPlaybackMode (0, 0, 7); }, [&] { return (float) chop().playbackMode; }, 2.0f, true },
        { "mode 2 again", [&] { commands.savedChopEdits.setSavedChopPlaybackMode (0, 0, 2); }, [&] { return (float) chop().playbackMode; }, 2.0f, false },
        { "index -1", [&] { commands.savedChopEdits.setSavedChopSpeed (0, -1, 3.0f); }, [&] { return chop().speedSemitoneOffset; }, 24.0f, false },
        { "index = count", [&] { commands.savedChopEdits.setSavedChopSpeed (0, 2, 3.0f); }, [&] { return chop().speedSemitoneOffset; }, 24.0f, false },
    };

    for (const auto& c : cases)
    {
        // A recorded edit raises the revision by exactly one, so the check below also catches a
        // command that stores twice.
        const auto revision = session.modelRevision.load();
        c.edit();
        EXPECT_EQ (c.read(), c.expected) << c.name;
        EXPECT_EQ (session.modelRevision.load(), revision + (c.recorded ? 1 : 0)) << c.name;
    }

    // An index outside the pool yields a default entry instead of failing: fade-out -1, sustain 1
    // and point snapping on.
    EXPECT_EQ (getSavedChopOrDefault (session, 0, 2).chopFadeOutSeconds, -1.0f);
    EXPECT_EQ (getSavedChopOrDefault (session, 0, -1).envelopeSustainLevel, 1.0f);
    EXPECT_TRUE (getSavedChopOrDefault (session, 0, 5).snapAutomationPoints);
}

// A stored lane starts at 0 and ends at 100, is sorted by position and has its values held to the
// lane's range. The chop's fullRangeAutomation flag widens that range: volume +10 is cut to 6
// without it and kept with it, and tempo -90 is cut to -60 or kept. Tension is held too, so 5
// becomes 1. In the last row the point without numbers falls to the lowest position, value and
// tension, 0:-12:-1, and sorts first.
TEST_F (SavedChopEditTest, LaneEditsAreNormalisedIntoTheLaneRange)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* name; int laneNumber; bool fullRange; AutomationLane given; const char* stored; };
    const std::vector<Case> cases {
        { "one point gives the default lane", 0, false, lane ({ { 50.0f, 3.0f, 0.0f } }), "0:0:0 100:0:0" },
        { "all at 50 span the chop", 1, false, lane ({ { 50.0f, 1.0f, 0.0f }, { 50.0f, 1.0f, 0.0f } }), "0:1:0 100:1:0" },
        { "volume +10, range off", 3, false, lane ({ { 0.0f, 10.0f, 0.0f }, { 100.0f, 0.0f, 5.0f } }), "0:6:0 100:0:1" },
        { "volume +10, range on", 3, true, lane ({ { 0.0f, 10.0f, 0.0f }, { 100.0f, 0.0f, 0.0f } }), "0:10:0 100:0:0" },
        { "tempo -90, range off", 2, false, lane ({ { 0.0f, -90.0f, 0.0f }, { 100.0f, 0.0f, 0.0f } }), "0:-60:0 100:0:0" },
        { "tempo -90, range on", 2, true, lane ({ { 0.0f, -90.0f, 0.0f }, { 100.0f, 0.0f, 0.0f } }), "0:-90:0 100:0:0" },
        { "unsorted and not a number", 0, false,
          lane ({ { 80.0f, 2.0f, 0.0f }, { nan, nan, nan }, { 30.0f, 1.0f, 0.0f }, { 100.0f, 0.0f, 0.0f } }),
          "0:-12:-1 30:1:0 80:2:0 100:0:0" },
    };

    for (const auto& c : cases)
    {
        auto edited = pool();
        edited.chops[0].fullRangeAutomation = c.fullRange;
        session.getTrack (0).savedChops.store (edited);

        commands.savedChopEdits.setSavedChopAutomationLane (0, 0, c.laneNumber, c.given);
        auto stored = chop();
        EXPECT_EQ (describe (savedChopLane (stored, c.laneNumber)), c.stored) << c.name;
    }

    // The lane given here is unsorted and holds NaN, yet it matches what the last row stored. The
    // comparison therefore has to come after normalising; comparing the raw points would record a
    // step each time.
    const auto revision = session.modelRevision.load();
    commands.savedChopEdits.setSavedChopAutomationLane (0, 0, 0, cases.back().given);
    commands.savedChopEdits.setSavedChopAutomationLane (0, 0, 4, lane ({ { 0.0f, 1.0f, 0.0f }, { 100.0f, 0.0f, 0.0f } }));
    EXPECT_EQ (session.modelRevision.load(), revision) << "the stored lane again, or lane 4, records nothing";

    // The count of 40 claims more points than the array has, so it must be cut to the capacity
    // before the points are read. The last point lies at 15 * 5 = 75 and is moved to 100 to span
    // the chop.
    auto sixteen = lane ({}, 40);
    for (int i = 0; i < AutomationLane::capacity; ++i)
        sixteen.points[(size_t) i] = { (float) i * 5.0f, 0.0f, 0.0f };
    commands.savedChopEdits.setSavedChopAutomationLane (0, 0, 0, sixteen);
    EXPECT_EQ (chop().speedLane.count, 16) << "a count above 16 keeps the 16 points";
    EXPECT_EQ (chop().speedLane.points[15].positionNormalized, 100.0f);
}

// The third field is the sustain level, the last two are fades, and the rest are stage times in
// seconds. Only the upper end of a fade is limited: a negative fade is stored as given, so -3 must
// not turn into 0 or -1.
TEST_F (SavedChopEditTest, EnvelopeEditsAreSanitisedAndAnEqualEnvelopeRecordsNothing)
{
    struct Case { const char* name; ChopEnvelopeParameters given; ChopEnvelopeParameters stored; };
    const Case cases[] {
        { "as given", { 0.1f, 0.2f, 0.5f, 0.3f, -1.0f, 0.05f }, { 0.1f, 0.2f, 0.5f, 0.3f, -1.0f, 0.05f } },
        { "stages held to 0..5 s", { 9.0f, -1.0f, 1.0f, 6.0f, -1.0f, -1.0f }, { 5.0f, 0.0f, 1.0f, 5.0f, -1.0f, -1.0f } },
        { "sustain held to 0..1", { 0.0f, 0.0f, 1.5f, 0.0f, -1.0f, -1.0f }, { 0.0f, 0.0f, 1.0f, 0.0f, -1.0f, -1.0f } },
        { "fades capped at 0.5 s, negatives kept", { 0.0f, 0.0f, -0.5f, 0.0f, 0.9f, -3.0f }, { 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, -3.0f } },
    };

    for (const auto& c : cases)
    {
        commands.savedChopEdits.setSavedChopEnvelope (0, 0, c.given);
        EXPECT_TRUE (ChopEnvelopeParameters::of (chop()) == c.stored) << c.name;
    }

    EXPECT_EQ (undoManager.getUndoDescription(), "Chop Envelope Edit");
    // The last row left sustain 0 and fades 0.5 and -3. The first call below sanitises to the same
    // values, -2 to 0 and 0.7 to 0.5, so it has to be compared after sanitising. The second call
    // names chop 7 in a pool of two.
    const auto steps = undoManager.getUndoDescriptions().size();
    commands.savedChopEdits.setSavedChopEnvelope (0, 0, { 0.0f, 0.0f, -2.0f, 0.0f, 0.7f, -3.0f });
    commands.savedChopEdits.setSavedChopEnvelope (0, 7, { 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, -1.0f });
    EXPECT_EQ (undoManager.getUndoDescriptions().size(), steps) << "equal after sanitising, or no such chop";
}

// 2.5 becomes 3 and -2.5 becomes -3, where rounding halves to even would give 2 and -2. The lane
// is changed in place, and the two bounds are the lane's value range.
TEST_F (SavedChopEditTest, SnappingRoundsHalvesAwayFromZero)
{
    auto l = lane ({ { 0.0f, 2.5f, 0.0f }, { 40.0f, -2.5f, 0.0f }, { 100.0f, 0.4f, 0.0f } });
    snapAutomationLane (l, -12.0f, 12.0f);
    EXPECT_EQ (describe (l), "0:3:0 40:-3:0 100:0:0");
}

// The trigger is held back only when three things hold together: page 0 is active, the plugin runs
// inside a host and playing with the DAW is on. Each later row breaks one of them, and that is
// enough to let the trigger through.
TEST_F (SavedChopEditTest, KeyboardTriggerIsSuppressedOnlyWhenThePerformancePageFollowsTheHost)
{
    struct Case { const char* name; int page; bool standalone; bool playWithDaw; bool plays; };
    const std::vector<Case> cases {
        { "performance page in a host with the DAW", 0, false, true, false },
        { "track page", 3, false, true, true },
        { "standalone", 0, true, true, true },
        { "without the DAW", 0, false, false, true },
    };

    for (const auto& c : cases)
    {
        session.activePage = c.page;
        host.standalone = c.standalone;
        session.performancePlayWithDaw.isEnabled = c.playWithDaw;
        // Chop 30 lies beyond the pool's capacity of 20, so this also pins down that the command
        // posts track and index without checking them against the pool.
        commands.savedChopEdits.triggerSavedChopFromKeyboard (12, 30);
        // Three rows in a row expect exactly one request, which works only because takePosted
        // removes what it returns.
        const auto triggers = takePosted (EngineRequest::Kind::triggerSavedChop);
        EXPECT_EQ (triggers.size(), c.plays ? 1u : 0u) << c.name;
        if (c.plays)
        {
            EXPECT_EQ (std::make_pair (triggers[0].track, triggers[0].index), std::make_pair (12, 30)) << c.name << ": handed over as given";
        }
    }
}

// The range is split into windows of equal whole size, at least one sample each, and the last one
// takes the remainder. With 10 samples and 4 peaks the size is 2, so the windows are 0-1, 2-3, 4-5
// and 6-9. With 5 samples and 8 peaks the last three find nothing and stay at 0. A start below 0
// or NaN counts as 0, and an empty range, no audio or no peaks gives an empty result.
TEST_F (SavedChopEditTest, RangePeaksSplitTheRangeIntoWindows)
{
    struct Case { const char* name; int numSamples; int numPeaks; float start; float end; std::vector<std::pair<float, float>> expected; };
    const std::vector<Case> cases {
        { "last window takes the rest", 10, 4, 0.0f, 100.0f, { { 0, 1 }, { 0, 3 }, { 0, 5 }, { 0, 9 } } },
        { "more peaks than samples", 5, 8, 0.0f, 100.0f, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 0 }, { 0, 0 }, { 0, 0 } } },
        { "start below the track", 10, 1, -10.0f, 30.0f, { { 0, 2 } } },
        { "not a number counts as 0", 10, 1, std::nanf (""), 20.0f, { { 0, 1 } } },
        { "start at the end", 10, 2, 100.0f, 100.0f, {} },
        { "no peaks asked for", 10, 0, 0.0f, 100.0f, {} },
        { "no audio", 0, 3, 0.0f, 100.0f, {} },
    };

    for (const auto& c : cases)
    {
        host.audio.setSize (1, c.numSamples);
        // Sample i has the value i, so the maximum of a window names the last sample it covers.
        for (int i = 0; i < c.numSamples; ++i)
            host.audio.setSample (0, i, (float) i);   // only positive samples: every minimum is 0

        const auto peaks = commands.savedChopEdits.computeTrackRangePeaks (0, c.numPeaks, c.start, c.end);
        std::vector<std::pair<float, float>> got;
        for (const auto& peak : peaks)
            got.emplace_back (peak.min, peak.max);
        EXPECT_EQ (got, c.expected) << c.name;
    }
}

// Leading spaces and a sign are accepted and text after the number is ignored, so a typed unit
// does no harm. Text before the number rejects the input, and so does a number too large for a
// double, such as 1e999.
TEST_F (SavedChopEditTest, TypedValuesMustStartWithANumber)
{
    struct Case { const char* text; std::optional<double> expected; };
    const std::vector<Case> cases {
        { "12.5", 12.5 }, { " -3 st", -3.0 }, { ".5", 0.5 }, { "+7", 7.0 },
        { "abc", std::nullopt }, { "", std::nullopt }, { "-", std::nullopt }, { "st 4", std::nullopt }, { "1e999", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseTypedNumber (c.text), c.expected) << c.text;
}

TEST_F (SavedChopEditTest, EveryCommandUndoesAndRedoesTheWholeTrack)
{
    analyse ({ 10.0, 20.0, 90.0 });
    // Chop 2 starts with overlap on. The delete row removes index 0 and moves this chop there, so
    // the overlap row, which addresses index 0, covers switching the flag off.
    session.getTrack (0).savedChops.store ([this] { auto p = pool(); p.chops[1].allowOverlap = true; return p; }());

    AutomationLane lane;
    lane.points[0].value = 4.0f;

    struct Case { const char* name; std::function<void()> command; };
    // Each row ends with a redo, so its change stays and the next row starts from it. Indexes
    // refer to the pool as the earlier rows leave it: the save makes three chops, the delete
    // leaves two and the duplicate makes three again.
    const std::vector<Case> cases {
        { "save", [&] { commands.pool.saveChopToPool (0.1f, 0.2f); } },
        { "delete", [&] { commands.pool.deleteSavedChop (0, 0); } },
        { "duplicate", [&] { commands.pool.duplicateSavedChop (0, 1); } },
        { "reverse", [&] { commands.savedChopEdits.toggleSavedChopReverse (0, 1); } },
        { "loop", [&] { commands.savedChopEdits.toggleSavedChopLoop (0, 1); } },
        { "overlap", [&] { commands.savedChopEdits.toggleSavedChopOverlap (0, 0); } },
        { "hold", [&] { commands.savedChopEdits.toggleSavedChopHold (0, 1); } },
        { "chop speed", [&] { commands.savedChopEdits.setSavedChopSpeed (0, 1, -3.0f); } },
        { "chop pitch", [&] { commands.savedChopEdits.setSavedChopPitch (0, 1, 2.0f); } },
        { "chop tempo", [&] { commands.savedChopEdits.setSavedChopTempoAdjustment (0, 1, 12.0f); } },
        { "chop mode", [&] { commands.savedChopEdits.setSavedChopPlaybackMode (0, 1, 1); } },
        { "chop lane", [&] { commands.savedChopEdits.setSavedChopAutomationLane (0, 1, 3, lane); } },
        { "split", [&] { commands.splitting.splitSavedChop (-1, 0.15f); } },
        { "lock", [&] { commands.splitting.placeLockedChop (-1, 0.3f); } },
        { "speed", [&] { commands.tuning.setTrackSpeed (true, 1.0f); } },
        { "pitch", [&] { commands.tuning.setTrackPitch (true, -2.0f); } },
        { "tempo", [&] { commands.tuning.setTrackTempoAdjustment (true, 4.5f); } },
    };

    for (const auto& c : cases)
    {
        const auto before = describeTrack (session.getTrack (0));
        const auto notices = session.hostNotices;
        c.command();
        const auto after = describeTrack (session.getTrack (0));
        // Without a visible change the undo and redo comparisons below would pass even if neither
        // did anything.
        EXPECT_NE (before, after) << c.name;
        EXPECT_GT (session.hostNotices, notices) << c.name;

        ASSERT_TRUE (UndoableStateCommand::undoEdit (session, undoManager)) << c.name;
        EXPECT_EQ (describeTrack (session.getTrack (0)), before) << c.name << " undone";
        ASSERT_TRUE (UndoableStateCommand::redoEdit (session, undoManager)) << c.name;
        EXPECT_EQ (describeTrack (session.getTrack (0)), after) << c.name << " redone";
    }
}
