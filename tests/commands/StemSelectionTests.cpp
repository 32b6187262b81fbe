/*
 * Covers how stem choices are coded, how the solo and layer buttons change them, when a separation
 * is requested, and which markers a track shows afterwards. A choice is stored as one number per
 * track; the commands turn it into a set of stems, edit the set and turn it back. The selection
 * then picks a ranking, and markers the user has locked or frozen are carried over into it.
 * Rankings in the test layout sit at distinct positions, so the first marker is enough to tell
 * which list was used.
 */
#include "CommandTestSession.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace
{
class StemSelectionTest : public CommandTestSession
{
protected:
    // The stem buttons take no track argument and act on the active page, so the page set here and
    // the track constant below must stay in step.
    StemSelectionTest()
    {
        status->stemEngineAvailable = true;
        session.activePage = 2;   // track 1
    }

    static constexpr int track = 1;

    int code() const { return session.getTrack (track).stemMode.stemMode.load(); }
    void setCode (int c) { session.getTrack (track).stemMode.stemMode = c; }
    // Puts the outcome of a separation straight into the status, so the tests can choose any state
    // without running one.
    void setStemStatus (int s) { status->jobs.stemSeparationStatus[(size_t) track] = s; }

    // A ranking whose entry i sits at base + i with priority i + 1, so a marker tells its list.
    static ChopPointList ranking (double base)
    {
        ChopPointList list;

        // Position and priority grow together, so the first entry is the strongest and the last
        // the weakest. The positions are labels, not real percentages, and run far beyond 100.
        // Both flags are off, so nothing is locked or frozen to begin with.
        for (int i = 0; i < (int) list.size(); ++i)
            list[(size_t) i] = { base + i, i + 1, base + i, false, false };

        return list;
    }

    // Every list at its own base: full mix 0 (transient) and 100 (spacey), stem k at 1000 k (and
    // + 100 spacey), the stem set of drums and bass (mask 10) at 5000.
    static Model::ChopPoints analysedLayout()
    {
        Model::ChopPoints layout;
        layout.analysisValid = true;
        layout.transientRanking = ranking (0.0);
        layout.spaceyRanking = ranking (100.0);

        for (int s = 0; s < 4; ++s)
        {
            // Stem numbers start at 1 but the arrays at 0: drums, stem 2, are at index 1 and start
            // at 2000.
            layout.stemTransientRankings[(size_t) s] = ranking (1000.0 * (s + 1));
            layout.stemSpaceyRankings[(size_t) s] = ranking (1000.0 * (s + 1) + 100.0);
            layout.stemRankingValid[(size_t) s] = true;
        }

        // Mask 10 is 2 + 8, the bits of stems 2 and 4. The set is kept in slot 2 rather than the
        // first, so it is found only by comparing masks.
        layout.stemCombos[2].mask = 10;
        layout.stemCombos[2].transientRanking = ranking (5000.0);
        layout.stemCombos[2].spaceyRanking = ranking (5100.0);
        layout.points = ranking (0.0);
        return layout;
    }

    const Model::ChopPoints& layout() const { return session.getTrack (track).chopPoints.get(); }
};
}

TEST_F (StemSelectionTest, CodesAndMasksConvertByOneRule)
{
    struct Row { int code; int mask; };
    // Code 0 is the full mix, 1 to 4 are single stems with mask 1 << (code - 1), and 16 plus a
    // mask is a set: 19 is 16 + 3, stems 1 and 2. Codes 5 to 15, negative ones, those above 31 and
    // the set of all four stems give mask 0, the full mix.
    const Row masks[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 8 }, { 5, 0 }, { 15, 0 }, { 16, 0 }, { 17, 1 },
                          { 19, 3 }, { 23, 7 }, { 30, 14 }, { 31, 0 }, { 32, 0 }, { -1, 0 } };

    for (const auto& row : masks)
        EXPECT_EQ (stemMaskForMode (row.code), row.mask) << "code " << row.code;

    // The way back prefers the short form: mask 1 becomes 1, not 17, so code 17 does not survive a
    // round trip. Mask 15, with all stems on, becomes 0.
    const Row codes[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 8 }, { 19, 3 }, { 23, 7 }, { 30, 14 }, { 0, 15 } };

    for (const auto& row : codes)
        EXPECT_EQ (stemModeForMask (row.mask), row.code) << "mask " << row.mask;
}

TEST_F (StemSelectionTest, ButtonsSoloAndLayerStems)
{
    struct Press { int stem; bool layer; int codeAfter; };
    struct Row { const char* name; int start; std::vector<Press> presses; };

    // In the first row code 1 has mask 1; layering stem 2 gives mask 3, code 19; dropping stem 1
    // leaves mask 2, code 2; dropping stem 2 leaves the full mix. Code 23 holds three stems, and
    // adding the fourth gives mask 15, which is stored as 0. Soloing a stem that is already heard,
    // alone or in a layer, also returns to the full mix.
    const Row rows[] = {
        { "layer drums, drop vocals, drop drums", 1, { { 2, true, 19 }, { 1, true, 2 }, { 2, true, 0 } } },
        { "the fourth stem is the full mix", 23, { { 4, true, 0 } } },
        { "solo the stem heard alone", 2, { { 2, false, 0 } } },
        { "solo a stem of a layer", 19, { { 1, false, 0 } } },
        { "solo another stem", 1, { { 3, false, 3 } } },
        { "layering on the full mix solos", 0, { { 4, true, 4 } } },
        { "stems outside 1..4 do nothing", 1, { { 0, false, 1 }, { 0, true, 1 }, { 5, false, 1 }, { -1, true, 1 } } },
    };

    // With the stems ready, none of the presses has a reason to ask for a separation, which the
    // check after the loop relies on.
    setStemStatus (JobFlags::stemsDone);

    for (const auto& row : rows)
    {
        setCode (row.start);
        undoManager.clearUndoHistory();
        int steps = 0;

        for (const auto& press : row.presses)
        {
            const auto before = code();

            if (press.layer)
                commands.stems.toggleStemInMix (press.stem);
            else
                commands.stems.selectSoloStem (press.stem);

            EXPECT_EQ (code(), press.codeAfter) << row.name << ", stem " << press.stem;
            // Only presses that change the code count as steps, so a row made up of ignored stems
            // must leave the undo history empty.
            steps += press.codeAfter != before ? 1 : 0;
        }

        EXPECT_EQ (undoManager.canUndo(), steps > 0) << row.name;
    }

    EXPECT_TRUE (takePosted (EngineRequest::Kind::separateStems).empty());
}

TEST_F (StemSelectionTest, StemsAreSeparatedWhenNeitherRunningNorDone)
{
    struct Row { const char* name; bool engine; int stemStatus; int codeAfter; bool requested; };

    // Absent, failed and released stems are requested again; running or finished ones are not. If
    // the sample is too long or there is no engine, the choice itself is refused and the code
    // stays 0.
    const Row rows[] = {
        { "idle",                 true,  JobFlags::stemsNone,     2, true },
        { "running",              true,  JobFlags::stemsRunning,  2, false },
        { "done",                 true,  JobFlags::stemsDone,     2, false },
        { "failed",               true,  JobFlags::stemsFailed,   2, true },
        { "released to disk",     true,  JobFlags::stemsReleased, 2, true },
        { "too long",             true,  JobFlags::stemsTooLong,  0, false },
        { "no stem engine",       false, JobFlags::stemsNone,     0, false },
    };

    for (const auto& row : rows)
    {
        setCode (0);
        undoManager.clearUndoHistory();
        status->jobs.stemsRequested[(size_t) track] = false;
        status->stemEngineAvailable = row.engine;
        setStemStatus (row.stemStatus);

        commands.stems.selectSoloStem (2);

        EXPECT_EQ (code(), row.codeAfter) << row.name;
        // All posted requests are drained into one list because two kinds have to be counted from
        // the same batch.
        std::vector<EngineRequest> posted;
        requests.serve ([&] (const EngineRequest& r) { posted.push_back (r); });
        const auto separations = std::count_if (posted.begin(), posted.end(), [] (const EngineRequest& r) { return r.kind == EngineRequest::Kind::separateStems; });
        // The first entry is looked at only when exactly one separation was found, so an empty
        // list is never indexed.
        EXPECT_EQ (separations == 1 && posted[0].track == track, row.requested) << row.name;

        // The engine marks the stems as asked for, with a separation or without.
        const auto marks = std::count_if (posted.begin(), posted.end(), [] (const EngineRequest& r) { return r.kind == EngineRequest::Kind::markStemsAsked; });
        // An accepted choice posts exactly one of the two kinds; a refused one posts neither.
        EXPECT_EQ (separations + marks == 1, row.codeAfter != 0) << row.name;
        EXPECT_EQ (undoManager.canUndo(), row.codeAfter != 0) << row.name;
    }
}

// After a failure the full mix plays whatever was chosen (a restored track whose stems were not in
// the cache, a separation that failed): a click on a chosen stem separates, it does not turn it off.
TEST_F (StemSelectionTest, AClickOnAChosenStemWhoseStemsFailedSeparates)
{
    struct Row { const char* name; int start; int stem; bool layer; int codeAfter; };
    // With failed stems the old choice counts as the full mix. Soloing 2 on code 2 therefore stays
    // 2, where with finished stems it would go to 0, and layering stem 1 onto code 2 gives 1
    // instead of 19.
    const Row rows[] = {
        { "solo the chosen stem", 2, 2, false, 2 },
        { "layer onto the chosen stem", 2, 2, true, 2 },
        { "layer another stem", 2, 1, true, 1 },
        { "solo a stem of the chosen set", 19, 1, false, 1 },
    };

    for (const auto& row : rows)
    {
        setCode (row.start);
        setStemStatus (JobFlags::stemsFailed);
        status->jobs.stemsRequested[(size_t) track] = false;

        if (row.layer)
            commands.stems.toggleStemInMix (row.stem);
        else
            commands.stems.selectSoloStem (row.stem);

        EXPECT_EQ (code(), row.codeAfter) << row.name;
        const auto separations = takePosted (EngineRequest::Kind::separateStems);
        EXPECT_TRUE (separations.size() == 1 && separations[0].track == track) << row.name << ": the engine marks the stems as asked for";
    }
}

TEST_F (StemSelectionTest, MarkersFollowTheRankingOfTheChosenStems)
{
    // The change adjusts a fresh layout for one row; an empty function means the layout is used as
    // built. Chop mode 0 reads the transient lists and 1 the spacey ones.
    struct Row { const char* name; int chopMode; int code; std::function<void (Model::ChopPoints&)> change; double firstMarker; };

    // Code 20 is 16 + 4, a set holding only stem 3, and must use that stem's own ranking at 3000.
    // Code 26 is 16 + 10 and finds the ranked set at 5000. Missing rankings, unranked sets and
    // undefined codes fall back to the full mix of the same chop mode. Code 16 has mask 0 and must
    // not match a record whose mask is 0 as well.
    const Row rows[] = {
        { "full mix",                    0, 0,  {}, 0.0 },
        { "full mix, spacey",            1, 0,  {}, 100.0 },
        { "drums",                       0, 2,  {}, 2000.0 },
        { "bass, spacey",                1, 4,  {}, 4100.0 },
        { "one stem written as a set",   0, 20, {}, 3000.0 },
        { "drums without a ranking",     0, 2,  [] (Model::ChopPoints& p) { p.stemRankingValid[1] = false; }, 0.0 },
        { "drums and bass",              0, 26, {}, 5000.0 },
        { "a set never ranked",          1, 19, {}, 100.0 },
        { "an empty record never fits",  0, 16, [] (Model::ChopPoints& p) { p.stemCombos[0].mask = 0; }, 0.0 },
        { "an undefined code",           0, 9,  {}, 0.0 },
    };

    for (const auto& row : rows)
    {
        auto layout = analysedLayout();

        // Calling an empty std::function throws, so rows without a change have to be skipped.
        if (row.change)
            row.change (layout);

        const auto markers = StemSelection::markersForStemMode (layout, row.chopMode, row.code);
        EXPECT_EQ (markers[0].positionPercent, row.firstMarker) << row.name;
    }
}

TEST_F (StemSelectionTest, LockedMarkersTakeTheWeakestEntriesAndTheSurplusIsDropped)
{
    auto layout = analysedLayout();
    // One marker is locked, one frozen and one both, since either flag is enough to keep it. Their
    // half positions cannot be mistaken for ranking entries, which sit at whole numbers.
    layout.points[10] = { 10.5, 7, 10.5, true, false };
    layout.points[20] = { 20.5, 3, 20.5, false, true };
    layout.points[30] = { 30.5, 9, 30.5, true, true };
    session.getTrack (track).chopPoints.store (layout);
    session.getTrack (track).chopMode.chopMode = 0;

    commands.stems.setTrackStemMode (track, 2);

    // The local variable hides the method of the same name, hence the explicit this.
    const auto& points = this->layout().points;
    std::vector<double> kept;
    std::vector<int> priorities;

    for (const auto& point : points)
    {
        if (point.locked || point.frozen)
            kept.push_back (point.positionPercent);

        priorities.push_back (point.priority);
    }

    EXPECT_EQ (kept, (std::vector<double> { 10.5, 20.5, 30.5 }));
    EXPECT_TRUE (std::is_sorted (points.begin(), points.end(), chopPointComesBefore));
    // The largest priorities are the weakest entries. Those from 62 up have made room for the
    // three kept markers, so none may be left.
    EXPECT_EQ (std::count_if (priorities.begin(), priorities.end(), [] (int p) { return p >= 62; }), 0);
    EXPECT_EQ (points[0].positionPercent, 10.5);
    EXPECT_EQ (code(), 2);
    EXPECT_EQ (undoManager.getUndoDescription(), "Stem Selection");

    // Only two entries can be replaced: the third marker is dropped.
    auto scarce = analysedLayout();
    // Entries with priority -1 cannot be replaced. Just two are given a real priority again, which
    // leaves room for two of the three locked markers.
    for (auto& entry : scarce.stemTransientRankings[1])
        entry.priority = -1;
    scarce.stemTransientRankings[1][0].priority = 1;
    scarce.stemTransientRankings[1][1].priority = 2;
    scarce.points[10] = { 10.5, 7, 10.5, true, false };
    scarce.points[20] = { 20.5, 3, 20.5, true, false };
    scarce.points[30] = { 30.5, 9, 30.5, true, false };

    const auto markers = StemSelection::markersForStemMode (scarce, 0, 2);
    const auto locked = std::count_if (markers.begin(), markers.end(), [] (const ChopPoint& p) { return p.locked; });
    // The markers at 10.5 and 20.5 get the two places, and the one at 30.5 is lost.
    EXPECT_EQ (locked, 2);
    EXPECT_EQ (markers[0].positionPercent, 10.5);
    EXPECT_EQ (markers[1].positionPercent, 20.5);
}

TEST_F (StemSelectionTest, WithoutAnAnalysisOnlyTheCodeChangesAndUndoBringsBothBack)
{
    auto layout = analysedLayout();
    layout.analysisValid = false;
    session.getTrack (track).chopPoints.store (layout);
    // Has to be a copy: the method returns a reference to the stored layout, which the command is
    // about to replace.
    const auto before = this->layout();

    commands.stems.setTrackStemMode (track, 3);
    EXPECT_EQ (code(), 3);
    // The points are stored inline, so sizeof covers their full content and a byte comparison
    // proves that none has moved.
    EXPECT_EQ (std::memcmp (this->layout().points.data(), before.points.data(), sizeof (before.points)), 0);
    // The revision goes up by one even though the points stay the same.
    EXPECT_EQ (this->layout().revision, before.revision + 1);

    session.getTrack (track).chopPoints.store (analysedLayout());
    commands.stems.setTrackStemMode (track, 2);
    EXPECT_EQ (this->layout().points[0].positionPercent, 2000.0);

    ASSERT_TRUE (UndoableStateCommand::undoEdit (session, undoManager));
    // Code and markers are restored by the same undo: the code returns to 3 and the first marker
    // from 2000 to 0, the state just before the last choice.
    EXPECT_EQ (code(), 3);
    EXPECT_EQ (this->layout().points[0].positionPercent, 0.0);

    // The same code again is still a step of its own.
    commands.stems.setTrackStemMode (track, 3);
    EXPECT_TRUE (undoManager.canUndo());
}
