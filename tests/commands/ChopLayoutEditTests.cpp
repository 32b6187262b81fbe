/*
 * Drives the chop count and chop mode commands on one track and checks the stored layout, the undo
 * history and what is published to the audio thread. Layouts and counts are mostly written
 * straight into the track record, so only the command under test can leave an undo step. Points
 * are looked up by priority, because a command may sort them into other slots. A count drag runs
 * as begin, any number of steps, then end, and the whole gesture becomes at most one undo step.
 */
#include "CommandTestSession.h"

#include <algorithm>
#include <vector>

namespace
{
class ChopLayoutEditTest : public CommandTestSession
{
protected:
    ChopLayoutEditTest() { session.activePage = page; }

    // The page number is the track index plus one: page 3 goes with track 2, as page 7 goes with
    // track 6 further down.
    static constexpr int page = 3;
    static constexpr int track = 2;

    // Twenty analysed points, point p (priority p + 1) at 4 p + 2 percent; the rest unused.
    static Model::ChopPoints analysed()
    {
        Model::ChopPoints layout;
        layout.analysisValid = true;

        for (int i = 0; i < Model::ChopPoints::capacity; ++i)
        {
            // Slot 9, for example, gets 4 * 9 + 2 = 38 percent and priority 10. Slots from 20 on
            // sit at 100 percent with priority 1000, past the largest count of 40, so no count
            // brings them into use.
            const auto position = i < 20 ? 4.0 * i + 2.0 : 100.0;
            // The fields are position, priority, home position, locked and frozen. Position and
            // home are equal here, so no point counts as moved until a test changes one.
            layout.points[(size_t) i] = { position, i < 20 ? i + 1 : 1000, position, false, false };
        }

        return layout;
    }

    TrackRecord& record() { return session.getTrack (track); }
    int count() { return record().chopCount.chopCount.load(); }
    const Model::ChopPoints& points() { return record().chopPoints.get(); }

    // Finds a point wherever sorting has put it. Only priorities 1 to 20 are unique in an analysed
    // layout; the unused slots share 1000.
    const ChopPoint& pointOfPriority (int priority)
    {
        for (const auto& point : points().points)
            if (point.priority == priority)
                return point;

        // Static because the function returns a reference, which must outlive the call. The
        // failure is recorded, but the test runs on with this empty point.
        static const ChopPoint none {};
        ADD_FAILURE() << "no point of priority " << priority;
        return none;
    }

    // Keeps the slot order, so a caller can check whether the stored points are sorted.
    std::vector<double> positions()
    {
        std::vector<double> result;

        for (const auto& point : points().points)
            result.push_back (point.positionPercent);

        return result;
    }

    // Runs a whole gesture. The track is named only at the beginning; the steps and the end act on
    // the drag that is open.
    void drag (std::initializer_list<int> steps)
    {
        auto& edits = commands.chopLayout;
        edits.beginChopCountDrag (track);

        for (auto step : steps)
            edits.dragChopCount (step);

        edits.endChopCountDrag();
    }

    juce::String undoName() { return undoManager.getUndoDescription(); }
};
}

// The count is 12 before and after each drag, so only a point that has changed place can justify
// an undo step. A lock keeps a moved point where it is; being frozen does not.
TEST_F (ChopLayoutEditTest, ADragRecordsOneStepFromBeforeItOrNothingWhenNothingMoved)
{
    // Priority 10 (at 38 %) falls out of use at 8 and comes back at 12.
    struct Row { const char* name; bool locked; bool frozen; bool moved; bool records; double positionAfter; };

    const Row rows[] = {
        { "points at home",                          false, false, false, false, 38.0 },
        { "a moved point goes home",                 false, false, true,  true,  38.0 },
        { "a locked moved point stays",              true,  false, true,  false, 39.0 },
        { "a frozen, unlocked moved point goes home", false, true,  true,  true,  38.0 },
    };

    for (const auto& row : rows)
    {
        auto layout = analysed();
        auto& point = layout.points[9];
        point.locked = row.locked;
        point.frozen = row.frozen;
        point.positionPercent = row.moved ? 39.0 : 38.0;
        record().chopPoints.store (layout);
        record().chopCount.chopCount = 12;
        undoManager.clearUndoHistory();
        // Read after the setup, so that the direct stores above are not counted as the drag's own
        // changes.
        const auto revision = session.modelRevision.load();
        const auto notices = session.hostNotices;

        // At count 9, priority 10 is out of use and an unlocked point at 39 returns to its home at
        // 38. Raising the count to 12 again uses the point but does not bring 39 back.
        drag ({ 11, 10, 9, 8, 9, 10, 11, 12 });

        EXPECT_EQ (count(), 12) << row.name;
        EXPECT_EQ (pointOfPriority (10).positionPercent, row.positionAfter) << row.name;

        if (! row.records)
        {
            expectNothingRecorded (revision, notices, row.name);
            continue;
        }

        EXPECT_EQ (undoName(), ChopLayoutEdits::chopCountTransactionName) << row.name;
        EXPECT_EQ (session.modelRevision.load(), revision + 1) << row.name;
        EXPECT_EQ (session.hostNotices, notices + 1) << row.name;

        undoManager.undo();
        EXPECT_EQ (count(), 12) << row.name;
        EXPECT_EQ (pointOfPriority (10).positionPercent, 39.0) << row.name << ": undo puts the moved point back";
        EXPECT_FALSE (undoManager.canUndo()) << row.name << ": one step for the whole drag";
    }
}

TEST_F (ChopLayoutEditTest, EachDragStepReachesTheAudioThreadAtOnceWithoutUndo)
{
    auto layout = analysed();
    layout.points[9].positionPercent = 39.0;
    record().chopPoints.store (layout);
    const auto revision = session.modelRevision.load();
    const auto notices = session.hostNotices;
    auto& edits = commands.chopLayout;

    edits.beginChopCountDrag (track);
    session.activePage = 7;   // the drag stays with the track it began on
    // Taken once the drag is open, so the differences below count only the publications of the
    // steps and the end.
    const auto pointsRevision = points().revision;
    edits.dragChopCount (8);

    EXPECT_EQ (count(), 8);
    EXPECT_EQ (pointOfPriority (10).positionPercent, 38.0);
    EXPECT_EQ (points().revision, pointsRevision + 1);
    EXPECT_EQ (record().chopPoints.take().revision, pointsRevision + 1) << "published to the audio thread's mailbox";
    // Track 6 belongs to the page switched to above and must keep the default count of 12.
    EXPECT_EQ (session.getTrack (6).chopCount.chopCount.load(), 12);
    expectNothingRecorded (revision, notices, "during the drag");

    edits.dragChopCount (8);
    EXPECT_EQ (points().revision, pointsRevision + 1) << "the same count again stores nothing";

    // The end publishes once, the final points: the state from before the drag is not published
    // again on the way, so the audio thread never plays it for a block.
    edits.endChopCountDrag();
    EXPECT_EQ (points().revision, pointsRevision + 2) << "one publication at the end";
    EXPECT_EQ (record().chopPoints.take().revision, pointsRevision + 2);
    EXPECT_EQ (pointOfPriority (10).positionPercent, 38.0);
    EXPECT_EQ (count(), 8);
    EXPECT_EQ (undoName(), ChopLayoutEdits::chopCountTransactionName);
    undoManager.undo();
    EXPECT_EQ (count(), 12);
    EXPECT_EQ (pointOfPriority (10).positionPercent, 39.0);

    // The only step has just been undone, so a second end that recorded anything would make undo
    // available again.
    edits.endChopCountDrag();
    EXPECT_FALSE (undoManager.canUndo()) << "an end without a drag does nothing";
}

// The rows build on each other: 12, 8, 8, 12, 40, 0. That makes four changes and four undo steps,
// since repeating 8 records nothing and requests are clamped to 0 to 40.
TEST_F (ChopLayoutEditTest, ACountSetWithoutADragIsItsOwnStep)
{
    struct Row { const char* name; int requested; int countAfter; };

    const Row rows[] = {
        { "down to 8",             8,  8 },
        { "the same count again",  8,  8 },
        { "back to the default",   12, 12 },
        { "above the range",       55, 40 },
        { "below the range",       -3, 0 },
    };

    int steps = 0;

    for (const auto& row : rows)
    {
        const auto before = count();
        commands.chopLayout.setChopCount (track, row.requested);
        EXPECT_EQ (count(), row.countAfter) << row.name;
        steps += row.countAfter != before ? 1 : 0;
    }

    // Each undo must succeed, and together they must use up the history, which shows that no step
    // was merged or added.
    for (int s = 0; s < steps; ++s)
        EXPECT_TRUE (undoManager.undo());

    EXPECT_EQ (count(), 12);
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (ChopLayoutEditTest, LoweringTheCountRehomesAndSortsOnlyAnAnalysedLayout)
{
    auto layout = analysed();
    // Its home stays at 4 * 15 + 2 = 62 percent, where it must return once the count of 8 leaves
    // priority 16 out of use.
    layout.points[15].positionPercent = 1.0;   // priority 16, moved before every other point
    layout.points[3].positionPercent = 50.0;   // priority 4 stays in use where it was moved
    layout.points[3].originalPositionPercent = 14.0;

    for (const auto valid : { false, true })
    {
        layout.analysisValid = valid;
        // Both passes start from the same layout and count, so the result of the first cannot
        // affect the second.
        record().chopPoints.store (layout);
        record().chopCount.chopCount = 12;
        undoManager.clearUndoHistory();

        commands.chopLayout.setChopCount (track, 8);

        EXPECT_EQ (count(), 8);
        EXPECT_EQ (undoName(), ChopLayoutEdits::chopCountTransactionName);

        if (! valid)
        {
            EXPECT_TRUE (chopLayoutsEqual (points(), layout)) << "without an analysis only the count changes";
            continue;
        }

        EXPECT_EQ (pointOfPriority (16).positionPercent, 62.0);
        EXPECT_EQ (pointOfPriority (4).positionPercent, 50.0);
        const auto after = positions();
        // Priority 4 at 50 percent now lies beyond points that followed it, so its old slot would
        // break the order.
        EXPECT_TRUE (std::is_sorted (after.begin(), after.end()));
    }

    // Equal positions: the lower priority first.
    Model::ChopPoints tied = analysed();
    tied.points[0] = { 5.0, 30, 5.0, false, false };
    tied.points[1] = { 5.0, 2, 5.0, false, false };
    // A count of 40 keeps priority 30 in use, so no point has to go home and the swap comes from
    // the sort alone.
    ChopLayoutEdits::rehomeForChopCount (tied, 40);
    EXPECT_EQ (tied.points[0].priority, 2);
    EXPECT_EQ (tied.points[1].priority, 30);
}

// Each ranking starts at its own base, so the position of the first point tells which one was
// copied in: 0, 50 or 70, or 33 if the points were left alone.
TEST_F (ChopLayoutEditTest, TheModeToggleSwitchesToTheOtherRankingOfTheStemsPlayed)
{
    // Rankings at their own bases: the full mix's transient at 0, spacey at 50; stem 2's spacey at 70.
    const auto ranking = [] (double base)
    {
        ChopPointList list;

        for (int i = 0; i < (int) list.size(); ++i)
            list[(size_t) i] = { base + i * 0.1, i + 1, base + i * 0.1, false, false };

        return list;
    };

    struct Row { const char* name; int modeBefore; int stemMode; bool valid; int modeAfter; double firstMarker; };

    const Row rows[] = {
        { "transient to spacey",          0, 0, true,  1, 50.0 },
        { "spacey to transient",          1, 0, true,  0, 0.0 },
        { "an unknown mode goes spacey",  7, 0, true,  1, 50.0 },
        { "the stem the track plays",     0, 2, true,  1, 70.0 },
        { "without an analysis",          0, 0, false, 1, 33.0 },
    };

    for (const auto& row : rows)
    {
        Model::ChopPoints layout;
        layout.analysisValid = row.valid;
        layout.transientRanking = ranking (0.0);
        layout.spaceyRanking = ranking (50.0);
        // Stem rankings are indexed from zero while stem mode 0 means the full mix, so stem mode 2
        // reads index 1.
        layout.stemSpaceyRankings[1] = ranking (70.0);
        layout.stemRankingValid[1] = true;
        layout.points = ranking (33.0);
        record().chopPoints.store (layout);
        record().chopMode.chopMode = row.modeBefore;
        record().stemMode.stemMode = row.stemMode;
        undoManager.clearUndoHistory();

        commands.chopLayout.toggleChopMode (track);

        EXPECT_EQ (record().chopMode.chopMode.load(), row.modeAfter) << row.name;
        EXPECT_EQ (points().points[0].positionPercent, row.firstMarker) << row.name;
        EXPECT_EQ (undoName(), ChopLayoutEdits::chopModeTransactionName) << row.name;

        // Undo restores the mode exactly as it was, even the unknown 7, together with the points.
        undoManager.undo();
        EXPECT_EQ (record().chopMode.chopMode.load(), row.modeBefore) << row.name;
        EXPECT_TRUE (chopLayoutsEqual (points(), layout)) << row.name << ": undo restores the points";
    }
}

// Here a frozen point keeps its moved position just as a locked one does, unlike when the chop
// count is lowered.
TEST_F (ChopLayoutEditTest, TheModeToggleCarriesLockedAndFrozenPointsAndDropsHandMovedOnes)
{
    auto layout = analysed();
    // Both rankings hold the same home positions, so any position that differs after the toggles
    // was carried over from the user's points.
    layout.spaceyRanking = analysed().points;
    layout.transientRanking = analysed().points;
    layout.points[2] = { 11.5, 3, 10.0, true, false };    // locked and moved
    layout.points[5] = { 23.5, 6, 22.0, false, true };    // frozen and moved
    layout.points[8] = { 35.5, 9, 34.0, false, false };   // moved by hand only
    record().chopPoints.store (layout);

    commands.chopLayout.toggleChopMode (track);
    commands.chopLayout.toggleChopMode (track);

    std::vector<double> userPoints;

    for (const auto& point : points().points)
        if (point.locked || point.frozen)
            userPoints.push_back (point.positionPercent);

    // Exactly two entries: carrying the points through two toggles neither duplicates nor loses
    // one.
    EXPECT_EQ (userPoints, (std::vector<double> { 11.5, 23.5 }));
    EXPECT_EQ (pointOfPriority (9).positionPercent, 34.0) << "a moved free point is replaced by its ranking position";
    EXPECT_EQ (record().chopMode.chopMode.load(), 0);

    EXPECT_TRUE (undoManager.undo());
    EXPECT_TRUE (undoManager.undo());
    EXPECT_TRUE (chopLayoutsEqual (points(), layout)) << "two clicks, two undo steps";
}
