/*
 * Checks the effect registry's lookups against a new rack's defaults, then drives the rack edits
 * directly on track 2 of a rig, without the panel. The edits take three routes: a commit, a
 * selection and a live edit, which runs from begin through live stores to an end. After each route
 * the tests compare the stored rack, its revision, the rack that take() hands out, the undo list
 * and the number of host notices. A live edit names its track only at the begin, so the stores and
 * the end rely on that call having come first.
 */
#include "support/ViewContextRig.h"

#include "commands/EffectsRackEdits.h"
#include "core/ApplicationPaths.h"
#include "core/EffectRegistry.h"

#include <gtest/gtest.h>

// The catalogue of effect types and the rack panel's edits of a track's rack.

TEST (EffectCatalogue, HoldsEighteenTypesWhoseDefaultSetIsTheNewRacks)
{
    // The defaults live in two places, the registry's shownByDefault and the new rack's ShownKeys.
    // The loop holds them together: changing one alone fails here, with the effect's name.
    const Model::EffectsRack fresh;
    int offerable = 0;

    for (int type = 0; type < EffectRegistry::numTypes; ++type)
    {
        const auto* info = EffectRegistry::find (type);
        // Must stop the test rather than just report, because the next lines read through the
        // pointer.
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (EffectRegistry::typeFromId (info->id), type) << info->id;
        EXPECT_EQ (juce::String (info->id), juce::String (info->id).toLowerCase());
        EXPECT_EQ (info->shownByDefault == 1, fresh.ShownKeys[(size_t) type]) << info->name;
        offerable += EffectRegistry::isOfferable (type) ? 1 : 0;
    }

    // Eighteen types less 14, 16 and 17, which the next test names as not offerable.
    EXPECT_EQ (offerable, 15);
    EXPECT_EQ (EffectRegistry::getName (7), "Tape Saturation");
    EXPECT_EQ (EffectRegistry::getShortName (1), "Distort");
    EXPECT_EQ (EffectRegistry::getCategoryName (0), "Drive & Saturation");
    // Categories have their own numbering: 7 is Tape Saturation as a type, but as a category it
    // gives an empty name.
    EXPECT_EQ (EffectRegistry::getCategoryName (7), "");
}

TEST (EffectCatalogue, IdsMatchExactlyAndNumbersOutsideTheRangeAreNoEffect)
{
    struct Row { const char* text; int type; };
    // Ids are neither trimmed nor case-folded. A miss has to be -1, since 0 is a real type, the
    // filter.
    const Row rows[] = { { "Filter", -1 }, { "filter ", -1 }, { "", -1 }, { "noise", 17 }, { "eq", 5 }, { "filter", 0 } };

    for (const auto& row : rows)
    {
        EXPECT_EQ (EffectRegistry::typeFromId (row.text), row.type) << row.text;
        // Both lookups must give the same number for an id, so a change to one has to be made in
        // the other.
        EXPECT_EQ (ApplicationPaths::effectTypeFromId (row.text), row.type) << row.text;
    }

    // The direct neighbours of the valid range 0 to 17, where an off-by-one check would show.
    for (int type : { -1, 18 })
    {
        EXPECT_EQ (EffectRegistry::find (type), nullptr);
        EXPECT_EQ (EffectRegistry::getName (type), "");
        EXPECT_FALSE (EffectRegistry::isOfferable (type));
        EXPECT_EQ (ApplicationPaths::getEffectId (type), "");
    }

    // These are valid types with a registry entry, so being known and being offerable are separate
    // questions.
    for (int hidden : { 14, 16, 17 })
        EXPECT_FALSE (EffectRegistry::isOfferable (hidden));
}

namespace
{
class RackEditsTest : public ::testing::Test
{
protected:
    // Returns a reference into the session, so a test that wants a before value must copy it, as
    // the plain auto variables below do.
    const Model::EffectsRack& stored() { return rig.session->getTrack (2).effectsRack.get(); }

    ViewContextRig rig;
    // Bound to a member of rig, so it has to be declared after it: members are initialised in the
    // order of declaration.
    EffectsRackEdits& edits = rig.commands.rack;
};
}

// A control's commit is a step also when it stores the rack as it was (a lit switch clicked again);
// a graph's is not.
TEST_F (RackEditsTest, AControlsCommitIsAStepEvenWhenItChangesNothingAGraphsIsNot)
{
    auto rack = stored();
    rack.revision = 77;   // revisions are no settings

    struct Row { bool unchangedIsAStep; float mix; bool recorded; int steps; const char* name; };
    // The rows build on each other: the third stores 0.5 and the fourth commits that same 0.5
    // again. The first two take their mix from the rack before the loop overwrites it.
    const Row rows[] = {
        { false, rack.ReverbMix, false, 0, "a graph's commit that changes nothing" },
        { true, rack.ReverbMix, true, 1, "a control's commit that changes nothing" },
        { false, 0.5f, true, 2, "a graph's commit that changes something" },
        { true, 0.5f, true, 3, "a control's commit of the value it now has" },
    };

    for (const auto& row : rows)
    {
        rack.ReverbMix = row.mix;
        EXPECT_EQ (edits.commit (2, rack, "Edit Effect", row.unchangedIsAStep), row.recorded) << row.name;
        EXPECT_EQ (rig.undo.getUndoDescriptions().size(), row.steps) << row.name;
        // Undo steps and host notices go up together; a commit that is turned down adds to
        // neither.
        EXPECT_EQ (rig.session->hostNotices, row.steps) << row.name;
    }
}

TEST_F (RackEditsTest, SelectingStoresWithoutUndoAndRefreshesTheHostsState)
{
    const auto revision = stored().revision;
    edits.selectEffect (2, Model::effectDelay);

    EXPECT_EQ (stored().SelectedEffectKey, Model::effectDelay);
    EXPECT_EQ (stored().revision, revision + 1);
    EXPECT_EQ (rig.session->getTrack (2).effectsRack.take().SelectedEffectKey, Model::effectDelay);
    EXPECT_FALSE (rig.undo.canUndo());
    EXPECT_EQ (rig.session->hostNotices, 1);

    edits.selectEffect (2, Model::effectDelay);   // already selected: nothing
    EXPECT_EQ (stored().revision, revision + 1);
    EXPECT_EQ (rig.session->hostNotices, 1);
}

TEST_F (RackEditsTest, ALiveEditPublishesEveryStepAndEndsInOneStepFromBeforeIt)
{
    // The track is given only here; storeLive() and endLiveEdit() work on the one this call named.
    edits.beginLiveEdit (2);
    auto rack = stored();

    for (int step = 1; step <= 5; ++step)
    {
        // Runs from 260 to 300 ms; the new rack's 250 is what undo must bring back.
        rack.DelayTimeMs = 250.0f + 10.0f * (float) step;
        edits.storeLive (rack);
        EXPECT_EQ (rig.session->getTrack (2).effectsRack.take().DelayTimeMs, rack.DelayTimeMs) << step;
    }

    EXPECT_FALSE (rig.undo.canUndo());

    // The end publishes once, the final rack: the rack from before is not heard again on the way.
    const auto revision = stored().revision;
    EXPECT_TRUE (edits.endLiveEdit (rack, "Edit Effect"));
    EXPECT_EQ (stored().revision, revision + 1);
    EXPECT_EQ (rig.session->getTrack (2).effectsRack.take().DelayTimeMs, 300.0f);
    EXPECT_EQ (rig.undo.getUndoDescriptions().size(), 1);
    EXPECT_EQ (stored().DelayTimeMs, 300.0f);

    // Goes straight to 250, not to 290, the live step before the last.
    ASSERT_TRUE (rig.undo.undo());
    EXPECT_EQ (stored().DelayTimeMs, 250.0f);
    ASSERT_TRUE (rig.undo.redo());
    EXPECT_EQ (stored().DelayTimeMs, 300.0f);

    // Back where it began: a graph's drag records nothing, a knob's one step; an end without a
    // begin: nothing.
    edits.beginLiveEdit (2);
    // 400 goes out live before the value returns to 300, so the end must leave 300 in place even
    // though it records nothing.
    rack.DelayTimeMs = 400.0f;
    edits.storeLive (rack);
    rack.DelayTimeMs = 300.0f;
    EXPECT_FALSE (edits.endLiveEdit (rack, "Edit Effect", false));
    // The call above has closed the edit, so this one finds none open and returns false, although
    // by default an unchanged rack counts as a step.
    EXPECT_FALSE (edits.endLiveEdit (rack, "Edit Effect"));
    EXPECT_EQ (stored().DelayTimeMs, 300.0f);
    EXPECT_EQ (rig.undo.getUndoDescriptions().size(), 1);

    edits.beginLiveEdit (2);
    EXPECT_TRUE (edits.endLiveEdit (rack, "Edit Effect"));
    EXPECT_EQ (rig.undo.getUndoDescriptions().size(), 2) << "a plain click on a knob";
}
