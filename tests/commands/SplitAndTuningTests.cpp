/*
 * Exercises splitting saved chops, placing locked chop points, and the speed, pitch and tempo
 * setters with their key names. Tests put pools, points or tuning straight into the session, run a
 * command and read the result back as compact strings or plain numbers. Revision and notice counts
 * are taken after that setup, so only the command's own effect is measured. Splitting and locking
 * meet in one place: a locked placement that falls inside a saved chop becomes a split. The tuning
 * tests also pin how a value and its automatic tempo correction share one undo step.
 */
#include "CommandTestSession.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class SplitAndTuningTest : public CommandTestSession
{
protected:
    // Hands out a reference, so a test that wants to change the points, or compare them later, has
    // to take a copy.
    const Model::ChopPoints& layout() const { return session.getTrack (0).chopPoints.get(); }

    // Writes the chops in pool order as name@start-end#id, for example "Chop 2@30-40#1". One
    // string comparison then covers order, names, ranges and ids together, and entries past the
    // count are left out.
    juce::String ranges() const
    {
        juce::StringArray result;
        for (int i = 0; i < pool().count; ++i)
            result.add (savedChopName (pool().chops[(size_t) i]) + "@" + juce::String (pool().chops[(size_t) i].startPercent) + "-"
                        + juce::String (pool().chops[(size_t) i].endPercent) + "#" + juce::String (pool().chops[(size_t) i].id));
        return result.joinIntoString (" ");
    }

    // Lists locked points as position/priority in stored order, so "50/1000" is a point at 50
    // percent with priority 1000. Frozen points do not show up unless they are locked too.
    juce::String lockedPositions() const
    {
        juce::StringArray result;
        for (const auto& point : layout().points)
            if (point.locked)
                result.add (juce::String (point.positionPercent) + "/" + juce::String (point.priority));
        return result.joinIntoString (" ");
    }

    struct Tuning { float original; float speed; float pitch; float adjustment; };

    // Assigns the fields directly instead of going through the commands, so it adds no undo step
    // and does no clamping or rounding.
    void setTuning (Tuning t, int track = 0)
    {
        auto& record = session.getTrack (track);
        record.originalTempo.originalTempo = t.original;
        record.speed.speedSemitone = t.speed;
        record.pitch.pitchSemitone = t.pitch;
        record.tempo.bpmPlusMinus = t.adjustment;
    }

    float effectiveTempo (int track = 0) const
    {
        const auto& record = session.getTrack (track);
        return TrackTuning::effectiveTempo (record.originalTempo.originalTempo, record.speed.speedSemitone, record.tempo.bpmPlusMinus);
    }
};
}

TEST_F (SplitAndTuningTest, SplitPicksAChopAndKeepsBothHalvesClearOfItsEdges)
{
    // The position is a fraction of the sample while ranges are in percent: 0.4 means 40. A null
    // after means the pool text is not compared.
    struct Case { const char* name; int preferred; float position; int poolSize; const char* hint; const char* after; };
    // The loop recognises rejected splits by comparing this pointer, not the characters. A new row
    // that expects no change has to use this constant; an equal literal could take the wrong
    // branch.
    const char* const untouched = "Chop 1@10-50#0 Chop 2@30-70#1";
    // At 40 percent both chops are hit, and the preference decides. Chop 2 (30 to 70) becomes 30
    // to 40 under its old id, and 40 to 70 is added at the end as Chop 3. The preference also
    // binds near an edge: 49.97 is well inside Chop 2, but with Chop 1 preferred the split is
    // refused. A point on an edge or outside the chops does nothing and gives no hint.
    const std::vector<Case> cases {
        { "preferred chop", 1, 0.4f, 2, "Split into Chop 2 and Chop 3", "Chop 1@10-50#0 Chop 2@30-40#1 Chop 3@40-70#2" },
        { "no preference: the first", -1, 0.4f, 2, "Split into Chop 1 and Chop 3", "Chop 1@10-40#0 Chop 2@30-70#1 Chop 3@40-50#2" },
        { "preference outside the pool", 5, 0.4f, 2, "Split into Chop 1 and Chop 3", "Chop 1@10-40#0 Chop 2@30-70#1 Chop 3@40-50#2" },
        { "0.03 after the start", 1, 0.3003f, 2, "Too close to the edge to split this chop", untouched },
        { "0.03 before the end", 0, 0.4997f, 2, "Too close to the edge to split this chop", untouched },
        { "at an edge is not inside", 0, 0.7f, 2, "", untouched },
        { "outside every chop", -1, 0.9f, 2, "", untouched },
        { "full pool", 0, 0.4f, 20, "Pool is full: this page already holds 20 saved chops", nullptr },
    };

    for (const auto& c : cases)
    {
        undoManager.clearUndoHistory();
        hint.setStatus ({});
        setPool ({ { 10.0, 50.0, "Chop 1", 0 }, { 30.0, 70.0, "Chop 2", 1 } });
        auto saved = pool();
        // Fills the pool to the wanted size with ids from 102 up, so none of the fillers clashes
        // with the two real chops.
        for (int i = 2; i < c.poolSize; ++i)
            saved.chops[(size_t) i].id = 100 + i;
        saved.count = c.poolSize;
        session.getTrack (0).savedChops.store (saved);
        const auto revision = session.modelRevision.load();
        const auto notices = session.hostNotices;

        commands.splitting.splitSavedChop (c.preferred, c.position);

        EXPECT_EQ (hint.get(), c.hint) << c.name;
        if (c.after != nullptr)
        {
            EXPECT_EQ (ranges(), c.after) << c.name;
        }
        // The full pool has no text to compare, so its row is recognised by size; it too must
        // leave no trace in the undo record.
        if (c.after == untouched || c.poolSize == 20)
            expectNothingRecorded (revision, notices, c.name);
        else
            EXPECT_EQ (undoManager.getUndoDescription(), "Split Saved Chop") << c.name;
    }
}

TEST_F (SplitAndTuningTest, SplitEdgeRuleComparesSinglePrecisionPercent)
{
    struct Case { float position; bool splits; };
    // In a chop from 40 to 60, a cut 0.03 or 0.05 percent from an edge is refused and one 0.06
    // away is allowed. The 0.05 rows sit on the limit, where float and double rounding can
    // disagree, so the precision of the comparison matters.
    const std::vector<Case> cases { { 0.4003f, false }, { 0.4006f, true }, { 0.4005f, false }, { 0.5995f, false }, { 0.5994f, true } };

    for (const auto& c : cases)
    {
        setPool ({ { 40.0, 60.0, "Chop 1", 0 } });
        // Asks the finder alone, which returns the index of the chop to split, so the pool is not
        // altered and no undo step arises.
        EXPECT_EQ (commands.splitting.findSplittableSavedChop (pool(), 0, ChopSplitting::positionToPercent (c.position)) == 0, c.splits)
            << c.position;
    }
}

TEST_F (SplitAndTuningTest, SplitCopiesEverySettingAndTakesTheFirstFreeId)
{
    // Ids 0, 1 and 3 are taken, which leaves 2 as the lowest free one. The new half is fourth in
    // the pool but is called Chop 3, so its number follows the id and not its place.
    setPool ({ { 40.0, 60.0, "Chop 1", 0 }, { 0.0, 5.0, "Chop 2", 1 }, { 5.0, 9.0, "Kick", 3 } });
    auto saved = pool();
    saved.chops[0].shouldLoop = true;
    saved.chops[0].volumeLane.count = 3;
    saved.chops[0].volumeLane.points[2] = { 100.0f, -4.0f, 0.5f };
    session.getTrack (0).savedChops.store (saved);

    commands.splitting.splitSavedChop (-1, 0.5f);

    const auto& second = pool().chops[3];
    EXPECT_EQ (savedChopName (second), "Chop 3");
    EXPECT_EQ (second.id, 2);
    EXPECT_TRUE (second.shouldLoop);
    // Compares the lane byte for byte: the new half gets the full lane, including the point at
    // 100, rather than the part after the cut.
    EXPECT_EQ (std::memcmp (&second.volumeLane, &pool().chops[0].volumeLane, sizeof (AutomationLane)), 0) << "lanes are not cut";
    EXPECT_EQ (hint.get(), "Split into Chop 1 and Chop 3");

    UndoableStateCommand::undoEdit (session, undoManager);
    EXPECT_EQ (pool().count, 3);
    // One undo removes the new half and also gives the first half its old end back.
    EXPECT_EQ (pool().chops[0].endPercent, 60.0);
}

TEST_F (SplitAndTuningTest, LockedPlacementMovesTheLightestThenLatestRevealedPoint)
{
    analyse ({ 10.0, 20.0, 30.0 });

    commands.splitting.placeLockedChop (-1, 0.5f);
    EXPECT_EQ (lockedPositions(), "50/1000") << "a free slot ranked past every chop count goes first";
    EXPECT_EQ (undoManager.getUndoDescription(), "Place Locked Chop");
    // Moving a point can break the order of the list, so each neighbouring pair is checked again
    // after the placement.
    for (size_t i = 1; i < layout().points.size(); ++i)
        EXPECT_FALSE (chopPointComesBefore (layout().points[i], layout().points[i - 1])) << "sorted again, at " << i;

    // Only the three analysed points and the placed one remain free: the analysed ones go first,
    // the largest priority first, and the placed one (unlocked since) last.
    auto points = layout();
    // Unused slots, recognised by priority 1000 and weight 0, are locked so that they cannot be
    // picked. That leaves only points with a weight free.
    for (auto& point : points.points)
        point.locked = point.priority == 1000 && point.placementWeight == 0.0;
    for (auto& point : points.points)
        if (point.placementWeight > 0.0)
            point.locked = false;
    session.getTrack (0).chopPoints.store (points);

    struct Step { float position; const char* lockedAfter; };
    // A moved point keeps its priority, which reveals which one was taken: 3, then 2, then 1. The
    // point placed by hand earlier, with priority 1000, goes last.
    const std::vector<Step> steps {
        { 0.6f, "60/3" },
        { 0.7f, "60/3 70/2" },
        { 0.8f, "60/3 70/2 80/1" },
        { 0.9f, "60/3 70/2 80/1 90/1000" },
    };

    for (const auto& step : steps)
    {
        commands.splitting.placeLockedChop (-1, step.position);
        juce::StringArray locked;
        for (const auto& point : layout().points)
            if (point.locked && point.priority != 1000)
                locked.add (juce::String (point.positionPercent) + "/" + juce::String (point.priority));
        // Unused slots were locked above as well and share priority 1000; the limit of 100 percent
        // keeps them out of the list.
        for (const auto& point : layout().points)
            if (point.locked && point.priority == 1000 && point.positionPercent < 100.0)
                locked.add (juce::String (point.positionPercent) + "/1000");
        EXPECT_EQ (locked.joinIntoString (" "), step.lockedAfter);
    }

    const auto revision = session.modelRevision.load();
    const auto notices = session.hostNotices;
    undoManager.clearUndoHistory();
    // With no free point left the request is refused with a hint, and neither the revision nor the
    // undo history moves.
    commands.splitting.placeLockedChop (-1, 0.95f);
    EXPECT_EQ (hint.get(), "All chops are locked; unlock one first");
    expectNothingRecorded (revision, notices, "all locked");
}

TEST_F (SplitAndTuningTest, LockedPlacementInsideASavedChopSplitsInstead)
{
    analyse ({ 10.0 });
    setPool ({ { 40.0, 60.0, "Chop 1", 0 } });

    // 40 percent is exactly where the chop starts, which does not count as inside, so a point is
    // locked. At 50 percent the chop is split instead and the locked points stay as they were.
    commands.splitting.placeLockedChop (-1, 0.4f);
    EXPECT_EQ (lockedPositions(), "40/1000") << "a chop's start is not inside it";

    commands.splitting.placeLockedChop (-1, 0.5f);
    EXPECT_EQ (pool().count, 2) << "split, not placed";
    EXPECT_EQ (lockedPositions(), "40/1000");

    // A split refused because the pool is full must not fall back to locking a point at that
    // position.
    Model::SavedChops full;
    full.count = 20;
    full.chops[0].startPercent = 40.0;
    full.chops[0].endPercent = 60.0;
    session.getTrack (0).savedChops.store (full);
    commands.splitting.placeLockedChop (-1, 0.5f);
    EXPECT_EQ (hint.get(), "Pool is full: this page already holds 20 saved chops");
    EXPECT_EQ (lockedPositions(), "40/1000");
}

TEST_F (SplitAndTuningTest, TuningSettersClampAndAutoRoundInOneUndoStep)
{
    // The setter is 0 for speed, 1 for pitch and 2 for the tempo adjustment. The revisions count
    // is 1 for the value itself plus 1 if a tempo correction follows.
    struct Case { const char* name; Tuning before; bool autoRound; int setter; float value; float speed; float pitch; float adjustment; int revisions; };
    // 90 BPM one semitone up is about 95.35, so rounding to 95 stores an adjustment near -0.35.
    // 120 plus 3.4 gives 123.4, which rounds to 123 and leaves 3. In the clamped row, 300 at half
    // a semitone is about 308.79; with 119.8 added it rounds to 429, which would need 120.2 and is
    // cut to 120. Pitch does not enter the tempo, so it triggers no correction.
    const std::vector<Case> cases {
        { "speed 30 stores 24", { 120, 0, 0, 0 }, false, 0, 30.0f, 24.0f, 0.0f, 0.0f, 1 },
        { "pitch -30 stores -24", { 120, 0, 0, 0 }, true, 1, -30.0f, 0.0f, -24.0f, 0.0f, 1 },
        { "adjustment 200 stores 120", { 120, 0, 0, 0 }, false, 2, 200.0f, 0.0f, 0.0f, 120.0f, 1 },
        { "90 BPM at speed 1 rounds to 95", { 90, 0, 0, 0 }, true, 0, 1.0f, 1.0f, 0.0f, 95.0f - 90.0f * std::pow (2.0f, 1.0f / 12.0f), 2 },
        { "adjustment 3.4 rounds to 3", { 120, 0, 0, 0 }, true, 2, 3.4f, 0.0f, 0.0f, 3.0f, 2 },
        { "within 0.005 is left", { 120, 0, 0, 0 }, true, 2, 3.004f, 0.0f, 0.0f, 3.004f, 1 },
        { "auto-round off", { 90, 0, 0, 0 }, false, 0, 1.0f, 1.0f, 0.0f, 0.0f, 1 },
        { "pitch never rounds", { 90.5f, 0, 0, 0 }, true, 1, 2.0f, 0.0f, 2.0f, 0.0f, 1 },
        { "correction clamped", { 300, 0, 0, 119.8f }, true, 0, 0.5f, 0.5f, 0.0f, 120.0f, 2 },
    };

    for (const auto& c : cases)
    {
        undoManager.clearUndoHistory();
        setTuning (c.before);
        session.getTrack (0).autoRoundTempo.enabled = c.autoRound;
        const auto revision = session.modelRevision.load();

        if (c.setter == 0)
            commands.tuning.setTrackSpeed (true, c.value);
        else if (c.setter == 1)
            commands.tuning.setTrackPitch (true, c.value);
        else
            commands.tuning.setTrackTempoAdjustment (true, c.value);

        const auto& track = session.getTrack (0);
        EXPECT_EQ (track.speed.speedSemitone.load(), c.speed) << c.name;
        EXPECT_EQ (track.pitch.pitchSemitone.load(), c.pitch) << c.name;
        // The correction comes out of float arithmetic with a power of two, hence the tolerance;
        // speed and pitch are stored as given or clamped and must match exactly.
        EXPECT_NEAR (track.tempo.bpmPlusMinus.load(), c.adjustment, 1.0e-4f) << c.name;

        EXPECT_EQ (session.modelRevision.load(), revision + c.revisions) << c.name << ": a correction is a second edit";

        // Although a correction raises the revision a second time, one undo has to take back both
        // edits and leave the history empty.
        UndoableStateCommand::undoEdit (session, undoManager);
        EXPECT_EQ (track.speed.speedSemitone.load(), c.before.speed) << c.name << ": one undo";
        EXPECT_EQ (track.tempo.bpmPlusMinus.load(), c.before.adjustment) << c.name << ": one undo";
        EXPECT_FALSE (undoManager.canUndo()) << c.name;
    }

    setTuning ({ 90, 0, 0, 0 });
    session.getTrack (0).autoRoundTempo.enabled = true;
    commands.tuning.setTrackSpeed (true, 1.0f);
    EXPECT_EQ (effectiveTempo(), 95.0f);
}

TEST_F (SplitAndTuningTest, SettersEditTheTrackOfTheActivePage)
{
    struct Case { int page; int track; };
    // Pages 1 to 9 show tracks 0 to 8. Page 0 and below use track 0, and pages above 9 use track
    // 8.
    const std::vector<Case> cases { { 0, 0 }, { -3, 0 }, { 1, 0 }, { 5, 4 }, { 9, 8 }, { 12, 8 } };

    for (const auto& c : cases)
    {
        session.activePage = c.page;
        // The page number doubles as the pitch, so a write to the wrong track would show up as a
        // wrong value.
        commands.tuning.setTrackPitch (true, (float) c.page);
        EXPECT_EQ (session.getTrack (c.track).pitch.pitchSemitone.load(), (float) c.page) << "page " << c.page;
    }
}

TEST_F (SplitAndTuningTest, KeyTextsNameTheShiftedNote)
{
    struct Case { int key; float speed; float pitch; const char* text; };
    // Speed and pitch add up to the shift. A fraction from 0.25 to 0.75 names both neighbours,
    // anything closer to a note names that one: 0.75 gives "C / C#" and 0.8 gives "C#". Octaves
    // wrap, so key 9 shifted by 13 is 22, which is 10 within the octave, or Bb. Key 40 is limited
    // to 11 and reads B; wrapping would give E. A huge or NaN shift counts as none.
    const std::vector<Case> cases {
        { 0, 0.0f, 0.0f, "C" }, { 0, 2.0f, 0.0f, "D" }, { 0, -1.0f, 0.0f, "B" }, { 0, 0.0f, 0.5f, "C / C#" },
        { 0, -0.5f, 0.0f, "B / C" }, { 0, 0.8f, 0.0f, "C#" }, { 0, -0.8f, 0.0f, "B" }, { 0, 0.25f, 0.0f, "C / C#" },
        { 0, 0.75f, 0.0f, "C / C#" }, { 0, -0.25f, 0.0f, "B / C" }, { 0, -0.75f, 0.0f, "B / C" }, { 0, -13.0f, 0.0f, "B" },
        { 9, 12.0f, 1.0f, "Bb" }, { 11, 1.0f, 0.0f, "C" },
        { 0, 1.0e30f, 0.0f, "C" }, { 0, std::numeric_limits<float>::quiet_NaN(), 0.0f, "C" }, { 40, 0.0f, 0.0f, "B" },
    };

    for (const auto& c : cases)
    {
        auto& track = session.getTrack (6);
        track.key.originalKey = c.key;
        track.speed.speedSemitone = c.speed;
        track.pitch.pitchSemitone = c.pitch;
        EXPECT_EQ (commands.tuning.getTrackKeyText (6), c.text) << c.key << " " << c.speed << " " << c.pitch;
    }

    EXPECT_EQ (commands.tuning.getTrackKeyText (60), commands.tuning.getTrackKeyText (8)) << "index clamped";
}
