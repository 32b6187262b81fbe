/*
 * Checks the envelope graph at two levels. The handle routines are run from tables of plain
 * numbers: the readout texts, the limits of a drag and the place of a handle. The graph itself is
 * then driven with mouse events over a 2-second chop, where a press finds a handle, moves change
 * what is shown, and the release writes the stored chop as one undo step. Edits through the rig
 * need a refresh before handle positions are read. The last test renders two pictures for viewing.
 */
#include "ChopGraphRig.h"

#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"

#include "ui/chopgraph/ChopEnvelopeGraph.h"
#include "ui/chopgraph/ChopEnvelopeHandles.h"

#include <gtest/gtest.h>

namespace
{
using namespace ViewEvents;
namespace H = ChopEnvelopeHandles;

TEST (ChopEnvelopeHandles, ReadoutsWriteMillisecondsAndThePercentOfSustain)
{
    struct Case { const char* name; int handle; ChopEnvelopeParameters envelope; float chopSeconds; const char* text; };
    // An envelope lists attack, decay, sustain, release, fade in and fade out; a fade of -1
    // follows the global one, here 5 ms. Times below 10 ms keep one decimal and longer ones are
    // rounded, so 0.1236 s reads 124 ms. The fade out is shown as it takes effect: 0.4 s on a 0.5
    // s chop is held to half of it, 250 ms.
    const Case cases[] {
        { "below 10 ms: one decimal", H::release, { 0, 0, 1, 0.0045f, -1, -1 }, 1.0f, "Release: 4.5 ms" },
        { "whole milliseconds", H::release, { 0, 0, 1, 0.25f, -1, -1 }, 1.0f, "Release: 250 ms" },
        { "rounded to whole milliseconds", H::release, { 0, 0, 1, 0.1236f, -1, -1 }, 1.0f, "Release: 124 ms" },
        { "attack", H::attack, { 0.012f, 0, 1, 0, -1, -1 }, 1.0f, "Attack: 12 ms" },
        { "a dragged attack, rounded", H::attack, { 0.185185f, 0, 1, 0, -1, -1 }, 1.0f, "Attack: 185 ms" },
        { "a dragged decay, rounded", H::decaySustain, { 0, 0.0426f, 1, 0, -1, -1 }, 1.0f, "Decay: 43 ms, Sustain: 100%" },
        { "the stored decay, not where its handle sits", H::decaySustain, { 0, 0, 0.5f, 0.2f, -1, -1 }, 1.0f, "Decay: 0.0 ms, Sustain: 50%" },
        { "sustain in the general form", H::decaySustain, { 0, 0.04f, 0.3333f, 0, -1, -1 }, 1.0f, "Decay: 40 ms, Sustain: 33.33%" },
        { "the global fade out", H::fadeOut, { 0, 0, 1, 0, -1, -1 }, 1.0f, "Fade Out: 5.0 ms" },
        { "a fade out held to half the chop", H::fadeOut, { 0, 0, 1, 0, -1, 0.4f }, 0.5f, "Fade Out: 250 ms" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (H::formatHandleReadout (c.handle, c.envelope, c.chopSeconds, 0.005f), c.text) << c.name;
}

TEST (ChopEnvelopeHandles, DragsStayWithinTheChopAndTheirLimits)
{
    struct Case
    {
        const char* name;
        int handle;
        ChopEnvelopeParameters atPress;
        float dt, dLevel, chopSeconds;
        // A pointer to the member that the case checks, so one table can cover handles that change
        // different fields.
        float ChopEnvelopeParameters::* field;
        float expected;
    };
    using E = ChopEnvelopeParameters;
    // Attack, decay and release share the chop: with a release of 0.2 s on 1 s the attack stops at
    // 0.8. The release and fade out handles grow to the left, so dt counts backwards: 0.3 - 0.1 =
    // 0.2. A decay of 0 has its handle in the middle of the free 0.8 s, at 0.4, and a move of 0.1
    // makes it 0.5. With dt 0 the decay must stay 0, or changing the sustain alone would write
    // 0.4.
    const Case cases[] {
        { "attack stops where the stages fill the chop", H::attack, { 0, 0, 1, 0.2f, -1, -1 }, 2.0f, 0, 1.0f, &E::attackSeconds, 0.8f },
        { "attack never beyond 5 s", H::attack, { 0, 0, 1, 0, -1, -1 }, 10.0f, 0, 20.0f, &E::attackSeconds, 5.0f },
        { "attack not below 0", H::attack, { 0.1f, 0, 1, 0, -1, -1 }, -1.0f, 0, 1.0f, &E::attackSeconds, 0.0f },
        { "decay from where its handle sat", H::decaySustain, { 0, 0, 1, 0.2f, -1, -1 }, 0.1f, 0, 1.0f, &E::decaySeconds, 0.5f },
        { "a zero decay stays zero while only the sustain moves", H::decaySustain, { 0, 0, 1, 0.2f, -1, -1 }, 0, -0.5f, 1.0f, &E::decaySeconds, 0.0f },
        { "sustain held at 1 above the top", H::decaySustain, { 0, 0, 0.8f, 0, -1, -1 }, 0, 3.0f, 1.0f, &E::sustainLevel, 1.0f },
        { "sustain held at 0 below the centre", H::decaySustain, { 0, 0, 0.8f, 0, -1, -1 }, 0, -3.0f, 1.0f, &E::sustainLevel, 0.0f },
        { "moving right shortens the release", H::release, { 0, 0, 1, 0.3f, -1, -1 }, 0.1f, 0, 1.0f, &E::releaseSeconds, 0.2f },
        { "release stops at the attack", H::release, { 0.6f, 0, 1, 0.3f, -1, -1 }, -1.0f, 0, 1.0f, &E::releaseSeconds, 0.4f },
        { "fade out at most 0.5 s", H::fadeOut, { 0, 0, 1, 0, -1, 0.1f }, -2.0f, 0, 4.0f, &E::fadeOutSeconds, 0.5f },
        { "fade out at most half the chop", H::fadeOut, { 0, 0, 1, 0, -1, 0.1f }, -2.0f, 0, 0.6f, &E::fadeOutSeconds, 0.3f },
        { "fade out down to 0", H::fadeOut, { 0, 0, 1, 0, -1, 0.1f }, 1.0f, 0, 1.0f, &E::fadeOutSeconds, 0.0f },
    };

    for (const auto& c : cases)
    {
        // The start value is taken once from the envelope at the press, and the drag adds the
        // whole offset since then. Nothing builds up from move to move, so returning to the start
        // gives the first value again.
        const auto v = H::startValue (c.handle, c.atPress, c.chopSeconds, 0.005f);
        EXPECT_FLOAT_EQ (H::drag (c.handle, c.atPress, v, c.dt, c.dLevel, c.chopSeconds).*c.field, c.expected) << c.name;
    }

    EXPECT_FLOAT_EQ (H::decayHandleSeconds ({ 0, 0, 1, 0.2f, -1, -1 }, 1.0f), 0.4f) << "halfway through the free middle";
    // Half of the free 30 s would be 15 s, beyond what a decay can reach, so the handle is held at
    // 5 s.
    EXPECT_FLOAT_EQ (H::decayHandleSeconds ({ 0, 0, 1, 0, -1, -1 }, 30.0f), 5.0f) << "at most 5 s after the attack";
    EXPECT_FLOAT_EQ (H::startValue (H::fadeOut, {}, 1.0f, 0.005f), 0.005f) << "a fade drag starts from the global fade";
}

// The envelope graph at its size in the panel over the rig's 2-second chop: a plot of 360 x 156 px
// inset 6 px (x = 6 + 180 per second), the fade strip on rows 168..181.
class ChopEnvelopeGraphTest : public ::testing::Test
{
protected:
    ChopEnvelopeGraphTest()
    {
        // 372 - 2 * 6 = 360 px for 2 s gives the 180 px per second that the drags below are worked
        // out with.
        graph.setBounds (0, 0, 372, 182);
        graph.showSavedChop (0, 0);
    }

    void dragHandle (juce::Point<float> from, juce::Point<float> to)
    {
        graph.mouseDown (mouse (graph, from));
        graph.mouseDrag (mouse (graph, to, from));
        graph.mouseUp (mouse (graph, to, from, noButtons));
    }

    ChopGraphRig r;
    ChopEnvelopeGraph graph { r.rig.context, r.clock };
};

TEST_F (ChopEnvelopeGraphTest, ADragCommitsOneStepAtTheReleaseAndNothingWhenItEndsWhereItBegan)
{
    // Stops the test if the chop has another length, because the 45 px below stand for 45 / 180 =
    // 0.25 s only on a 2-second chop.
    ASSERT_FLOAT_EQ (graph.getChopSeconds(), 2.0f);
    const auto attack = graph.getHandlePosition (H::attack);
    EXPECT_EQ (attack, juce::Point<float> (6.0f, 6.0f));

    const auto revision = r.track().savedChops.get().revision;
    graph.mouseDown (mouse (graph, attack));
    graph.mouseDrag (mouse (graph, attack.translated (45.0f, 0.0f), attack));
    EXPECT_EQ (r.track().savedChops.get().revision, revision) << "nothing published during the drag";
    EXPECT_EQ (r.hint(), "Attack: 250 ms");
    graph.mouseUp (mouse (graph, attack.translated (45.0f, 0.0f), attack, noButtons));

    EXPECT_FLOAT_EQ (r.stored().envelopeAttackSeconds, 0.25f);
    EXPECT_EQ (r.undoSteps().size(), 1);
    EXPECT_EQ (r.rig.undo.getUndoDescription(), "Chop Envelope Edit");

    // Asked for again because the commit has moved the handle from x = 6 to 51; a press at the old
    // place would no longer be on it.
    const auto moved = graph.getHandlePosition (H::attack);
    graph.mouseDown (mouse (graph, moved));
    graph.mouseDrag (mouse (graph, moved.translated (30.0f, 0.0f), moved));
    graph.mouseDrag (mouse (graph, moved, moved));
    graph.mouseUp (mouse (graph, moved, moved, noButtons));
    EXPECT_EQ (r.undoSteps().size(), 1) << "a drag that ends where it began";
}

TEST_F (ChopEnvelopeGraphTest, TheFadeStripStartsAFadeDragAnywhereAndStoresTheChopsOwnFade)
{
    EXPECT_FLOAT_EQ (r.stored().chopFadeOutSeconds, -1.0f);
    EXPECT_EQ (graph.findHandleAt ({ 20.0f, 175.0f }), H::fadeOut) << "far from the handle";
    EXPECT_EQ (graph.findHandleAt ({ 3.0f, 175.0f }), -1) << "left of the strip";

    // 90 px to the left is 0.5 s, ending outside the graph, which the drag accepts. The start is
    // the global 5 ms, since the chop has no fade of its own until this release stores one.
    dragHandle ({ 20.0f, 175.0f }, { -70.0f, 175.0f });
    EXPECT_FLOAT_EQ (r.stored().chopFadeOutSeconds, 0.5f) << "0.005 + 0.5 s, held at 0.5";
    EXPECT_FLOAT_EQ (r.stored().chopFadeInSeconds, -1.0f) << "the fade in keeps following the global one";
}

TEST_F (ChopEnvelopeGraphTest, HandlesOnOnePointPickTheLaterOne)
{
    // Decay and release on one spot below the attack: attack 1 s, release 1 s, decay 0, sustain 0.5.
    r.edit ([] (SavedChop& c) { c.envelopeAttackSeconds = 1.0f; c.envelopeReleaseSeconds = 1.0f; c.envelopeSustainLevel = 0.5f; });
    graph.refresh();
    // Attack and release fill the 2 s, so no free middle is left and the decay handle falls on 1
    // s, x = 186, as the release handle does. Both sit at the sustain level, and a sustain of 1
    // would bring the attack handle there too.
    ASSERT_EQ (graph.getHandlePosition (H::decaySustain), graph.getHandlePosition (H::release));
    EXPECT_EQ (graph.findHandleAt (graph.getHandlePosition (H::release)), H::release);
    EXPECT_EQ (graph.findHandleAt (graph.getHandlePosition (H::attack).translated (0.0f, 4.0f)), H::attack);
    EXPECT_EQ (graph.findHandleAt ({ 100.0f, 120.0f }), -1);

    // Without a sample rate the chop's length in seconds is unknown. A position can still be asked
    // for, but nothing may be found there, so no drag can start.
    r.rig.status->sampleRate = 0.0f;
    graph.showSavedChop (0, 0);
    EXPECT_EQ (graph.findHandleAt (graph.getHandlePosition (H::release)), -1) << "no chop length, no handles";
}

TEST_F (ChopEnvelopeGraphTest, HoverShowsTheHandleOrTheHelpAndLeavingClearsIt)
{
    enter (graph, { 100.0f, 120.0f });
    EXPECT_EQ (r.hint(), H::idleHint());
    EXPECT_FALSE (graph.getHoverLayer().getReadout().visible);

    // The rig's chop has no release yet, so its handle shows 0.0 ms. The clock has not moved:
    // going from empty space to a handle updates the readout at once.
    graph.mouseMove (mouse (graph, graph.getHandlePosition (H::release), noButtons));
    EXPECT_EQ (graph.getHoverHandle(), H::release);
    EXPECT_EQ (r.hint(), "Release: 0.0 ms");
    EXPECT_EQ (graph.getHoverLayer().getReadout().text, "Release: 0.0 ms");

    exit (graph, { 400.0f, 0.0f });
    EXPECT_EQ (r.hint(), "");
    EXPECT_EQ (graph.getHoverHandle(), -1);
}

TEST_F (ChopEnvelopeGraphTest, ReviewSheet)
{
    ReviewSheet sheet ("chopgraph-envelope");
    r.edit ([] (SavedChop& c)
    {
        c.envelopeAttackSeconds = 0.25f;
        c.envelopeDecaySeconds = 0.4f;
        c.envelopeSustainLevel = 0.55f;
        c.envelopeReleaseSeconds = 0.5f;
        c.chopFadeOutSeconds = 0.3f;
    });
    graph.refresh();
    graph.mouseEnter (mouse (graph, graph.getHandlePosition (H::decaySustain), noButtons));
    sheet.add ("attack, decay to 55 %, release and a 300 ms fade out; the decay handle hovered", graph);

    // A default chop clears the whole envelope. Its range is set again to 10 to 30 %, so the
    // second picture still covers 2 s.
    r.edit ([] (SavedChop& c) { c = SavedChop {}; c.startPercent = 10.0; c.endPercent = 30.0; });
    graph.refresh();
    // Leaving the graph removes the readout of the handle hovered for the first picture, which
    // would otherwise be drawn in the second.
    graph.mouseExit (mouse (graph, { 400.0f, 0.0f }, noButtons));
    sheet.add ("a chop with no envelope: the global 5 ms fade out", graph);
    sheet.write();
}
}
