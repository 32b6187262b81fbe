/*
 * Drives the editing commands for markers, saved chops and fixed frames on a session without a
 * running engine, and checks the model, the hint and the undo step they leave. Positions go in as
 * fractions of the track and come out as percent, so 0.15 becomes 15. Most tests are tables of
 * cases that set the model up, clear the history, run one command and compare the result as text.
 * Where a command must also stop playback, the test reads the request posted for the engine.
 */
#include "CommandTestSession.h"

#include <algorithm>
#include <limits>

// The edits the waveform's gestures end in: markers dropped, locked and sent home, saved chops
// moved, resized and merged, frames saved to the pool, removed and slid.
namespace
{
class WaveformEditTest : public CommandTestSession
{
protected:
    const Model::ChopPoints& layout() const { return session.getTrack (0).chopPoints.get(); }
    const Model::ChopFrames& frames (int track = 0) const { return session.getTrack (track).chopFrames.get(); }

    juce::String ranges() const
    {
        juce::StringArray result;

        for (int i = 0; i < pool().count; ++i)
            result.add (savedChopName (pool().chops[(size_t) i]) + "@" + juce::String (pool().chops[(size_t) i].startPercent, 2) + "-"
                        + juce::String (pool().chops[(size_t) i].endPercent, 2));

        return result.joinIntoString (" ");
    }

    // Reads the active points rather than the whole array, so the expected texts list just the
    // markers the analysis was given.
    juce::String markerPositions() const
    {
        juce::StringArray result;

        for (const auto& point : getActiveChopPoints (session, 0, true))
            result.add (juce::String (point.positionPercent, 2));

        return result.joinIntoString (" ");
    }

    // Builds a new table and stores it whole, so slots past the given spans hold defaults. A call
    // in the middle of a slide therefore replaces the table under it, which the slide test makes
    // use of.
    void setFrames (std::initializer_list<std::pair<double, double>> spans, int track = 0)
    {
        Model::ChopFrames value;

        for (const auto& [start, span] : spans)
            value.frames[(size_t) value.count++] = { start, span, 5, 120.0f };

        session.getTrack (track).chopFrames.store (value);
    }

    // Chops sit at 60.0-60.5, 61.0-61.5 and so on, up to 79.0-79.5 for 20 of them. None matches a
    // frame used in the tests, so a refusal comes from the pool's size and not from a span that is
    // saved already.
    void fillPool (int count)
    {
        Model::SavedChops value;

        for (int i = 0; i < count; ++i)
        {
            auto& chop = value.chops[(size_t) value.count++];
            chop.startPercent = 60.0 + i;
            chop.endPercent = 60.5 + i;
            chop.id = i;
        }

        session.getTrack (0).savedChops.store (value);
    }

    // Call this after the model is set up and before the command, so the history and the hint tell
    // of the command alone.
    void reset()
    {
        undoManager.clearUndoHistory();
        hint.setStatus ({});
    }
};
}

// Where the marker lands decides the edit: outside the saved chop the marker moves, inside it the
// chop is split there and the marker stays at its old place.
TEST_F (WaveformEditTest, AMarkerDropMovesTheMarkerOrSplitsTheSavedChopItLandsIn)
{
    struct Row { const char* name; int marker; float pos; const char* undoName; const char* markers; const char* pool; const char* hint; };

    // Dropping marker 1 at 0.70 cuts 60-80 into 60-70 and 70-80. The two edge rows enclose the
    // shortest piece allowed: 60.06 leaves 0.06 % and is accepted, 60.04 leaves 0.04 % and is
    // refused. The row for the same position also shows that 0.10f, which is not exactly 0.1,
    // still counts as no move.
    const Row rows[] = {
        { "moves between chops",             0, 0.15f,    "Move Chop",        "15.00 20.00 30.00 40.00 50.00", "Chop 1@60.00-80.00", "" },
        { "the same position: no step",      0, 0.10f,    nullptr,            "10.00 20.00 30.00 40.00 50.00", "Chop 1@60.00-80.00", "" },
        { "inside a saved chop splits it",   1, 0.70f,    "Split Saved Chop", "10.00 20.00 30.00 40.00 50.00", "Chop 1@60.00-70.00 Chop 2@70.00-80.00",
          "Split into Chop 1 and Chop 2" },
        { "0.06 % from the edge splits",     1, 0.6006f,  "Split Saved Chop", "10.00 20.00 30.00 40.00 50.00", "Chop 1@60.00-60.06 Chop 2@60.06-80.00",
          "Split into Chop 1 and Chop 2" },
        { "0.04 % from the edge is refused", 1, 0.6004f,  nullptr,            "10.00 20.00 30.00 40.00 50.00", "Chop 1@60.00-80.00",
          "Too close to the edge to split this chop" },
        { "an unknown marker",               9, 0.15f,    nullptr,            "10.00 20.00 30.00 40.00 50.00", "Chop 1@60.00-80.00", "" },
    };

    for (const auto& row : rows)
    {
        // Set up again for each row, since a row may have moved a marker or split the chop.
        analyse ({ 10.0, 20.0, 30.0, 40.0, 50.0 });
        setPool ({ { 60.0, 80.0, "Chop 1", 0 } });
        reset();

        commands.markers.dropChopMarker (row.marker, row.pos, 0);

        EXPECT_EQ (markerPositions(), row.markers) << row.name;
        EXPECT_EQ (ranges(), row.pool) << row.name;
        EXPECT_EQ (hint.get(), row.hint) << row.name;
        // A null name stands for no step: after reset() the history is empty and so is its
        // description.
        EXPECT_EQ (undoManager.getUndoDescription(), juce::String (row.undoName != nullptr ? row.undoName : "")) << row.name;
    }

    // A frozen marker stays where it is.
    analyse ({ 10.0, 20.0 });
    auto frozen = layout();
    frozen.points[0].frozen = true;
    session.getTrack (0).chopPoints.store (frozen);
    reset();
    // The same drop moved marker 0 in the first row, so the frozen flag is what stops it here.
    commands.markers.dropChopMarker (0, 0.15f, -1);
    EXPECT_FALSE (undoManager.canUndo());
}

// A move keeps the chop's length and limits its start; a resize moves one edge and limits it by
// the other.
TEST_F (WaveformEditTest, MovesAndResizesKeepTheChopInsideTheTrackAndAtLeastItsShortestLength)
{
    struct Row { const char* name; bool move; bool startEdge; float pos; const char* undoName; const char* pool; };

    // Chop 1 is 30 % long, so a move to 90 stops at 100 - 30 = 70. A start dragged to 90 stops
    // 0.05 before the end, at 39.95, and an end dragged to 0 stops 0.05 after the start, at 10.05.
    // Chops may overlap: an end at 55 reaches into Chop 2, which stays where it is.
    const Row rows[] = {
        { "move right: stops at the end",    true,  false, 0.9f,  "Move Saved Chop",   "Chop 1@70.00-100.00 Chop 2@50.00-60.00" },
        { "move left: stops at 0",           true,  false, -0.2f, "Move Saved Chop",   "Chop 1@0.00-30.00 Chop 2@50.00-60.00" },
        { "move nowhere: no step",           true,  false, 0.1f,  nullptr,             "Chop 1@10.00-40.00 Chop 2@50.00-60.00" },
        { "start past the end",              false, true,  0.9f,  "Resize Saved Chop", "Chop 1@39.95-40.00 Chop 2@50.00-60.00" },
        { "end before the start",            false, false, 0.0f,  "Resize Saved Chop", "Chop 1@10.00-10.05 Chop 2@50.00-60.00" },
        { "end across the next chop",        false, false, 0.55f, "Resize Saved Chop", "Chop 1@10.00-55.00 Chop 2@50.00-60.00" },
        { "start where it is: no step",      false, true,  0.1f,  nullptr,             "Chop 1@10.00-40.00 Chop 2@50.00-60.00" },
    };

    for (const auto& row : rows)
    {
        setPool ({ { 10.0, 40.0, "Chop 1", 0 }, { 50.0, 60.0, "Chop 2", 1 } });
        reset();

        const auto recorded = row.move ? commands.savedChopSpans.moveSavedChop (0, row.pos)
                                       : commands.savedChopSpans.resizeSavedChop (0, row.startEdge, row.pos);

        // The return value says whether a step was recorded, so it has to agree with the undo
        // description below.
        EXPECT_EQ (recorded, row.undoName != nullptr) << row.name;
        EXPECT_EQ (ranges(), row.pool) << row.name;
        EXPECT_EQ (undoManager.getUndoDescription(), juce::String (row.undoName != nullptr ? row.undoName : "")) << row.name;
    }

    // Undo puts a moved chop back; an unknown chop changes nothing.
    setPool ({ { 10.0, 40.0, "Chop 1", 0 } });
    reset();
    commands.savedChopSpans.moveSavedChop (0, 0.5f);
    undoManager.undo();
    EXPECT_EQ (ranges(), "Chop 1@10.00-40.00");
    EXPECT_FALSE (commands.savedChopSpans.moveSavedChop (3, 0.5f));
    EXPECT_FALSE (commands.savedChopSpans.resizeSavedChop (-1, true, 0.5f));
}

// Of the two chops, the one that ends at the boundary survives with its name and takes over the
// other's end.
TEST_F (WaveformEditTest, AMergeNeedsOneChopEndingAndAnotherStartingAtTheBoundary)
{
    struct Row { const char* name; float boundary; const char* pool; const char* hint; };

    // At 20 % Kick ends and Snare starts, so Kick becomes 10-30 and Hat moves up a slot. At 40 %
    // Hat starts but no chop ends, and at 35 % there is no edge.
    const Row rows[] = {
        { "the two meet",  0.2f, "Kick@10.00-30.00 Hat@40.00-50.00", "Merged into Kick" },
        { "a lone edge",   0.4f, "Kick@10.00-20.00 Snare@20.00-30.00 Hat@40.00-50.00", "Nothing to merge at this boundary" },
        { "no edge at all", 0.35f, "Kick@10.00-20.00 Snare@20.00-30.00 Hat@40.00-50.00", "Nothing to merge at this boundary" },
    };

    for (const auto& row : rows)
    {
        setPool ({ { 10.0, 20.0, "Kick", 4 }, { 20.0, 30.0, "Snare", 1 }, { 40.0, 50.0, "Hat", 2 } });
        reset();
        commands.savedChopSpans.mergeSavedChopsAt (row.boundary);
        EXPECT_EQ (ranges(), row.pool) << row.name;
        EXPECT_EQ (hint.get(), row.hint) << row.name;
    }

    // The merged chop keeps the id of the one that ended at the boundary; one undo splits them again.
    setPool ({ { 10.0, 20.0, "Kick", 4 }, { 20.0, 30.0, "Snare", 1 } });
    reset();
    commands.savedChopSpans.mergeSavedChopsAt (0.2f);
    // Id 4 is neither the slot's index nor the default 0, so it can only have come from Kick.
    EXPECT_EQ (pool().chops[0].id, 4);
    // Snare had id 1 in this slot, so 0 shows that the slot was cleared and not just left behind
    // the count.
    EXPECT_EQ (pool().chops[1].id, 0) << "the freed slot is a default entry";
    EXPECT_EQ (undoManager.getUndoDescription(), "Merge Saved Chops");
    undoManager.undo();
    EXPECT_EQ (ranges(), "Kick@10.00-20.00 Snare@20.00-30.00");

    setPool ({});
    commands.savedChopSpans.mergeSavedChopsAt (0.2f);
    EXPECT_EQ (hint.get(), "Nothing to merge at this boundary");
}

// Saving adds the chop to the pool, takes the frame out of the table and stops its playback, and
// one undo must bring the pool and the table back together.
TEST_F (WaveformEditTest, AFramedSaveIsOneUndoStepAndTakesTheFrameAway)
{
    struct Row { const char* name; double start, span; int poolCount; bool saved; const char* hint; };

    // The end is the start plus the span, cut at 100: 10 + 25 gives 35, while 90 + 25 = 115 gives
    // 100. With 19 saved the new chop takes the last free place; with 20 there is none.
    const Row rows[] = {
        { "a frame inside the track",     10.0, 25.0, 0,  true,  "Saved Chop 1 to this page's pool" },
        { "a frame past the end",         90.0, 25.0, 0,  true,  "Saved Chop 1 to this page's pool" },
        { "19 saved: fills the pool",     10.0, 25.0, 19, true,  "Saved Chop 1 to this page's pool" },
        { "20 saved: refused",            10.0, 25.0, 20, false, "Pool is full: this page already holds 20 saved chops" },
    };

    for (const auto& row : rows)
    {
        fillPool (row.poolCount);
        // The frame to save is the second one, so the test also sees that the first stays and that
        // slot 1 is cleared.
        setFrames ({ { 5.0, 1.0 }, { row.start, row.span } });
        reset();
        // Takes out requests left from the setup or the row before, so the count further down is
        // the save's own.
        takePosted (EngineRequest::Kind::releaseFrameSpan);

        EXPECT_EQ (commands.frames.saveFrameToPool (0, 1), row.saved) << row.name;
        EXPECT_EQ (hint.get(), row.hint) << row.name;

        if (! row.saved)
        {
            EXPECT_EQ (frames().count, 2) << row.name << ": the frame stays";
            EXPECT_FALSE (undoManager.canUndo()) << row.name;
            continue;
        }

        // A new chop goes to the end of the pool, so its index is the count from before the save.
        const auto& chop = pool().chops[(size_t) row.poolCount];
        EXPECT_EQ (chop.startPercent, row.start) << row.name;
        EXPECT_EQ (chop.endPercent, std::min (row.start + row.span, 100.0)) << row.name;
        // The chop gets the fade-out that is set in the session when it is saved.
        EXPECT_EQ (chop.chopFadeOutSeconds, session.samplerEngineConfig.chopFadeOutSeconds.load()) << row.name;
        EXPECT_EQ (frames().count, 1) << row.name;
        EXPECT_EQ (frames().frames[1].lengthId, -1) << row.name << ": the freed slot is cleared";
        const auto releases = takePosted (EngineRequest::Kind::releaseFrameSpan);
        EXPECT_TRUE (releases.size() == 1 && releases[0].immediate) << row.name;
        EXPECT_EQ (undoManager.getUndoDescription(), "Save Framed Chop To Pool") << row.name;

        undoManager.undo();
        EXPECT_EQ (pool().count, row.poolCount) << row.name << ": one undo restores both";
        EXPECT_EQ (frames().count, 2) << row.name;
        // If the pool and the frame were two steps, one of them would still be left to undo here.
        EXPECT_FALSE (undoManager.canUndo()) << row.name;
    }

    // A framed span saved already is refused; the frame stays.
    setPool ({ { 10.0, 35.0, "Loop", 0 } });
    // Start 10 and span 25 describe the same stretch as Loop, 10 to 35.
    setFrames ({ { 10.0, 25.0 } });
    reset();
    EXPECT_FALSE (commands.frames.saveFrameToPool (0, 0));
    EXPECT_EQ (hint.get(), "This chop is already saved as Loop");
    EXPECT_EQ (frames().count, 1);
    EXPECT_FALSE (commands.frames.saveFrameToPool (0, 4)) << "an unknown frame";
}

// A slide has a begin, a number of steps and an end. The steps change and publish the frames
// without touching the history, and the end turns the whole way into one undo step.
TEST_F (WaveformEditTest, AFrameSlidePublishesEveryStepAndItsEndPublishesOnlyTheFinalFrames)
{
    setFrames ({ { 10.0, 25.0 } }, 3);
    reset();
    auto& stored = session.getTrack (3).chopFrames;
    auto& edits = commands.frames;
    const auto revision = session.modelRevision.load();

    // The track is named just here; slideFrame() and endFrameSlide() work on the one given at the
    // beginning.
    edits.beginFrameSlide (3, 0);

    for (const auto step : { 0.2f, 0.4f, 0.9f })
    {
        // The revision goes up by one per store, so the difference counts how often the table was
        // published.
        const auto before = stored.get().revision;
        edits.slideFrame (0, step);
        EXPECT_EQ (stored.get().revision, before + 1) << step;
        EXPECT_EQ (stored.take().frames[0].startPercent, frames (3).frames[0].startPercent) << step << ": the engine hears each step";
    }

    EXPECT_EQ (frames (3).frames[0].startPercent, 75.0) << "a frame of span 25 stops at 75";
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (session.modelRevision.load(), revision) << "no step and no host notice while sliding";

    // The end publishes once, the final frames: the frames from before the slide are not heard again.
    const auto beforeEnd = stored.get().revision;
    // True means a step was recorded, as the frame went from 10 to 75.
    EXPECT_TRUE (edits.endFrameSlide());
    EXPECT_EQ (stored.get().revision, beforeEnd + 1);
    EXPECT_EQ (stored.take().frames[0].startPercent, 75.0);
    EXPECT_EQ (undoManager.getUndoDescription(), "Move Fixed Frame");

    // Goes to 10 and not to 40, the position of the step before, because the positions on the way
    // are not part of the history.
    undoManager.undo();
    EXPECT_EQ (frames (3).frames[0].startPercent, 10.0) << "undo goes back to where the slide began";
    EXPECT_FALSE (undoManager.canUndo());
    undoManager.redo();
    EXPECT_EQ (frames (3).frames[0].startPercent, 75.0);

    // Slid to a negative position: 0. Slid back where it began: no step. No begin: nothing.
    reset();
    // After the redo the frame is at 75, so this slide begins there. Going to 0 and back to 75
    // leaves nothing to record, and the second end finds no slide open.
    edits.beginFrameSlide (3, 0);
    edits.slideFrame (0, -0.5f);
    EXPECT_EQ (frames (3).frames[0].startPercent, 0.0);
    edits.slideFrame (0, 0.75f);
    EXPECT_FALSE (edits.endFrameSlide());
    EXPECT_FALSE (edits.endFrameSlide());
    EXPECT_FALSE (undoManager.canUndo());

    // A table that changed shape during the slide keeps the slid frame without a step.
    edits.beginFrameSlide (3, 0);
    // The slide began with one frame and the table now has two, so the end must record no step.
    edits.slideFrame (0, 0.5f);
    setFrames ({ { 50.0, 25.0 }, { 0.0, 5.0 } }, 3);
    EXPECT_FALSE (edits.endFrameSlide());
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (WaveformEditTest, RemovingAFrameReleasesItsPlaybackAndIsOneStep)
{
    setFrames ({ { 10.0, 25.0 } });
    reset();
    commands.frames.removeFrame (0, 0);
    EXPECT_EQ (frames().count, 0);
    EXPECT_EQ (takePosted (EngineRequest::Kind::releaseFrameSpan).size(), 1u);
    EXPECT_EQ (hint.get(), "Frame removed");
    EXPECT_EQ (undoManager.getUndoDescription(), "Remove Fixed Frame");
    // The table is empty by now. This call must post no release and add no step, or the single
    // undo below would not bring the frame back.
    commands.frames.removeFrame (0, 0);
    EXPECT_TRUE (takePosted (EngineRequest::Kind::releaseFrameSpan).empty()) << "nothing to remove";
    undoManager.undo();
    EXPECT_EQ (frames().count, 1);
}

// The marker goes to where its own priority stands in a ranking, and the track's stem code picks
// that ranking. A set of stems without a valid ranking uses the full mix.
TEST_F (WaveformEditTest, RemovingALockedMarkerSendsItToTheRankingOfTheStemsItPlays)
{
    // Priority 5 ranks at 11 % in the full mix, at 20 + s % for stems 1..3 (stem 4 has no valid
    // ranking) and at 33 % in the set of stems 1 and 2 (code 19).
    const auto rankedAt = [] (double position)
    {
        // The filler entries have priority 1000, so a search for priority 5 can match just the
        // first entry.
        ChopPointList list {};

        for (auto& entry : list)
            entry = { 100.0, 1000, 100.0, false, false };

        list[0] = { position, 5, position, false, false };
        return list;
    };

    const auto expected = [] (int code)
    {
        // Works out the set of stems as bits. Codes 1 to 4 are single stems, so code 3 gives 1 <<
        // 2 = 4; codes 17 to 30 hold the set directly, so code 19 gives 3, stems 1 and 2. The rest
        // give 0, the full mix.
        const auto mask = code >= 1 && code <= 4 ? 1 << (code - 1) : code > 16 && code < 31 ? code - 16 : 0;

        switch (mask)
        {
            case 1: return 21.0;
            case 2: return 22.0;
            case 4: return 23.0;
            case 3: return 33.0;
            // Also covers sets that have no ranking here, such as code 4 with mask 8 or code 21
            // with mask 5.
            default: return 11.0;
        }
    };

    // Runs on past 30, the last code that names a set, to see that higher codes use the full mix.
    for (int code = 0; code <= 40; ++code)
    {
        Model::ChopPoints value;
        value.analysisValid = true;

        for (auto& point : value.points)
            point = { 100.0, 1000, 100.0, false, false };

        // Position 50 and original position 55 differ from the expected results, so both fields
        // show whether they were rewritten.
        value.points[0] = { 50.0, 5, 55.0, true, false };
        value.transientRanking = rankedAt (11.0);
        // 12 is not among the expected positions, so a marker sent to this ranking would fail the
        // test.
        value.spaceyRanking = rankedAt (12.0);

        for (int s = 0; s < 4; ++s)
        {
            value.stemTransientRankings[(size_t) s] = rankedAt (21.0 + s);
            // Stem 4 does have a ranking, at 24 %, but it is marked as not valid and must not be
            // used.
            value.stemRankingValid[(size_t) s] = s < 3;
        }

        value.stemCombos[0].mask = 3;
        value.stemCombos[0].transientRanking = rankedAt (33.0);
        session.getTrack (0).chopPoints.store (value);
        session.getTrack (0).stemMode.stemMode = code;
        reset();

        commands.markers.removeLockedChop (0);

        EXPECT_EQ (layout().points[0].positionPercent, expected (code)) << "stem code " << code;
        EXPECT_EQ (layout().points[0].originalPositionPercent, expected (code)) << "stem code " << code;
        EXPECT_FALSE (layout().points[0].locked) << "stem code " << code;
        EXPECT_EQ (undoManager.getUndoDescription(), "Delete Chop") << "stem code " << code;
    }

    // A priority the ranking does not hold: back to the point's own original position. An unlocked
    // marker is not removed.
    auto value = layout();
    // The ranking holds priorities 5 and 1000, so 7 is not found and the marker goes to 55.
    value.points[0] = { 50.0, 7, 55.0, true, false };
    session.getTrack (0).stemMode.stemMode = 0;
    session.getTrack (0).chopPoints.store (value);
    commands.markers.removeLockedChop (0);
    EXPECT_EQ (layout().points[0].positionPercent, 55.0);
    reset();
    // The call above has unlocked the marker, so the same call now has nothing to do.
    commands.markers.removeLockedChop (0);
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (WaveformEditTest, LockingAndRemovingAreStepsOfTheirOwnAndAPlacedMarkerKeepsItsWeight)
{
    analyse ({ 10.0, 20.0, 30.0 });
    reset();
    commands.markers.toggleChopLock (1);
    EXPECT_EQ (undoManager.getUndoDescription(), "Lock Chop");
    EXPECT_TRUE (layout().points[1].locked);
    // The lock and its removal must not merge into one step, which the change of description
    // shows.
    commands.markers.removeLockedChop (1);
    EXPECT_EQ (undoManager.getUndoDescription(), "Delete Chop");

    // Placed, then unlocked with the toggle: the weight of a placement stays.
    commands.splitting.placeLockedChop (-1, 0.55f);
    // Marker 1 was unlocked by its removal, so the first locked point is the one just placed. Its
    // index has to be looked up, as the test does not assume which slot it took.
    const auto placed = std::find_if (layout().points.begin(), layout().points.end(), [] (const ChopPoint& p) { return p.locked; });
    ASSERT_NE (placed, layout().points.end());
    const auto marker = (int) std::distance (layout().points.begin(), placed);
    commands.markers.toggleChopLock (marker);
    EXPECT_EQ (undoManager.getUndoDescription(), "Unlock Chop");
    // The largest double marks a marker placed by hand, and unlocking must not set it back.
    EXPECT_EQ (layout().points[(size_t) marker].placementWeight, std::numeric_limits<double>::max());
}
