/*
 * Checks the pool of saved chops and the chop points it is filled from: how points are ordered,
 * compared and selected, how a position snaps to an anchor, and how chops are saved, deleted and
 * duplicated. It also covers the copy of the voice slots for display. Layouts, frames and pools
 * are replaced whole in a track, so the tests edit a local value and store it before running a
 * command. Results are then read from the pool, the hint text and the undo and revision state.
 */
#include "CommandTestSession.h"

#include <cmath>
#include <limits>

namespace
{
class SavedChopPoolTest : public CommandTestSession {};
}

// Points sort by position and, at equal positions, by the lower priority number, so 20 with
// priority 4 comes before 20 with priority 9. NaN compares false with every number, so a plain
// less-than would not give the sort a consistent order; the comparison has to place NaN
// explicitly.
TEST_F (SavedChopPoolTest, ChopPointOrderPutsNotANumberLastAndBreaksTiesByPriority)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<ChopPoint> points { { 50.0, 3 }, { nan, 1 }, { 20.0, 9 }, { 50.0, 2 }, { 20.0, 4 } };
    // This marks the point at 50 with priority 3, which ends up at index 3.
    points[0].placementWeight = 7.0;

    sortChopPointsForEditor (points.data(), points.data() + points.size());

    const std::vector<std::pair<double, int>> expected { { 20.0, 4 }, { 20.0, 9 }, { 50.0, 2 }, { 50.0, 3 } };
    // Covers the four real positions only. NaN never equals itself, so the fifth point needs the
    // isnan check below.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (points[i].positionPercent, expected[i].first) << i;
        EXPECT_EQ (points[i].priority, expected[i].second) << i;
    }
    EXPECT_TRUE (std::isnan (points[4].positionPercent));
    EXPECT_EQ (points[3].placementWeight, 7.0) << "the weight moves with its point";
}

// The weight, the revision and the combo use stamps may differ between equal layouts. Positions,
// locks, rankings, combo masks and the mirrored flag may not. A field added to the layout needs
// the same decision, and a row here.
TEST_F (SavedChopPoolTest, LayoutEqualityIgnoresOnlyPlacementWeightAndBookkeeping)
{
    struct Case { const char* name; void (*change) (Model::ChopPoints&); bool equal; };
    const std::vector<Case> cases {
        { "placement weight", [] (Model::ChopPoints& c) { c.points[3].placementWeight = 1.0; }, true },
        { "revision", [] (Model::ChopPoints& c) { c.revision = 9; }, true },
        { "combo stamp", [] (Model::ChopPoints& c) { c.comboStamp = 9; c.stemCombos[1].lastUse = 4; }, true },
        { "mirrored", [] (Model::ChopPoints& c) { c.mirroredForReverse = true; }, false },
        { "locked", [] (Model::ChopPoints& c) { c.points[5].locked = true; }, false },
        { "stem ranking", [] (Model::ChopPoints& c) { c.stemSpaceyRankings[2][7].priority = 3; }, false },
        { "combo mask", [] (Model::ChopPoints& c) { c.stemCombos[3].mask = 5; }, false },
        { "not a number", [] (Model::ChopPoints& c) { c.points[0].positionPercent = std::nan (""); }, false },
    };

    for (const auto& c : cases)
    {
        auto layout = std::make_unique<Model::ChopPoints>();
        // A full copy, so the two layouts differ only in what the row changes.
        auto changed = std::make_unique<Model::ChopPoints> (*layout);
        c.change (*changed);
        EXPECT_EQ (chopLayoutsEqual (*layout, *changed), c.equal) << c.name;
    }
}

// A chop count of 5 admits 10, 20, 30, 32 and 40, and the frozen 55 is added although it lies past
// the count; 70 never appears. The saved chop from 20 to 40 then hides 32, but not the locked 30
// and not the points on its own ends. With a chop count of 0 only the locked and the frozen point
// remain, and an analysis that isn't valid gives nothing, pinned or not.
TEST_F (SavedChopPoolTest, ActiveChopPointsFollowCountLocksAndSavedChops)
{
    struct Case { const char* name; bool valid; int chopCount; int poolCount; bool include; std::vector<double> expected; };
    const std::vector<Case> cases {
        { "analysis not valid", false, 64, 1, true, {} },
        { "chop count 0: pinned only", true, 0, 0, false, { 30.0, 55.0 } },
        { "inside the saved chop dropped", true, 5, 1, false, { 10.0, 20.0, 30.0, 40.0, 55.0 } },
        { "include flag keeps them", true, 5, 1, true, { 10.0, 20.0, 30.0, 32.0, 40.0, 55.0 } },
        { "count above 20 read as 20", true, 5, 25, false, { 10.0, 20.0, 30.0, 40.0, 55.0 } },
        { "count 0 hides nothing", true, 5, 0, false, { 10.0, 20.0, 30.0, 32.0, 40.0, 55.0 } },
        { "negative count hides nothing", true, 5, -3, false, { 10.0, 20.0, 30.0, 32.0, 40.0, 55.0 } },
    };

    for (const auto& c : cases)
    {
        analyse ({ 10.0, 20.0, 30.0, 32.0, 40.0, 55.0, 70.0 });
        auto layout = session.getTrack (0).chopPoints.get();
        layout.analysisValid = c.valid;
        layout.points[2].locked = true;   // 30, inside the saved chop like 32
        layout.points[5].frozen = true;   // 55, past the chop count
        session.getTrack (0).chopPoints.store (layout);
        session.getTrack (0).chopCount.chopCount = c.chopCount;

        Model::SavedChops saved;
        saved.chops[0].startPercent = 20.0;   // a point on either end stays
        saved.chops[0].endPercent = 40.0;
        saved.chops[1].startPercent = 25.0;
        saved.chops[1].endPercent = 35.0;
        // Both entries are filled in every row, so the count alone decides whether they hide
        // anything. With 0 or -3 the point at 32 comes back, and 25 is limited to the capacity
        // before the entries are read.
        saved.count = c.poolCount;
        session.getTrack (0).savedChops.store (saved);

        std::vector<double> positions;
        for (const auto& point : commands.getActiveChopPoints (c.include))
            positions.push_back (point.positionPercent);

        // getActiveChopPositions takes no flag and leaves out the points hidden by saved chops, so
        // rows that include them go through getActiveChopPoints.
        if (c.include && c.valid)
            EXPECT_EQ (positions, c.expected) << c.name;
        else
            EXPECT_EQ (commands.getActiveChopPositions(), c.expected) << c.name;
    }
}

// The return value is the number of busy slots: 0 with nothing playing and 1 once slot 2 is
// filled. A slot keeps its index in the copy, and an idle one reads -1 for its playhead and saved
// chop.
TEST_F (SavedChopPoolTest, VoiceSlotsCopyBusySlotsAndIdleRecords)
{
    std::array<VoiceDisplaySlot, VoiceDisplayStatus::numSlots> slots;
    EXPECT_EQ (commands.copyVoiceSlots (slots), 0);
    EXPECT_EQ (slots[7].playheadPercent, -1.0f);
    EXPECT_EQ (slots[7].savedChopIndex, -1);

    auto& slot = status->voiceDisplay.slots[2];
    slot.track = 4;
    slot.isSaved = true;
    slot.savedIndex = 6;
    slot.chopIndex = -3;
    slot.positionPercent = 12.5f;
    slot.fromPercent = 10.0f;
    slot.toPercent = 20.0f;

    EXPECT_EQ (commands.copyVoiceSlots (slots), 1);
    EXPECT_EQ (slots[2].track, 4);
    EXPECT_EQ (slots[2].isSavedChop, 1);
    EXPECT_EQ (slots[2].savedChopIndex, 6);
    EXPECT_EQ (slots[2].chopIndex, -3) << "play codes pass through";
    EXPECT_EQ (slots[2].rangeToPercent, 20.0f);
}

// A float fraction can't hold most positions exactly, so a close match returns the anchor's own
// double: 0.25 is 25 percent, but the marker's 25.000001 comes back. Anchors are the markers, the
// ends of saved chops and the ends of frames. A position outside the track is held to 0 or 100.
TEST_F (SavedChopPoolTest, SnappingTakesAnAnchorWithinAHundredthOfAPermille)
{
    analyse ({ 25.000001, 60.0 });
    Model::ChopFrames frames;
    frames.count = 1;
    frames.frames[0] = { 80.0, 30.0 };   // ends past the track: its end anchor is 100
    session.getTrack (0).chopFrames.store (frames);
    setPool ({ { 40.0, 50.0, "Chop 1", 0 } });

    // 0.4999999 lies about 0.00001 percent short of 50 and snaps, while 0.60001 lies about 0.001
    // percent past the marker at 60 and stays. Positions that don't snap are expected as the float
    // widened to double and then multiplied by 100; multiplying in float would round differently.
    struct Case { const char* name; float position; double expected; };
    const std::vector<Case> cases {
        { "marker", 0.25f, 25.000001 },
        { "saved chop's end", 0.4999999f, 50.0 },
        { "frame start", 0.8f, 80.0 },
        { "beyond the track", 1.5f, 100.0 },
        { "below the track", -0.5f, 0.0 },
        { "far from every anchor", 0.3300001f, (double) 0.3300001f * 100.0 },
        { "0.001 percent away", 0.60001f, (double) 0.60001f * 100.0 },
    };

    const auto positions = commands.getActiveChopPositions();
    for (const auto& c : cases)
        EXPECT_EQ (commands.pool.snapToChopAnchor (0, positions, pool(), c.position), c.expected) << c.name;
}

// A refusal returns -1 and leaves pool, revision and host notices alone. A range that is empty or
// starts below 0 is refused without a hint; the other reasons each have their text. A width of
// exactly 0.05 percent is still too small.
TEST_F (SavedChopPoolTest, SaveRefusalsWriteTheirHintAndRecordNothing)
{
    struct Case { const char* name; bool analysed; int poolSize; float start; float end; const char* hint; };
    const std::vector<Case> cases {
        { "no chops yet", false, 0, 0.1f, 0.2f, "No chops to save yet: import audio and reveal chops with the slider first" },
        { "start equals end", true, 0, 0.2f, 0.2f, "" },
        { "negative start", true, 0, -0.1f, 0.2f, "" },
        { "0.04 percent", true, 0, 0.1f, 0.1004f, "Not enough free space here: the gap beside the saved chop is too small to hold another one" },
        { "exactly 0.05 percent", true, 0, 0.1f, 0.1005f, "Not enough free space here: the gap beside the saved chop is too small to hold another one" },
        { "pool full", true, 20, 0.91f, 0.95f, "Pool is full: this page already holds 20 saved chops" },
        { "already saved", true, 2, 0.01f, 0.02f, "This chop is already saved as Chop 2" },
    };

    for (const auto& c : cases)
    {
        // History, hint and layout are reset for each row, so a hint or marker left by the
        // previous one can't satisfy the checks. The row without analysis runs on the empty layout
        // stored here.
        undoManager.clearUndoHistory();
        hint.setStatus ({});
        session.getTrack (0).chopPoints.store (Model::ChopPoints {});
        // The markers at 10.0 and 10.05 give both ends of the 0.05 percent row an anchor to snap
        // to, so float rounding doesn't decide its width.
        if (c.analysed)
            analyse ({ 10.0, 10.05, 90.0 });

        Model::SavedChops saved;
        // Entry i covers i to i + 1 percent and is called Chop i + 1. The range 0.01 to 0.02 is
        // therefore entry 1, Chop 2, and a full pool ends at 20 percent, well clear of the range
        // tried at 91.
        for (int i = 0; i < c.poolSize; ++i)
        {
            saved.chops[(size_t) i].startPercent = i;
            saved.chops[(size_t) i].endPercent = i + 1;
            saved.chops[(size_t) i].id = i;
            saved.chops[(size_t) i].setName (("Chop " + juce::String (i + 1)).toRawUTF8());
        }
        saved.count = c.poolSize;
        session.getTrack (0).savedChops.store (saved);

        const auto revision = session.modelRevision.load();
        const auto notices = session.hostNotices;
        EXPECT_EQ (commands.pool.saveChopToPool (c.start, c.end), -1) << c.name;
        EXPECT_EQ (hint.get(), c.hint) << c.name;
        EXPECT_EQ (pool().count, c.poolSize) << c.name;
        expectNothingRecorded (revision, notices, c.name);
    }
}

// Name and id each take the lowest free number on their own: the name Chop 2 and the id 1 are both
// gaps here. The new entry still goes to the end of the pool, at index 2, and the call returns
// that index. The end lies just over 0.05 percent from the start, which is the least a save
// accepts.
TEST_F (SavedChopPoolTest, SaveTakesTheFirstFreeNameIdAndTheGlobalFades)
{
    analyse ({ 10.0, 90.0 });
    setPool ({ { 0.0, 5.0, "Chop 1", 0 }, { 5.0, 8.0, "Chop 3", 2 } });
    // A saved chop takes its fades from the sampler's settings at the time of saving, not the -1
    // of a default entry.
    session.samplerEngineConfig.chopFadeInSeconds = 0.25f;
    const auto revision = session.modelRevision.load();

    EXPECT_EQ (commands.pool.saveChopToPool (0.1f, 0.10050001f), 2) << "0.0501 percent is enough";

    const auto& entry = pool().chops[2];
    EXPECT_EQ (names(), "Chop 1,Chop 3,Chop 2");
    EXPECT_EQ (entry.id, 1);
    EXPECT_EQ (entry.startPercent, 10.0) << "snapped onto the marker";
    EXPECT_EQ (entry.chopFadeInSeconds, 0.25f);
    EXPECT_EQ (entry.envelopeSustainLevel, 1.0f);
    EXPECT_EQ (hint.get(), "Saved Chop 2 to this page's pool");
    EXPECT_EQ (undoManager.getUndoDescription(), "Save Chop To Pool");
    EXPECT_EQ (session.modelRevision.load(), revision + 1);
    EXPECT_EQ (session.hostNotices, 1);
}

// The lowest number whose exact text "Chop n" isn't in use wins. Names are compared as text, so
// "chop 1" and "Chop 01" don't occupy number 1. A negative count is treated as an empty pool.
TEST_F (SavedChopPoolTest, DefaultNamesSkipTakenNumbers)
{
    struct Case { const char* name; std::vector<const char*> names; int count; const char* expected; };
    const std::vector<Case> cases {
        { "empty pool", {}, 0, "Chop 1" },
        { "negative count", {}, -2, "Chop 1" },
        { "gap", { "Chop 1", "Chop 3" }, 2, "Chop 2" },
        { "case counts", { "chop 1" }, 1, "Chop 1" },
        { "all taken", { "Chop 1", "Chop 2" }, 2, "Chop 3" },
        { "leading zero is another name", { "Chop 01" }, 1, "Chop 1" },
    };

    for (const auto& c : cases)
    {
        Model::SavedChops saved;
        for (size_t i = 0; i < c.names.size(); ++i)
            saved.chops[i].setName (c.names[i]);
        saved.count = c.count;
        EXPECT_EQ (makeDefaultSavedChopName (saved), c.expected) << c.name;
    }
}

TEST_F (SavedChopPoolTest, DeleteMovesTheRestUpAndUndoBringsItBack)
{
    // The ids are out of order, so the checks can tell that an id travels with its entry and isn't
    // derived from the index.
    setPool ({ { 0.0, 1.0, "A", 5 }, { 1.0, 2.0, "B", 3 }, { 2.0, 3.0, "C", 9 } });
    hint.set ("before");

    commands.pool.deleteSavedChop (0, 0);
    EXPECT_EQ (names(), "B,C");
    EXPECT_EQ (pool().chops[0].id, 3);
    EXPECT_EQ (pool().chops[2].id, 0);
    EXPECT_EQ (pool().chops[2].chopFadeInSeconds, -1.0f) << "the freed slot holds the default entry";
    EXPECT_EQ (hint.get(), "before") << "no hint";

    UndoableStateCommand::undoEdit (session, undoManager);
    EXPECT_EQ (names(), "A,B,C");
    EXPECT_EQ (pool().chops[0].id, 5);

    // Undo has brought back three entries, so 3 is the first index past the end. None of the calls
    // below may record a step.
    const auto revision = session.modelRevision.load();
    commands.pool.deleteSavedChop (0, 3);
    commands.pool.deleteSavedChop (0, -1);
    commands.pool.duplicateSavedChop (0, 3);
    EXPECT_EQ (session.modelRevision.load(), revision) << "indexes outside the pool are ignored";
}

// A default name such as Chop 2 gets the next free default name; any other name gets " copy"
// added, even if it already ends that way. The copy goes to the end of the pool with the lowest
// free id, 2 beside 0 and 1, and undo isn't involved here.
TEST_F (SavedChopPoolTest, DuplicateAppendsACopyWithANewIdAndName)
{
    // With " copy" added, 61 characters become 66 bytes. The name holds 63, so only " c" of the
    // suffix remains.
    const std::string longName (61, 'x');
    struct Case { const char* name; std::string source; std::string expected; };
    const std::vector<Case> cases {
        { "default name", "Chop 2", "Chop 3" },
        { "user name", "Kick", "Kick copy" },
        { "copy of a copy", "Kick copy", "Kick copy copy" },
        { "cut to 63 bytes", longName, longName + " c" },
    };

    for (const auto& c : cases)
    {
        setPool ({ { 0.0, 10.0, "Chop 1", 0 }, { 10.0, 20.0, c.source.c_str(), 1 } });
        auto source = pool();
        // A changed lane and the loop flag show that the copy takes over the settings and not just
        // the range.
        source.chops[1].pitchLane.count = 3;
        source.chops[1].shouldLoop = true;
        session.getTrack (0).savedChops.store (source);

        commands.pool.duplicateSavedChop (0, 1);

        const auto& copy = pool().chops[2];
        EXPECT_EQ (savedChopName (copy).toStdString(), c.expected) << c.name;
        EXPECT_EQ (copy.id, 2) << c.name;
        EXPECT_EQ (copy.startPercent, 10.0) << c.name;
        EXPECT_TRUE (copy.shouldLoop) << c.name;
        EXPECT_EQ (copy.pitchLane.count, 3) << c.name;
        // The hint counts entries from one, so index 1 copied to index 2 reads as 2 and 3,
        // whatever the chops are called.
        EXPECT_EQ (hint.get(), "Duplicated 2 as 3") << c.name;
    }

    // A full pool refuses a duplicate with the same hint as a save. The check on the count matters
    // because an append here would write past the last entry.
    Model::SavedChops full;
    full.count = Model::SavedChops::capacity;
    session.getTrack (0).savedChops.store (full);
    commands.pool.duplicateSavedChop (0, 4);
    EXPECT_EQ (hint.get(), "Pool is full: this page already holds 20 saved chops");
    EXPECT_EQ (pool().count, 20);
}
