#include "support/ViewContextRig.h"

#include "commands/EffectsRackEdits.h"
#include "core/ApplicationPaths.h"
#include "core/EffectRegistry.h"

#include <gtest/gtest.h>

// The catalogue of effect types and the rack panel's edits of a track's rack.

TEST (EffectCatalogue, HoldsEighteenTypesWhoseDefaultSetIsTheNewRacks)
{
    const Model::EffectsRack fresh;
    int offerable = 0;

    for (int type = 0; type < EffectRegistry::numTypes; ++type)
    {
        const auto* info = EffectRegistry::find (type);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (EffectRegistry::typeFromId (info->id), type) << info->id;
        EXPECT_EQ (juce::String (info->id), juce::String (info->id).toLowerCase());
        EXPECT_EQ (info->shownByDefault == 1, fresh.ShownKeys[(size_t) type]) << info->name;
        offerable += EffectRegistry::isOfferable (type) ? 1 : 0;
    }

    EXPECT_EQ (offerable, 15);
    EXPECT_EQ (EffectRegistry::getName (7), "Tape Saturation");
    EXPECT_EQ (EffectRegistry::getShortName (1), "Distort");
    EXPECT_EQ (EffectRegistry::getCategoryName (0), "Drive & Saturation");
    EXPECT_EQ (EffectRegistry::getCategoryName (7), "");
}

TEST (EffectCatalogue, IdsMatchExactlyAndNumbersOutsideTheRangeAreNoEffect)
{
    struct Row { const char* text; int type; };
    const Row rows[] = { { "Filter", -1 }, { "filter ", -1 }, { "", -1 }, { "noise", 17 }, { "eq", 5 }, { "filter", 0 } };

    for (const auto& row : rows)
    {
        EXPECT_EQ (EffectRegistry::typeFromId (row.text), row.type) << row.text;
        EXPECT_EQ (ApplicationPaths::effectTypeFromId (row.text), row.type) << row.text;
    }

    for (int type : { -1, 18 })
    {
        EXPECT_EQ (EffectRegistry::find (type), nullptr);
        EXPECT_EQ (EffectRegistry::getName (type), "");
        EXPECT_FALSE (EffectRegistry::isOfferable (type));
        EXPECT_EQ (ApplicationPaths::getEffectId (type), "");
    }

    for (int hidden : { 14, 16, 17 })
        EXPECT_FALSE (EffectRegistry::isOfferable (hidden));
}

namespace
{
class RackEditsTest : public ::testing::Test
{
protected:
    const Model::EffectsRack& stored() { return rig.session->getTrack (2).effectsRack.get(); }

    ViewContextRig rig;
    EffectsRackEdits& edits = rig.commands.rack;
};
}

TEST_F (RackEditsTest, ACommitThatChangesNothingRecordsNoStep)
{
    auto rack = stored();
    rack.revision = 77;   // revisions are no settings
    EXPECT_FALSE (edits.commit (2, rack, "Edit Effect"));
    EXPECT_FALSE (rig.undo.canUndo());
    EXPECT_EQ (rig.session->hostNotices, 0);

    rack.ReverbMix = 0.5f;
    EXPECT_TRUE (edits.commit (2, rack, "Edit Effect"));
    EXPECT_EQ (rig.undo.getUndoDescription(), "Edit Effect");
    EXPECT_EQ (rig.session->hostNotices, 1);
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
    edits.beginLiveEdit (2);
    auto rack = stored();

    for (int step = 1; step <= 5; ++step)
    {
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

    ASSERT_TRUE (rig.undo.undo());
    EXPECT_EQ (stored().DelayTimeMs, 250.0f);
    ASSERT_TRUE (rig.undo.redo());
    EXPECT_EQ (stored().DelayTimeMs, 300.0f);

    // Back where it began: no step; an end without a begin: nothing.
    edits.beginLiveEdit (2);
    rack.DelayTimeMs = 400.0f;
    edits.storeLive (rack);
    rack.DelayTimeMs = 300.0f;
    EXPECT_FALSE (edits.endLiveEdit (rack, "Edit Effect"));
    EXPECT_FALSE (edits.endLiveEdit (rack, "Edit Effect"));
    EXPECT_EQ (stored().DelayTimeMs, 300.0f);
    EXPECT_EQ (rig.undo.getUndoDescriptions().size(), 1);
}
