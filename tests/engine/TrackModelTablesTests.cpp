/*
 * Checks how refresh() turns the model's chop frames, chop points and saved chops into tables and
 * reports which of them it rebuilt. A changed revision number or chop count triggers a rebuild, so
 * a test that edits the model after its first refresh has to raise the revision of that part. The
 * active points depend on the saved chops and the chop count as well, and are rebuilt with them.
 */
#include "engine/voice/TrackModelTables.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
class TablesTest : public ::testing::Test
{
protected:
    TrackModelTables::Changes refresh (int chopCount = 12)
    {
        return tables.refresh (frames, points, saved, chopCount, 1.5, 2.5);
    }

    // Writes the entry without raising a revision, which is enough before the first refresh, when
    // every table is built anyway.
    void addPoint (int index, double position, int priority, bool locked = false)
    {
        auto& point = points.points[(size_t) index];
        point.positionPercent = position;
        point.priority = priority;
        point.locked = locked;
    }

    void addSavedChop (double start, double end)
    {
        auto& chop = saved.chops[(size_t) saved.count++];
        chop.startPercent = start;
        chop.endPercent = end;
    }

    TrackModelTables tables;
    Model::ChopFrames frames;
    Model::ChopPoints points;
    Model::SavedChops saved;
};
}

TEST_F (TablesTest, TheFirstRefreshBuildsEveryTableAndLaterOnesOnlyOnChange)
{
    const auto first = refresh();
    EXPECT_TRUE (first.frames && first.activePoints && first.savedChops);
    EXPECT_EQ (tables.gapSpanStart, 1.5);
    EXPECT_EQ (tables.gapSpanEnd, 2.5);

    const auto unchanged = refresh();
    EXPECT_FALSE (unchanged.frames || unchanged.activePoints || unchanged.savedChops);

    const auto countOnly = refresh (13);
    EXPECT_TRUE (countOnly.activePoints) << "a new chop count alone rebuilds the active points";
    EXPECT_FALSE (countOnly.savedChops || countOnly.frames);

    ++saved.revision;
    // The chop count stays at 13, so the rebuild of the active points comes from the saved chops
    // alone.
    const auto savedOnly = refresh (13);
    EXPECT_TRUE (savedOnly.savedChops && savedOnly.activePoints);
    EXPECT_FALSE (savedOnly.frames);
}

TEST_F (TablesTest, FramesEndAtTheTrackEndAndStopAt128)
{
    frames.count = 200;
    // Frames start every 0.5 % and last 10 %, so frame 4 runs from 2 to 12. Frame 3 is moved to
    // 95, where 95 + 10 would pass the track's end, and its end is cut to 100.
    for (int i = 0; i < Model::ChopFrames::capacity; ++i)
        frames.frames[(size_t) i] = { (double) i * 0.5, 10.0, -1, 0.0f };
    frames.frames[3] = { 95.0, 10.0, -1, 0.0f };

    refresh();

    EXPECT_EQ (tables.frameCount, 128);
    EXPECT_EQ (tables.frameStarts[3], 95.0);
    EXPECT_EQ (tables.frameEnds[3], 100.0);
    EXPECT_EQ (tables.frameEnds[4], 12.0);

    frames.count = 2;
    ++frames.revision;
    refresh();
    EXPECT_EQ (tables.frameCount, 2);
    // Entry 2 started at 1.0 and entry 127 ended at 73.5 after the first refresh, so leftovers
    // would show here.
    EXPECT_EQ (tables.frameStarts[2], 0.0) << "entries past the count are cleared";
    EXPECT_EQ (tables.frameEnds[127], 0.0);
}

TEST_F (TablesTest, ActivePointsFollowPriorityLocksAndSavedChops)
{
    points.analysisValid = true;

    struct Point { double position; int priority; bool locked; bool taken; const char* name; };
    // With a chop count of 12, priority 13 is too high. A lock overrides both the priority and the
    // saved chop from 20 to 30; an unlocked point is left out when strictly inside that chop, so
    // 25 goes while 20 and 30 stay.
    const Point rows[] = {
        { 5.0, 1, false, true, "a ranked point" },
        { 10.0, 13, false, false, "priority above the chop count" },
        { 15.0, 13, true, true, "locked whatever its priority" },
        { 25.0, 2, false, false, "strictly inside a saved chop" },
        { 27.0, 40, true, true, "locked inside a saved chop" },
        { 20.0, 3, false, true, "exactly at a saved chop's start" },
        { 30.0, 4, false, true, "exactly at a saved chop's end" },
    };

    for (int i = 0; i < (int) std::size (rows); ++i)
        addPoint (i, rows[i].position, rows[i].priority, rows[i].locked);

    // The remaining entries of the fixed list sit at 0 % with priority 0: they are taken too, as the
    // stored list includes every entry.
    addSavedChop (20.0, 30.0);
    refresh (12);

    // The table keeps the list's order and is not sorted by position: 5, 15, 27, 20, 30.
    std::vector<double> expected;
    for (const auto& row : rows)
        if (row.taken)
            expected.push_back (row.position);

    ASSERT_GE (tables.activePointCount, (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (tables.activePoints[i], expected[i]) << i;
}

TEST_F (TablesTest, WithoutValidAnalysisNoPointIsActive)
{
    // Locked and with priority 1, this point would be taken if the analysis were valid.
    addPoint (0, 50.0, 1, true);
    points.analysisValid = false;
    refresh();
    EXPECT_EQ (tables.activePointCount, 0);
}

TEST_F (TablesTest, SavedChopValuesAreClampedAndFollowThePlaybackMode)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { int mode; float speed, pitch, tempo, volume; float expectedSpeed, expectedPitch, expectedTempo, expectedVolume; bool automation; };
    // Values out of range stop at the limit: speed 30 becomes 24, tempo 200 becomes 120, volume
    // -40 becomes -24 and 20 becomes 12. Mode 0 zeroes speed and volume but keeps pitch and tempo,
    // and of these modes just 2 turns automation on. Infinity becomes 0 and not the nearest limit,
    // so a clamp alone would not do.
    const Case cases[] = {
        { 0, 5.0f, 3.0f, 10.0f, -6.0f, 0.0f, 3.0f, 10.0f, 0.0f, false },
        { 1, 30.0f, -30.0f, 200.0f, -40.0f, 24.0f, -24.0f, 120.0f, -24.0f, false },
        { 2, -5.0f, 1.0f, -200.0f, 20.0f, -5.0f, 1.0f, -120.0f, 12.0f, true },
        { 1, nan, inf, -inf, nan, 0.0f, 0.0f, 0.0f, 0.0f, false },   // what is not a number plays as 0
    };

    for (const auto& c : cases)
    {
        auto& chop = saved.chops[(size_t) saved.count++];
        chop.playbackMode = c.mode;
        chop.speedSemitoneOffset = c.speed;
        chop.pitchSemitoneOffset = c.pitch;
        chop.bpmPlusMinusOffset = c.tempo;
        chop.volumeDbOffset = c.volume;
        chop.shouldLoop = true;
        chop.envelopeSustainLevel = 0.5f;
    }

    refresh();

    ASSERT_EQ (tables.savedChopCount, (int) std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& entry = tables.savedChops[i];
        EXPECT_EQ (entry.speedSemitones, cases[i].expectedSpeed) << i;
        EXPECT_EQ (entry.pitchSemitones, cases[i].expectedPitch) << i;
        EXPECT_EQ (entry.tempoOffset, cases[i].expectedTempo) << i;
        EXPECT_EQ (entry.volumeDb, cases[i].expectedVolume) << i;
        EXPECT_EQ (entry.automationOn, cases[i].automation) << i;
        EXPECT_TRUE (entry.shouldLoop);
        EXPECT_EQ (entry.envelope.sustainLevel, 0.5f);
    }
}
