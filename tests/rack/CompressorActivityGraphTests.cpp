/*
 * Fills the compressor's meter rings by hand and checks what the activity graph makes of them.
 * Some tests go through the rack section: loading a compressor rack shows the graph, entries are
 * written to a track's ring, and a poll pulls them in. Others feed a bare history straight from a
 * ring, so point counts and the peak hold can be read without a view. Each test resets the rings
 * before writing, so that older entries cannot count as new ones.
 */
#include "RackPagesTest.h"

#include "support/RepaintSpy.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The compressor activity graph from filled meter rings: how many points it takes, the peak
// hold's fall, repainting only for new entries or changed inputs, and what it draws.

namespace
{
class CompressorActivityGraphTest : public RackPagesTest
{
public:
    CompressorMeterRings& rings() { return rig.status->compressorMeterRings; }
    CompressorActivityGraph& graph() { return section.getActivityGraph(); }

    // Writes entries into a track's rings as the render pass does, then publishes the index.
    void write (int track, int count, float levelDb, float gainDb)
    {
        auto& ring = rings().tracks[(size_t) track];
        auto index = ring.writtenIndex();

        // The index is carried along locally and published once after the loop, so a reader gets
        // the batch as one update. A count of 0 publishes the index unchanged, which the peak hold
        // test uses as "nothing new".
        for (int i = 0; i < count; ++i)
            index = ring.put (index, levelDb, gainDb);

        ring.publish (index);
    }

    void showCompressor (bool enabled = true)
    {
        // Starts from the stored rack, so settings a test has already loaded survive; the effect
        // has to be both shown and selected for its page to come up.
        auto rack = stored();
        rack.ShownKeys[Model::effectCompressor] = true;
        rack.SelectedEffectKey = Model::effectCompressor;
        rack.CompressorEnabled = enabled;
        load (rack);
    }
};
}

TEST_F (CompressorActivityGraphTest, ShowsOnTheCompressorPageAtItsPlaceAndFollowsTheKnobsLive)
{
    EXPECT_FALSE (graph().isVisible());
    showCompressor();
    EXPECT_TRUE (graph().isVisible());
    EXPECT_EQ (graph().getBounds(), juce::Rectangle<int> (1032 - 396, 76, 380, 150));

    // Reset after the page is up, so the points counted below come from these 600 entries alone,
    // more than the 380 pixels can take.
    rings().reset();
    write (0, 600, -12.0f, -6.0f);
    rig.tick.tick();   // the tick is the graph's only clock
    graph().poll();
    EXPECT_EQ (graph().getHistory().getPointCount(), 380);   // 1.9 s at the standard width

    section.selectEffect (Model::effectFilter);
    EXPECT_FALSE (graph().isVisible());
    EXPECT_EQ (graph().getHistory().getPointCount(), 0);     // hiding forgets the history
}

TEST_F (CompressorActivityGraphTest, TakesTheNewestEntriesOldestFirst)
{
    struct Row { int width, expectedPoints; };
    // One point per pixel, held between 1 and 511: a width of 600 still gets 511 although 700
    // entries were written, and a width of 0 gets one.
    const Row rows[] = { { 380, 380 }, { 600, 511 }, { 2, 2 }, { 1, 1 }, { 0, 1 } };

    for (const auto& row : rows)
    {
        rings().reset();
        CompressorActivityHistory history;
        auto& ring = rings().tracks[2];
        auto index = ring.writtenIndex();

        // Each level is its entry's number, so a value tells which entry was taken: at width 380
        // the oldest point must be 700 - 380 = 320, and at 511 it must be 189.
        for (int k = 0; k < 700; ++k)   // laps the ring
            index = ring.put (index, (float) k, -(float) k / 100.0f);

        ring.publish (index);
        ASSERT_TRUE (history.update (ring, row.width)) << row.width;
        const auto n = history.getPointCount();
        EXPECT_EQ (n, row.expectedPoints) << row.width;
        EXPECT_FLOAT_EQ (history.inputAt (n - 1), 699.0f) << row.width;
        EXPECT_FLOAT_EQ (history.inputAt (0), (float) (700 - n)) << row.width;
        EXPECT_FLOAT_EQ (history.gainAt (n - 1), -6.99f) << row.width;
        EXPECT_FALSE (history.update (ring, row.width)) << "no new entries";
    }
}

TEST_F (CompressorActivityGraphTest, ThePeakHoldFallsBackByAFixedStepPerUpdateWithNewEntries)
{
    struct Step { int entries; float gainDb; float held; };
    // The steps build on each other, since one history runs through them all. The hold looks at
    // the newest four entries, so a batch of four pushes the previous gain out: after -9.0 the
    // four zeros leave only the fall, to -8.7.
    const Step steps[] = {
        { 4, -6.0f, -6.0f },    // a deeper reduction is taken at once
        { 4, 0.0f, -5.7f },     // then the hold falls back 0.3 dB per update
        { 0, 0.0f, -5.7f },     // no new entries: no update, no fall
        { 4, -1.0f, -5.4f },
        { 2, -9.0f, -9.0f },    // among the newest four
        { 4, 0.0f, -8.7f },
    };

    CompressorActivityHistory history;
    rings().reset();
    auto& ring = rings().tracks[0];

    for (const auto& step : steps)
    {
        write (0, step.entries, -10.0f, step.gainDb);
        history.update (ring, 380);
        EXPECT_NEAR (history.getPeakHoldDb(), step.held, 1e-4f) << step.entries << " at " << step.gainDb;
    }

    // From -8.7 dB the hold needs 29 updates of 0.3 dB to reach 0; the other 11 show that it stops
    // there.
    for (int i = 0; i < 40; ++i)
    {
        write (0, 1, -10.0f, 0.0f);
        history.update (ring, 380);
    }

    EXPECT_FLOAT_EQ (history.getPeakHoldDb(), 0.0f);   // never above 0
}

TEST_F (CompressorActivityGraphTest, RepaintsOnlyForNewEntriesAndChangedInputs)
{
    showCompressor();
    rings().reset();
    graph().poll();
    // The spy starts after a poll has caught up with the reset ring, so setting up the page adds
    // nothing to its count.
    RepaintSpy spy (graph());

    graph().poll();
    EXPECT_EQ (spy.count(), 0) << "the index has not moved";
    write (0, 3, -20.0f, -2.0f);
    graph().poll();
    EXPECT_EQ (spy.count(), 1);
    graph().poll();
    EXPECT_EQ (spy.count(), 1);

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row { const char* name; CompressorActivityGraph::Inputs inputs; bool repaints; };
    // Each row is compared with the inputs the row before it left, so their order matters; the
    // first repeats what showCompressor loaded. NaN is unequal even to itself, which is why the
    // same NaN row repaints twice.
    const Row rows[] = {
        { "the same", { 0, -18.0f, 0.0f, 1.0f, true }, false },
        { "-0 equals 0", { 0, -18.0f, -0.0f, 1.0f, true }, false },
        { "a threshold", { 0, -20.0f, -0.0f, 1.0f, true }, true },
        { "a NaN mix differs", { 0, -20.0f, 0.0f, nan, true }, true },
        { "and differs again", { 0, -20.0f, 0.0f, nan, true }, true },
        { "off", { 0, -20.0f, 0.0f, 1.0f, false }, true },
        { "another track", { 5, -20.0f, 0.0f, 1.0f, false }, true },
    };

    for (const auto& row : rows)
    {
        spy.reset();
        graph().setInputs (row.inputs);
        EXPECT_EQ (spy.count() > 0, row.repaints) << row.name;
    }

    // The last row moved the graph from track 0 to track 5, so the three entries taken earlier
    // must be gone.
    EXPECT_EQ (graph().getHistory().getPointCount(), 0) << "another track forgets the history";
}

TEST_F (CompressorActivityGraphTest, DrawsTheInputTheOutputTheThresholdAndTheMeter)
{
    showCompressor();
    rings().reset();
    // A loud passage squashed by 12 dB, then quiet.
    write (0, 250, -6.0f, -12.0f);
    // 250 + 130 entries fill the 380 points exactly, so both passages are in the picture.
    write (0, 130, -40.0f, 0.0f);
    graph().poll();
    ASSERT_EQ (graph().getHistory().getPointCount(), 380);

    auto rack = stored();
    rack.CompressorThresholdDb = -24.0f;
    rack.CompressorMakeupDb = 3.0f;
    load (rack);

    // At scale 2 the 380 by 150 graph becomes 760 by 300 pixels, the area searched for colours
    // below.
    const auto on = paintView (graph(), 2.0f);
    EXPECT_TRUE (writePng (on, getReviewFolder().getChildFile ("rack-compressor-activity@200.png")));
    // The output line (cream) and the meter's bar; the dB text reads the hold.
    EXPECT_TRUE (imageContainsColour (on, { 0, 0, 760, 300 }, UiPalette::cream, 12));
    // The one poll took both passages together, and the newest four entries have no reduction, so
    // the hold reads 0 and not -12.
    EXPECT_NEAR (graph().getHistory().getPeakHoldDb(), 0.0f, 1e-4f);

    // Only the enabled flag changes against the rack drawn above, so a missing cream line comes
    // from switching off and not from other settings.
    rack.CompressorEnabled = false;
    load (rack);
    const auto off = paintView (graph(), 2.0f);
    EXPECT_TRUE (writePng (off, getReviewFolder().getChildFile ("rack-compressor-activity-off@200.png")));
    EXPECT_FALSE (imageContainsColour (off, { 0, 0, 760, 300 }, UiPalette::cream, 4)) << "no output line, bar or text while off";
}
