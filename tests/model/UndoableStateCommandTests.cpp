/*
 * Exercises the undoable edits of the processor's model. A factory builds an action from a new
 * value, performEdit runs it through the undo manager under a name, and undoEdit and redoEdit step
 * back and forth, each raising the model revision. Large values are read both as the working copy
 * and as the published one, since an action has to change the two together. Later tests cover
 * clamped input, edits that restore just a part of a value, the size an action reports to the undo
 * manager, and steps that are refused once a track's audio has been replaced.
 */
#include "processor/PluginProcessor.h"
#include "core/UndoableStateCommand.h"
#include "support/JucePrinters.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace UndoableStateCommand;

namespace
{
constexpr int track = 3;

// Only the first point and the valid flag go into the text. That is enough to tell makePoints()
// from an untouched track, whose first point is at 0 and whose analysis is not valid.
juce::String describePoints (const Model::ChopPoints& points)
{
    return juce::String (points.points[0].positionPercent) + (points.analysisValid ? " valid" : " none");
}

// Working copy and the copy the audio thread would take, which must agree.
template <typename Value, typename Describe>
juce::String describeLarge (PublishedValue<Value>& value, Describe describe)
{
    // Reads the working copy with get() and the published one with take(), joined by a bar. An
    // action that stored its value without publishing it would show two different halves, as in
    // "12.5 valid | 0 none".
    return describe (value.get()) + " | " + describe (value.take());
}

// The position 12.5 has an exact binary form, so it prints without rounding noise. The revision of
// 77 is there to be ignored: the chop count test expects the track's own revision to go up by one
// instead of becoming 77.
Model::ChopPoints makePoints()
{
    Model::ChopPoints points;
    points.points[0].positionPercent = 12.5;
    points.analysisValid = true;
    points.revision = 77;
    return points;
}

// Sums up the drum machine as selected index, list size, steps switched on, step count, flags and
// swing. The number of hits stands in for the pattern, which follows the selected entry: the cases
// below expect 24 hits for entry 1 and 8 for entry 6.
juce::String describeDrums (PluginProcessor& p)
{
    return describeLarge (p.drumMachine, [] (const Model::DrumMachine& m)
    {
        int hits = 0;
        for (const auto& row : m.pattern)
            for (auto on : row)
                hits += on ? 1 : 0;

        // Swing is part of the text to show what the selection action leaves alone: its case asks
        // for 0.9, yet the expected text still says 0.
        return juce::String (m.activeIndex) + "/" + juce::String ((int) m.entries.size()) + " hits " + juce::String (hits)
             + " steps " + juce::String (m.stepCount) + " sync " + juce::String ((int) m.syncToDaw)
             + " clap " + juce::String ((int) m.snareIsClap) + " swing " + juce::String (m.swing);
    });
}

class UndoableStateCommandTest : public ::testing::Test
{
protected:
    std::unique_ptr<PluginProcessor> makeProcessor() { return std::make_unique<PluginProcessor>(); }

    ScopedTemporaryHome home;
    // The first number is the most units the history may hold, the second the fewest transactions
    // it keeps even when they exceed that. Units are what each action reports as its size, so the
    // first limit works only if large actions report large sizes.
    juce::UndoManager undoManager { 30000, 30 };
};
}

// Each factory's action, performed, undone and redone through the undo manager with the edit
// site's contract: the value changes, comes back, changes again, and the model revision rises
// each time.
TEST_F (UndoableStateCommandTest, EveryFactoryRoundTripsThroughUndoAndRedo)
{
    using Make = std::function<std::unique_ptr<SimpleAction> (PluginProcessor&)>;
    using Read = std::function<juce::String (PluginProcessor&)>;
    // One factory under test. Make builds the action without running it, read turns the affected
    // state into text, and expected is that text after perform and again after redo. The text from
    // before the edit is not listed, because the loop reads it from the fresh processor. The name
    // also serves as the undo description.
    struct Case { const char* name; Make make; Read read; const char* expected; };

    const std::vector<Case> cases {
        { "speed",
          [] (PluginProcessor& p) { Model::Speed v; v.speedSemitone = 5.0f; return makeSpeedAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String (p.getTrack (track).speed.speedSemitone.load()); }, "5" },
        { "pitch",
          [] (PluginProcessor& p) { Model::Pitch v; v.pitchSemitone = -7.0f; return makePitchAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String (p.getTrack (track).pitch.pitchSemitone.load()); }, "-7" },
        { "tempo",
          [] (PluginProcessor& p) { Model::Tempo v; v.bpmPlusMinus = 12.5f; return makeTempoAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String (p.getTrack (track).tempo.bpmPlusMinus.load()); }, "12.5" },
        { "key",
          [] (PluginProcessor& p) { Model::Key v; v.originalKey = 4; v.isMinor = true; return makeKeyAction (p, track, v); },
          [] (PluginProcessor& p) { auto& k = p.getTrack (track).key; return juce::String (k.originalKey.load()) + (k.isMinor.load() ? "m" : ""); }, "4m" },
        { "original tempo",
          [] (PluginProcessor& p) { Model::OriginalTempo v; v.originalTempo = 93.5f; return makeOriginalTempoAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String (p.getTrack (track).originalTempo.originalTempo.load()); }, "93.5" },
        { "reverse",
          [] (PluginProcessor& p) { Model::Reverse v; v.isReversed = true; return makeReverseAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String ((int) p.getTrack (track).reverse.isReversed.load()); }, "1" },
        { "track polyphony",
          [] (PluginProcessor& p) { Model::TrackPolyphony v; v.isPolyphonic = true; return makeTrackPolyphonyAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String ((int) p.getTrack (track).polyphony.isPolyphonic.load()); }, "1" },
        { "trigger mode",
          [] (PluginProcessor& p) { Model::TrackTriggerMode v; v.mode = Model::TrackTriggerMode::gate; return makeTrackTriggerModeAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String (p.getTrack (track).triggerMode.mode.load()); }, "1" },
        { "velocity to volume",
          [] (PluginProcessor& p) { Model::TrackVelocityToVolume v; v.enabled = false; return makeTrackVelocityToVolumeAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String ((int) p.getTrack (track).velocityToVolume.enabled.load()); }, "0" },
        { "auto-round tempo",
          [] (PluginProcessor& p) { Model::TrackAutoRoundTempo v; v.enabled = false; return makeTrackAutoRoundTempoAction (p, track, v); },
          [] (PluginProcessor& p) { return juce::String ((int) p.getTrack (track).autoRoundTempo.enabled.load()); }, "0" },
        { "display name",
          [] (PluginProcessor& p) { return makeTrackDisplayNameAction (p, track, { "Chorus Vox" }); },
          [] (PluginProcessor& p) { return p.getTrack (track).getDisplayName().displayName; }, "Chorus Vox" },
        { "chop points",
          [] (PluginProcessor& p) { return makeChopPointsAction (p, track, makePoints()); },
          [] (PluginProcessor& p) { return describeLarge (p.getTrack (track).chopPoints, describePoints); }, "12.5 valid | 12.5 valid" },
        { "chop count",
          [] (PluginProcessor& p) { Model::ChopCount v; v.chopCount = 24; return makeChopCountAction (p, track, v, makePoints()); },
          [] (PluginProcessor& p) { auto& t = p.getTrack (track); return juce::String (t.chopCount.chopCount.load()) + " " + describeLarge (t.chopPoints, describePoints); },
          "24 12.5 valid | 12.5 valid" },
        { "chop mode",
          [] (PluginProcessor& p) { Model::ChopMode v; v.chopMode = 1; return makeChopModeAction (p, track, v, makePoints()); },
          [] (PluginProcessor& p) { auto& t = p.getTrack (track); return juce::String (t.chopMode.chopMode.load()) + " " + describeLarge (t.chopPoints, describePoints); },
          "1 12.5 valid | 12.5 valid" },
        { "stem mode and chop points",
          [] (PluginProcessor& p) { Model::StemMode v; v.stemMode = 16 + 5; return makeStemModeAndChopPointsAction (p, track, v, makePoints()); },
          [] (PluginProcessor& p) { auto& t = p.getTrack (track); return juce::String (t.stemMode.stemMode.load()) + " " + describeLarge (t.chopPoints, describePoints); },
          "21 12.5 valid | 12.5 valid" },
        { "saved chops",
          [] (PluginProcessor& p)
          {
              // The pool is destroyed when this function returns, while the action is performed,
              // undone and redone later. The action therefore needs a copy of its own and must not
              // keep a reference to the argument.
              auto pool = std::make_unique<Model::SavedChops>();
              pool->count = 1;
              pool->chops[0].id = 9;
              pool->chops[0].setName ("Hit");
              return makeSavedChopsAction (p, track, *pool);
          },
          [] (PluginProcessor& p)
          {
              return describeLarge (p.getTrack (track).savedChops, [] (const Model::SavedChops& s)
              { return juce::String (s.count) + " " + juce::String (s.chops[0].id) + " " + juce::String (s.chops[0].name); });
          },
          "1 9 Hit | 1 9 Hit" },
        { "chop frames",
          [] (PluginProcessor& p) { Model::ChopFrames f; f.count = 2; f.frames[1].lengthId = 3; return makeChopFramesAction (p, track, f); },
          [] (PluginProcessor& p)
          {
              return describeLarge (p.getTrack (track).chopFrames, [] (const Model::ChopFrames& f)
              { return juce::String (f.count) + " " + juce::String (f.frames[1].lengthId); });
          },
          "2 3 | 2 3" },
        { "effects rack",
          [] (PluginProcessor& p)
          {
              Model::EffectsRack r;
              r.ReverbEnabled = true;
              // A swap keeps every key in the order exactly once. The expected "first 4" is the
              // key that a default rack has at position 17.
              std::swap (r.OrderKeys[0], r.OrderKeys[17]);
              return makeEffectsRackAction (p, track, r);
          },
          [] (PluginProcessor& p)
          {
              return describeLarge (p.getTrack (track).effectsRack, [] (const Model::EffectsRack& r)
              { return juce::String ((int) r.ReverbEnabled) + " first " + juce::String (r.OrderKeys[0]); });
          },
          "1 first 4 | 1 first 4" },
        { "sampler engine config",
          [] (PluginProcessor& p)
          {
              Model::SamplerEngineConfig v;
              // Five different durations, so that two fields mixed up in the action would change
              // the text.
              v.chopFadeInSeconds = 0.001f; v.chopFadeOutSeconds = 0.002f; v.declickFadeSeconds = 0.003f;
              v.loopCrossfadeSeconds = 0.004f; v.retriggerCrossfadeSeconds = 0.006f;
              return makeSamplerEngineConfigAction (p, v);
          },
          [] (PluginProcessor& p)
          {
              auto& c = p.samplerEngineConfig;
              return juce::String (c.chopFadeInSeconds.load()) + " " + juce::String (c.chopFadeOutSeconds.load()) + " "
                   + juce::String (c.declickFadeSeconds.load()) + " " + juce::String (c.loopCrossfadeSeconds.load()) + " "
                   + juce::String (c.retriggerCrossfadeSeconds.load());
          },
          "0.001 0.002 0.003 0.004 0.006" },
        { "click track",
          [] (PluginProcessor& p) { Model::ClickTrack v; v.enabled = true; v.bpm = 90.0f; v.volume = 0.25f; return makeClickTrackAction (p, v); },
          [] (PluginProcessor& p)
          {
              auto& c = p.clickTrack;
              return juce::String ((int) c.enabled.load()) + " " + juce::String (c.bpm.load()) + " " + juce::String (c.volume.load());
          },
          "1 90 0.25" },
        { "performance polyphony",
          [] (PluginProcessor& p) { Model::PerformancePolyphony v; v.isPolyphonic = true; return makePerformancePolyphonyAction (p, v); },
          [] (PluginProcessor& p) { return juce::String ((int) p.performancePolyphony.isPolyphonic.load()); }, "1" },
        { "force MIDI hold",
          [] (PluginProcessor& p) { Model::PerformanceForceMidiHold v; v.isEnabled = false; return makePerformanceForceMidiHoldAction (p, v); },
          [] (PluginProcessor& p) { return juce::String ((int) p.performanceForceMidiHold.isEnabled.load()); }, "0" },
        { "play with DAW",
          [] (PluginProcessor& p) { Model::PerformancePlayWithDaw v; v.isEnabled = true; return makePerformancePlayWithDawAction (p, v); },
          [] (PluginProcessor& p) { return juce::String ((int) p.performancePlayWithDaw.isEnabled.load()); }, "1" },
        { "bypass spacebar",
          [] (PluginProcessor& p) { Model::PerformanceBypassSpacebar v; v.isEnabled = true; return makePerformanceBypassSpacebarAction (p, v); },
          [] (PluginProcessor& p) { return juce::String ((int) p.performanceBypassSpacebar.isEnabled.load()); }, "1" },
        { "stop key",
          [] (PluginProcessor& p) { Model::StopKey v; v.key = Model::StopKey::shiftSpacebar; return makeStopKeyAction (p, v); },
          [] (PluginProcessor& p) { return juce::String (p.stopKey.key.load()); }, "1" },
        { "drum machine selection",
          [] (PluginProcessor& p) { auto m = p.drumMachine.get(); m.activeIndex = 6; m.swing = 0.9f; return makeDrumMachineAction (p, m); },
          describeDrums, "6/21 hits 8 steps 16 sync 0 clap 0 swing 0 | 6/21 hits 8 steps 16 sync 0 clap 0 swing 0" },
        { "drum step count",
          [] (PluginProcessor& p) { auto m = p.drumMachine.get(); m.stepCount = 32; m.activeIndex = 0; return makeDrumStepCountAction (p, m); },
          describeDrums, "1/21 hits 24 steps 32 sync 0 clap 0 swing 0 | 1/21 hits 24 steps 32 sync 0 clap 0 swing 0" },
        { "drum sync",
          [] (PluginProcessor& p) { return makeDrumSyncAction (p, true); },
          describeDrums, "1/21 hits 24 steps 16 sync 1 clap 0 swing 0 | 1/21 hits 24 steps 16 sync 1 clap 0 swing 0" },
        { "drum snare clap",
          [] (PluginProcessor& p) { return makeDrumSnareClapAction (p, true); },
          describeDrums, "1/21 hits 24 steps 16 sync 0 clap 1 swing 0 | 1/21 hits 24 steps 16 sync 0 clap 1 swing 0" },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so that the text read before the edit shows the defaults
        // and no earlier case can leak into it.
        auto processor = makeProcessor();
        auto& p = *processor;
        // The history still holds the previous case's actions, made for a processor that no longer
        // exists. They have to go before anything can undo them.
        undoManager.clearUndoHistory();

        const auto before = c.read (p);
        const auto revision = p.modelRevision.load();

        auto action = c.make (p);
        // Building an action may read the current value but must not write, since performEdit is
        // what runs it. Otherwise a factory whose result is thrown away would leave a change that
        // nobody can undo.
        EXPECT_EQ (c.read (p), before) << c.name << ": a factory changes nothing by itself";

        performEdit (p, undoManager, c.name, std::move (action));
        EXPECT_EQ (c.read (p), juce::String (c.expected)) << c.name << ": perform";
        // The edit's name has to arrive in the undo manager as the description of the step.
        EXPECT_EQ (undoManager.getUndoDescription(), juce::String (c.name)) << c.name;

        EXPECT_TRUE (undoEdit (p, undoManager)) << c.name;
        EXPECT_EQ (c.read (p), before) << c.name << ": undo";

        EXPECT_TRUE (redoEdit (p, undoManager)) << c.name;
        EXPECT_EQ (c.read (p), juce::String (c.expected)) << c.name << ": redo";

        // Perform, undo and redo add one each, and building the action adds nothing. The revision
        // counts up on undo too, so it can't be used to recognise an earlier state.
        EXPECT_EQ (p.modelRevision.load(), revision + 3) << c.name;
    }
}

TEST_F (UndoableStateCommandTest, ATrackNumberOutOfRangeAddressesTheNearestTrack)
{
    auto processor = makeProcessor();
    // Gives the last track a value other than the default. Undo then has to bring back 2, which
    // shows that the old value was read from the clamped track and not assumed to be 0.
    processor->tracks[8].speed.speedSemitone = 2.0f;

    Model::Speed faster;
    faster.speedSemitone = 9.0f;
    // Track 12 is clamped to 8, the highest index, and further down -3 is clamped to 0. Undo has
    // to reach the same track as perform did, or it would put the old value on another one.
    performEdit (*processor, undoManager, "Speed", makeSpeedAction (*processor, 12, faster));

    EXPECT_EQ (processor->tracks[8].speed.speedSemitone.load(), 9.0f);
    EXPECT_EQ (processor->tracks[0].speed.speedSemitone.load(), 0.0f);

    undoEdit (*processor, undoManager);
    EXPECT_EQ (processor->tracks[8].speed.speedSemitone.load(), 2.0f);

    Model::Pitch lower;
    lower.pitchSemitone = -3.0f;
    performEdit (*processor, undoManager, "Pitch", makePitchAction (*processor, -3, lower));
    EXPECT_EQ (processor->tracks[0].pitch.pitchSemitone.load(), -3.0f);
}

TEST_F (UndoableStateCommandTest, UndoingAChopCountChangeRestoresCountAndPointsAndRaisesTheRevision)
{
    auto processor = makeProcessor();
    auto& t = processor->getTrack (track);
    const auto revisionBefore = t.chopPoints.get().revision;

    Model::ChopCount count;
    count.chopCount = 32;
    performEdit (*processor, undoManager, "Chop Count Change", makeChopCountAction (*processor, track, count, makePoints()));
    // The revision goes up from the track's own number; the 77 carried by the given points is not
    // taken over.
    EXPECT_EQ (t.chopPoints.get().revision, revisionBefore + 1);

    undoEdit (*processor, undoManager);

    EXPECT_EQ (t.chopCount.chopCount.load(), 12);
    EXPECT_FALSE (t.chopPoints.get().analysisValid);
    EXPECT_EQ (t.chopPoints.get().points[0].positionPercent, 0.0);
    // Undo brings back the content but not the revision, which moves on to +2. Returning to the
    // old number would hide the change from a reader that compares revisions to notice new points.
    // The check after this one finds the same number in the published copy.
    EXPECT_EQ (t.chopPoints.get().revision, revisionBefore + 2);
    EXPECT_EQ (t.chopPoints.take().revision, revisionBefore + 2);
}

// An index past the end falls back to the last entry: 30 in a list of 21 becomes 20. With an empty
// list there is no entry to fall back to, so the given index, here 2, is stored as it is and the
// pattern stays without a step.
TEST_F (UndoableStateCommandTest, TheDrumMachineActionClampsTheSelectionToTheList)
{
    struct Case { const char* name; std::vector<DrumPresetEntry> entries; int activeIndex; int expectedIndex; bool anyStepOn; };

    const std::vector<Case> cases {
        { "past the end of 21 entries", makeDefaultDrumPresetEntries(), 30, 20, false },   // the empty custom entry
        { "within the list",            makeDefaultDrumPresetEntries(), 14, 14, true },
        { "empty list",                 {},                             2,  2,  false },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        auto machine = processor->drumMachine.get();
        machine.entries = c.entries;
        machine.activeIndex = c.activeIndex;

        performEdit (*processor, undoManager, "Drum Preset", makeDrumMachineAction (*processor, machine));

        // Reads the published copy, so the clamped index and the pattern that goes with it are
        // checked as the audio side would receive them.
        const auto& stored = processor->drumMachine.take();
        bool anyOn = false;
        for (const auto& row : stored.pattern)
            for (auto on : row)
                anyOn = anyOn || on;

        EXPECT_EQ (stored.activeIndex, c.expectedIndex) << c.name;
        EXPECT_EQ (stored.entries.size(), c.entries.size()) << c.name;
        // Entry 14 must bring steps with it, while the last entry and the empty list must leave
        // none on. Hits left over from the earlier selection would show up here.
        EXPECT_EQ (anyOn, c.anyStepOn) << c.name;
        EXPECT_FALSE (stored.isMetronome) << c.name;
    }
}

// A count of 16 or less is stored as 16 and anything above as 32, so 17 already becomes 32 and 64
// is cut down to 32.
TEST_F (UndoableStateCommandTest, TheDrumStepCountIsEitherSixteenOrThirtyTwo)
{
    struct Case { int given; int stored; };

    for (const auto& c : std::vector<Case> { { 1, 16 }, { 16, 16 }, { 17, 32 }, { 20, 32 }, { 32, 32 }, { 64, 32 } })
    {
        auto processor = makeProcessor();
        // Selects entry 5, which is neither the default selection of 1 nor the 0 passed in below,
        // so the final check can tell which of the three was kept.
        storeDrumMachine (processor->drumMachine, true, [] (Model::DrumMachine& m) { m.activeIndex = 5; });

        auto machine = processor->drumMachine.get();
        machine.stepCount = c.given;
        machine.activeIndex = 0;    // not taken: the step count keeps the current selection

        performEdit (*processor, undoManager, "Step Count", makeDrumStepCountAction (*processor, machine));

        EXPECT_EQ (processor->drumMachine.get().stepCount, c.stored) << c.given;
        EXPECT_EQ (processor->drumMachine.get().activeIndex, 5) << c.given;
    }
}

// The action has to remember the flag alone. If it kept a snapshot of the whole drum machine,
// undoing it would also throw away the swing of 0.4 that was set after the edit and is not in the
// history.
TEST_F (UndoableStateCommandTest, UndoingADrumSyncChangeRestoresOnlyTheSyncFlag)
{
    auto processor = makeProcessor();

    performEdit (*processor, undoManager, "Drum Sync", makeDrumSyncAction (*processor, true));

    // A swing change is stored and published without undo.
    storeDrumMachine (processor->drumMachine, false, [] (Model::DrumMachine& m) { m.swing = 0.4f; });

    undoEdit (*processor, undoManager);

    // Both values are read from the published copy, so the undo must publish the restored flag
    // together with the newer swing.
    const auto& machine = processor->drumMachine.take();
    EXPECT_FALSE (machine.syncToDaw);
    EXPECT_EQ (machine.swing, 0.4f);
}

// With an empty history both calls report false, yet each adds one to the revision. A higher
// revision therefore does not prove that the model changed.
TEST_F (UndoableStateCommandTest, UndoAndRedoWithNothingToDoStillRaiseTheRevision)
{
    auto processor = makeProcessor();
    const auto revision = processor->modelRevision.load();

    EXPECT_FALSE (undoEdit (*processor, undoManager));
    EXPECT_FALSE (redoEdit (*processor, undoManager));
    EXPECT_EQ (processor->modelRevision.load(), revision + 2);
}

TEST_F (UndoableStateCommandTest, AnActionCountsTheKilobytesItHolds)
{
    auto processor = makeProcessor();
    const auto points = std::make_unique<Model::ChopPoints>();

    struct Case { const char* name; std::unique_ptr<SimpleAction> action; size_t bytes; };

    // A plain array, because the cases own their actions through unique_ptr and an initializer
    // list for a vector would have to copy them. Each size is doubled because an action holds two
    // values, the one from before the edit and the one from after it.
    Case cases[] {
        { "speed",       makeSpeedAction (*processor, 0, {}),                 sizeof (Model::Speed) * 2 },
        { "chop points", makeChopPointsAction (*processor, 0, *points),       sizeof (Model::ChopPoints) * 2 },
        { "saved chops", makeSavedChopsAction (*processor, 0, processor->getTrack (0).savedChops.get()), sizeof (Model::SavedChops) * 2 },
        { "rack",        makeEffectsRackAction (*processor, 0, {}),           sizeof (Model::EffectsRack) * 2 },
    };

    for (auto& c : cases)
        EXPECT_EQ (c.action->getSizeInUnits(), unitsForBytes (c.bytes)) << c.name;

    // Sizes are rounded up. The smallest action still costs one unit, so it can't slip past the
    // limit for free, and the units of a large one cover at least the bytes it holds.
    EXPECT_EQ (cases[0].action->getSizeInUnits(), 1);
    EXPECT_GE ((size_t) cases[1].action->getSizeInUnits() * bytesPerUnit, 2 * sizeof (Model::ChopPoints));
}

// With every action counting one unit, 30,000 chop-point edits would keep gigabytes alive. Counted
// by size, the editor's limits keep the history near 30 MB and still at least 30 transactions.
TEST_F (UndoableStateCommandTest, TheUndoHistoryOfLargeEditsStaysWithinTensOfMegabytes)
{
    auto processor = makeProcessor();
    auto points = std::make_unique<Model::ChopPoints>();

    // Each edit writes its own number as the position and becomes a separate undo step, so the
    // value found after an undo tells which step was taken back.
    for (int edit = 1; edit <= 600; ++edit)
    {
        points->points[0].positionPercent = edit;
        performEdit (*processor, undoManager, "Move Chop", makeChopPointsAction (*processor, 0, *points));
    }

    const auto unitsKept = undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    const auto transactionsKept = undoManager.getUndoDescriptions().size();
    // Two sets of points per transaction, before and after, the same count as in the size test
    // above.
    const auto bytesKept = (size_t) transactionsKept * 2 * sizeof (Model::ChopPoints);

    EXPECT_LE (unitsKept, 30000);
    EXPECT_GE (transactionsKept, 30);
    // Fewer than 600 left means that the limit on units really took effect and old steps were
    // dropped. Without this check the upper bounds could pass simply because the points were
    // small.
    EXPECT_LT (transactionsKept, 600);
    EXPECT_LE (bytesKept, (size_t) 32 * 1024 * 1024);

    // The most recent edits are the ones kept.
    undoEdit (*processor, undoManager);
    // The last edit stored 600, so one step back gives 599. Had the newest steps been dropped
    // instead of the oldest, the value would differ.
    EXPECT_EQ (processor->getTrack (0).chopPoints.get().points[0].positionPercent, 599.0);
}

// A file imported onto a track replaces its audio, not the track: a step made before on what the
// import replaced (chops, saved chops, frames, the name) is refused when undone, and changes
// nothing; a step of the track's settings or rack still undoes. The import itself is recorded (as
// the editor's commands have it recorded) as a step that undoes nothing and says so.
TEST_F (UndoableStateCommandTest, AfterAnImportOnlyTheStepsOfTheOldAudioAreRefused)
{
    // One kind of step made before the import. The function undone is true when the state looks as
    // it did before the step, and refused tells whether undoing the step after the import must be
    // turned down.
    struct Row
    {
        const char* name;
        std::function<std::unique_ptr<SimpleAction> (PluginProcessor&)> make;
        std::function<bool (PluginProcessor&)> undone;   // the value from before the step is back
        bool refused;
    };

    const Row rows[] = {
        { "saved chops",
          [] (PluginProcessor& p) { Model::SavedChops pool; pool.count = 1; return makeSavedChopsAction (p, track, pool); },
          [] (PluginProcessor& p) { return p.getTrack (track).savedChops.get().count == 0; }, true },
        { "chop points", [] (PluginProcessor& p) { return makeChopPointsAction (p, track, makePoints()); },
          [] (PluginProcessor& p) { return ! p.getTrack (track).chopPoints.get().analysisValid; }, true },
        { "chop frames",
          [] (PluginProcessor& p) { Model::ChopFrames frames; frames.count = 1; return makeChopFramesAction (p, track, frames); },
          [] (PluginProcessor& p) { return p.getTrack (track).chopFrames.get().count == 0; }, true },
        { "the name",
          [] (PluginProcessor& p) { Model::TrackDisplayName name; name.displayName = "Take"; return makeTrackDisplayNameAction (p, track, name); },
          [] (PluginProcessor& p) { return p.getTrack (track).getDisplayName().displayName.isEmpty(); }, true },
        { "speed",
          [] (PluginProcessor& p) { Model::Speed speed; speed.speedSemitone = 3.0f; return makeSpeedAction (p, track, speed); },
          [] (PluginProcessor& p) { return p.getTrack (track).speed.speedSemitone.load() == 0.0f; }, false },
        { "the rack",
          [] (PluginProcessor& p) { Model::EffectsRack rack; rack.ReverbEnabled = true; return makeEffectsRackAction (p, track, rack); },
          [] (PluginProcessor& p) { return ! p.getTrack (track).effectsRack.get().ReverbEnabled; }, false },
    };

    for (const auto& row : rows)
    {
        auto processor = makeProcessor();
        undoManager.clearUndoHistory();
        auto& replacements = processor->trackReplacements;
        // Connects the import notice to the undo history. The lambda refers to this turn's
        // processor, which lives until the end of the loop body, after the last notice.
        replacements.onImport = [this, &processor] (const juce::String& name) { recordImport (*processor, undoManager, name); };
        performEdit (*processor, undoManager, "Step", row.make (*processor));
        // The step has to take effect first. Otherwise the last check could not tell a refused
        // undo from a step that never did anything.
        ASSERT_FALSE (row.undone (*processor)) << row.name;

        // The history now holds the step with the import above it. A later speed edit on the next
        // track goes on top, and undoing that one must work as usual and uncover the import again.
        replacements.noteImport (track, "Other.wav");
        EXPECT_EQ (undoManager.getUndoDescription(), "Import Other.wav") << row.name;
        performEdit (*processor, undoManager, "Later", makeSpeedAction (*processor, track + 1, Model::Speed {}));
        undoEdit (*processor, undoManager);
        EXPECT_EQ (undoManager.getUndoDescription(), "Import Other.wav") << row.name << ": below the later step";

        // Cleared just before the undo, so that a true value afterwards can only come from undoing
        // the import entry.
        replacements.importRefused = false;
        undoEdit (*processor, undoManager);
        EXPECT_TRUE (replacements.importRefused) << row.name;

        // Set to -1, for no track, so that the next undo has to write the track number itself.
        // That undo reaches the original step, below the import.
        replacements.refusedTrack = -1;
        undoEdit (*processor, undoManager);
        EXPECT_EQ (replacements.refusedTrack, row.refused ? track : -1) << row.name;
        // A refused step leaves the state as it is, so undone stays false; a permitted one brings
        // the earlier value back. For the saved chops the count remains 1, while for the speed it
        // returns to 0.
        EXPECT_EQ (row.undone (*processor), ! row.refused) << row.name;
    }
}
