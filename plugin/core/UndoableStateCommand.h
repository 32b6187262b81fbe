#pragma once

#include "ChopFrames.h"
#include "ChopPoints.h"
#include "DrumMachine.h"
#include "EffectsRack.h"
#include "ModelScalars.h"
#include "ProcessorScalars.h"
#include "SavedChops.h"
#include "TrackDisplayName.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

class SessionModel;

// Undoable edits of the session model. Each factory copies the processor's current value (the old
// value) and returns an action whose perform stores the new value and whose undo stores the old
// one; nothing changes until the undo manager performs it. Track factories keep the track number as
// given and clamp it whenever a record is addressed.
//
// Threads: factories, actions and edit sites all run on the message thread. The audio thread never
// runs an action; it reads the atomics and mailboxes the actions store into.
namespace UndoableStateCommand
{
    // An action made of two closures, each holding a full copy of its value. It reports its size in
    // units of bytesPerUnit, so that the editor's undo manager (30,000 units, at least 30
    // transactions) keeps its history within tens of megabytes however large the values.
    class SimpleAction : public juce::UndoableAction
    {
    public:
        SimpleAction (std::function<void()> performFunction, std::function<void()> undoFunction, int sizeInUnits);

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override;

    private:
        std::function<void()> performFunction;
        std::function<void()> undoFunction;
        int sizeInUnits;
    };

    constexpr size_t bytesPerUnit = 1024;

    // At least one unit; one more for every started bytesPerUnit.
    int unitsForBytes (size_t bytes) noexcept;

    // Per-track values.
    std::unique_ptr<SimpleAction> makeSpeedAction (SessionModel&, int track, const Model::Speed&);
    std::unique_ptr<SimpleAction> makePitchAction (SessionModel&, int track, const Model::Pitch&);
    std::unique_ptr<SimpleAction> makeTempoAction (SessionModel&, int track, const Model::Tempo&);
    std::unique_ptr<SimpleAction> makeKeyAction (SessionModel&, int track, const Model::Key&);
    std::unique_ptr<SimpleAction> makeOriginalTempoAction (SessionModel&, int track, const Model::OriginalTempo&);
    std::unique_ptr<SimpleAction> makeReverseAction (SessionModel&, int track, const Model::Reverse&);
    std::unique_ptr<SimpleAction> makeTrackPolyphonyAction (SessionModel&, int track, const Model::TrackPolyphony&);
    std::unique_ptr<SimpleAction> makeTrackTriggerModeAction (SessionModel&, int track, const Model::TrackTriggerMode&);
    std::unique_ptr<SimpleAction> makeTrackVelocityToVolumeAction (SessionModel&, int track, const Model::TrackVelocityToVolume&);
    std::unique_ptr<SimpleAction> makeTrackAutoRoundTempoAction (SessionModel&, int track, const Model::TrackAutoRoundTempo&);
    std::unique_ptr<SimpleAction> makeTrackDisplayNameAction (SessionModel&, int track, const Model::TrackDisplayName&);
    std::unique_ptr<SimpleAction> makeChopPointsAction (SessionModel&, int track, const Model::ChopPoints&);
    std::unique_ptr<SimpleAction> makeChopCountAction (SessionModel&, int track, const Model::ChopCount&, const Model::ChopPoints&);
    std::unique_ptr<SimpleAction> makeChopModeAction (SessionModel&, int track, const Model::ChopMode&, const Model::ChopPoints&);
    std::unique_ptr<SimpleAction> makeStemModeAndChopPointsAction (SessionModel&, int track, const Model::StemMode&, const Model::ChopPoints&);
    std::unique_ptr<SimpleAction> makeSavedChopsAction (SessionModel&, int track, const Model::SavedChops&);
    std::unique_ptr<SimpleAction> makeChopFramesAction (SessionModel&, int track, const Model::ChopFrames&);
    std::unique_ptr<SimpleAction> makeEffectsRackAction (SessionModel&, int track, const Model::EffectsRack&);

    // Edits from a given old value rather than the track's: the end of a live edit (a knob, a count
    // or a frame dragged), whose track already holds the new value and must not hear the old one
    // again on the way.
    std::unique_ptr<SimpleAction> makeEffectsRackAction (SessionModel&, int track, const Model::EffectsRack& value,
                                                         const Model::EffectsRack& oldValue);
    std::unique_ptr<SimpleAction> makeChopCountAction (SessionModel&, int track, const Model::ChopCount&, const Model::ChopPoints&,
                                                       const Model::ChopCount& oldCount, const Model::ChopPoints& oldPoints);
    std::unique_ptr<SimpleAction> makeChopFramesAction (SessionModel&, int track, const Model::ChopFrames& value,
                                                        const Model::ChopFrames& oldValue);

    // Processor-wide values.
    std::unique_ptr<SimpleAction> makeSamplerEngineConfigAction (SessionModel&, const Model::SamplerEngineConfig&);
    std::unique_ptr<SimpleAction> makeClickTrackAction (SessionModel&, const Model::ClickTrack&);
    std::unique_ptr<SimpleAction> makePerformancePolyphonyAction (SessionModel&, const Model::PerformancePolyphony&);
    std::unique_ptr<SimpleAction> makePerformanceForceMidiHoldAction (SessionModel&, const Model::PerformanceForceMidiHold&);
    std::unique_ptr<SimpleAction> makePerformancePlayWithDawAction (SessionModel&, const Model::PerformancePlayWithDaw&);
    std::unique_ptr<SimpleAction> makePerformanceBypassSpacebarAction (SessionModel&, const Model::PerformanceBypassSpacebar&);
    std::unique_ptr<SimpleAction> makeStopKeyAction (SessionModel&, const Model::StopKey&);

    // Drum machine. Each stores through the drum store and changes only its own parts:
    // - makeDrumMachineAction: the active index and the preset list (pattern recomputed);
    // - makeDrumStepCountAction: the step count (16 or less gives 16, more gives 32) and the preset
    //   list, keeping the current active index clamped to the list;
    // - makeDrumSyncAction, makeDrumSnareClapAction: their one flag.
    // Undo applies the same parts of the machine as it was when the action was built.
    std::unique_ptr<SimpleAction> makeDrumMachineAction (SessionModel&, const Model::DrumMachine&);
    std::unique_ptr<SimpleAction> makeDrumStepCountAction (SessionModel&, const Model::DrumMachine&);
    std::unique_ptr<SimpleAction> makeDrumSyncAction (SessionModel&, bool syncToDaw);
    std::unique_ptr<SimpleAction> makeDrumSnareClapAction (SessionModel&, bool snareIsClap);

    // Records a file imported onto a track (SessionModel::TrackReplacements) as the step "Import "
    // + its name, which changes nothing either way; its undo raises `importRefused`.
    void recordImport (SessionModel&, juce::UndoManager&, const juce::String& fileName);

    // The edit site's side of the contract: names a new transaction, performs the action through
    // the undo manager, raises the processor's modelRevision, refreshes the saved state and tells
    // the host (SessionModel::notifyHostStateChanged). Build the action before calling, while the
    // model still holds the old value.
    void performEdit (SessionModel&, juce::UndoManager&, const juce::String& transactionName, std::unique_ptr<SimpleAction> action);

    // The same without naming a new transaction: the action joins the one opened last, so that a
    // compound edit or a correction undoes with the edit that caused it.
    void performEditInOpenTransaction (SessionModel&, juce::UndoManager&, std::unique_ptr<SimpleAction> action);

    // The same contract for a change that is no undo step (a whole-track replacement): raises
    // modelRevision, refreshes the saved state and tells the host.
    void announceEdit (SessionModel&);

    // Undo or redo one transaction; modelRevision is raised either way, the state refreshed and the
    // host told only when something was undone or redone. Returns whether something was.
    bool undoEdit (SessionModel&, juce::UndoManager&);
    bool redoEdit (SessionModel&, juce::UndoManager&);
}
