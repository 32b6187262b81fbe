/*
 * Builds the undo steps of the session model and runs them through JUCE's UndoManager. Each make
 * function copies the new and the old value into the two closures of a SimpleAction and stores
 * nothing yet; performEdit hands the action to the manager, which performs it, and then announces
 * the change. Unless the caller supplies the old value, it is read while the action is made, so
 * the model must still hold the state that undo should return to. Steps of a track also remember a
 * replacement count, which turns them off once their content has been replaced.
 */
#include "UndoableStateCommand.h"

#include "SessionModel.h"

#include <type_traits>

namespace UndoableStateCommand
{
    namespace
    {
        // What a captured value keeps alive, heap included.
        template <typename Value>
        size_t bytesHeld (const Value&) noexcept                     { return sizeof (Value); }
        // For its exact type a plain overload wins over the template. A new value type that owns
        // heap memory needs an overload of its own, or its steps are counted too small.
        size_t bytesHeld (const Model::DrumMachine& machine) noexcept { return machine.getBytesHeld(); }
        size_t bytesHeld (const Model::TrackDisplayName& name) noexcept
        {
            // The name "Kick" adds 4 bytes to the size of the struct; the text's terminator is not
            // counted.
            return sizeof (name) + name.displayName.getNumBytesAsUTF8();
        }

        // Builds the action from the new and the old value and the function that stores a value.
        template <typename Value, typename Apply>
        std::unique_ptr<SimpleAction> makeAction (const Value& newValue, const Value& oldValue, Apply apply)
        {
            // Both values count, because the step holds both for as long as it stays in the
            // history.
            const auto units = unitsForBytes (bytesHeld (newValue) + bytesHeld (oldValue));

            // The closures own copies of the value and of apply, so the caller's value may go once
            // the action is made. What apply refers to, such as the session, must outlive the undo
            // history.
            return std::make_unique<SimpleAction> ([apply, newValue] { apply (newValue); },
                                                   [apply, oldValue] { apply (oldValue); },
                                                   units);
        }

        // What a step of a track was made on: the track (its settings and rack), which a delete or
        // a duplicate onto it replaces, or its audio (its chops, saved chops, frames and name),
        // which an import onto it replaces too.
        enum class MadeOn { track, audio };

        // A track's store, which acts only while the track holds the content the step was made on:
        // once it was replaced, the step stays in the history but changes nothing and says so.
        template <typename Value, typename Apply>
        auto onTheSameTrackContent (SessionModel& session, int track, Apply apply, MadeOn madeOn = MadeOn::track)
        {
            const auto t = (size_t) SessionModel::clampTrack (track);
            // A reference into the session and not a copy, so the closure compares with the count
            // as it stands when the step is replayed.
            auto& counts = madeOn == MadeOn::audio ? session.trackReplacements.audioCount : session.trackReplacements.count;
            // If the count is 3 when the step is made and 4 when it is undone, the content was
            // replaced in between and the step is refused.
            const auto replacements = counts[t];

            return [&session, &counts, t, replacements, apply] (const Value& v)
            {
                // The refusal is only noted in the session. The action itself still reports
                // success, which keeps the rest of the undo history alive.
                if (counts[t] != replacements)
                    session.trackReplacements.refusedTrack = (int) t;
                else
                    apply (v);
            };
        }

        // A scalar value of a track, stored by copy assignment (atomic stores in field order).
        template <typename Value>
        std::unique_ptr<SimpleAction> makeTrackScalarAction (SessionModel& session, int track, const Value& value,
                                                             Value TrackRecord::* field)
        {
            // A copy, because the field itself is overwritten as soon as the action is performed.
            const Value oldValue = session.getTrack (track).*field;

            return makeAction (value, oldValue, onTheSameTrackContent<Value> (session, track, [&session, track, field] (const Value& v)
            {
                // The record is looked up at each replay and the field reached through the member
                // pointer, so the closure keeps no address inside the record.
                session.getTrack (track).*field = v;
            }));
        }

        // A large value of a track, stored by its revision rule and published. The rack belongs to
        // the track; the chop points, saved chops and frames to its audio.
        template <typename Value>
        std::unique_ptr<SimpleAction> makeTrackLargeAction (SessionModel& session, int track, const Value& value,
                                                            const Value& oldValue, PublishedValue<Value> TrackRecord::* field)
        {
            // An import therefore leaves the steps of the rack working but turns off those of the
            // other large values. Every type except the rack falls under audio, so a new large
            // value that belongs to the track has to be named here.
            const auto madeOn = std::is_same_v<Value, Model::EffectsRack> ? MadeOn::track : MadeOn::audio;

            return makeAction (value, oldValue, onTheSameTrackContent<Value> (session, track, [&session, track, field] (const Value& v)
            {
                (session.getTrack (track).*field).store (v);
            }, madeOn));
        }

        // For edits whose old value is still in the record: it is read here, at the moment the
        // action is made. When the record has already moved on, use the overload that takes the
        // old value.
        template <typename Value>
        std::unique_ptr<SimpleAction> makeTrackLargeAction (SessionModel& session, int track, const Value& value,
                                                            PublishedValue<Value> TrackRecord::* field)
        {
            return makeTrackLargeAction (session, track, value, (session.getTrack (track).*field).get(), field);
        }

        // A scalar stored together with the chop points: the scalar first, the points second.
        template <typename Scalar>
        struct ScalarAndPoints
        {
            Scalar scalar;
            Model::ChopPoints points;
        };

        // Both parts travel as one value, so they share one replacement check and one undo step:
        // either both are stored or neither is.
        template <typename Scalar>
        std::unique_ptr<SimpleAction> makeScalarAndPointsAction (SessionModel& session, int track, const Scalar& scalar,
                                                                 const Model::ChopPoints& points, const Scalar& oldScalar,
                                                                 const Model::ChopPoints& oldPoints, Scalar TrackRecord::* field)
        {
            const ScalarAndPoints<Scalar> newValue { scalar, points };
            const ScalarAndPoints<Scalar> oldValue { oldScalar, oldPoints };

            // The scalar follows the rule of the points here. An import turns off the whole step,
            // although a scalar stored alone would be tied to the track and stay undoable.
            return makeAction (newValue, oldValue, onTheSameTrackContent<ScalarAndPoints<Scalar>> (session, track,
                                                                                                [&session, track, field] (const ScalarAndPoints<Scalar>& v)
            {
                auto& target = session.getTrack (track);
                // These are two separate stores, so another thread can run between them and meet
                // the new scalar with the old points.
                target.*field = v.scalar;
                target.chopPoints.store (v.points);
            }, MadeOn::audio));
        }

        template <typename Scalar>
        std::unique_ptr<SimpleAction> makeScalarAndPointsAction (SessionModel& session, int track, const Scalar& scalar,
                                                                 const Model::ChopPoints& points, Scalar TrackRecord::* field)
        {
            // Both old parts are read from the same record here, so undo brings back a pair that
            // stood together.
            const auto& record = session.getTrack (track);
            return makeScalarAndPointsAction (session, track, scalar, points, record.*field, record.chopPoints.get(), field);
        }

        // A scalar value of the session.
        template <typename Value>
        std::unique_ptr<SimpleAction> makeProcessorScalarAction (SessionModel& session, const Value& value,
                                                                 Value SessionModel::* field)
        {
            const Value oldValue = session.*field;

            // A session value belongs to no track, so there is no replacement check: the store
            // acts at each undo and redo.
            return makeAction (value, oldValue, [&session, field] (const Value& v)
            {
                session.*field = v;
            });
        }

        // The load and the store are two operations, so raises have to come from one thread; of
        // two at the same time, one could be lost.
        void raiseModelRevision (SessionModel& session) noexcept
        {
            session.modelRevision.store (session.modelRevision.load() + 1);
        }
    }

    //==============================================================================
    SimpleAction::SimpleAction (std::function<void()> performFunctionToUse, std::function<void()> undoFunctionToUse, int units)
        : performFunction (std::move (performFunctionToUse)),
          undoFunction (std::move (undoFunctionToUse)),
          sizeInUnits (units)
    {
    }

    // Runs for the first execution and again for each redo, so the function has to store a
    // complete value and not a change relative to the present one.
    bool SimpleAction::perform()
    {
        performFunction();
        // True even when the track's content was replaced and nothing was stored. The UndoManager
        // clears its whole history when a redo reports false, which would lose the steps of other
        // tracks too.
        return true;
    }

    bool SimpleAction::undo()
    {
        undoFunction();
        // As in perform, a refused store still counts as success, because a false here would also
        // make the manager clear the history.
        return true;
    }

    int SimpleAction::getSizeInUnits()
    {
        // The UndoManager adds these up to decide when the oldest transactions are dropped, so too
        // small a figure lets the history hold more memory than its limit intends.
        return sizeInUnits;
    }

    int unitsForBytes (size_t bytes) noexcept
    {
        // Rounds up and gives at least 1, so that even the smallest step counts towards the limit.
        // If bytesPerUnit were 1024, 1024 bytes would give 1 unit and 1025 bytes 2.
        return juce::jmax (1, (int) ((bytes + bytesPerUnit - 1) / bytesPerUnit));
    }

    //==============================================================================
    std::unique_ptr<SimpleAction> makeSpeedAction (SessionModel& p, int track, const Model::Speed& value)
    {
        // With no MadeOn passed down, the scalar steps are tied to the track and not to its audio:
        // after an import onto the track, undo still stores the old value.
        return makeTrackScalarAction (p, track, value, &TrackRecord::speed);
    }

    std::unique_ptr<SimpleAction> makePitchAction (SessionModel& p, int track, const Model::Pitch& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::pitch);
    }

    std::unique_ptr<SimpleAction> makeTempoAction (SessionModel& p, int track, const Model::Tempo& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::tempo);
    }

    std::unique_ptr<SimpleAction> makeKeyAction (SessionModel& p, int track, const Model::Key& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::key);
    }

    std::unique_ptr<SimpleAction> makeOriginalTempoAction (SessionModel& p, int track, const Model::OriginalTempo& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::originalTempo);
    }

    std::unique_ptr<SimpleAction> makeReverseAction (SessionModel& p, int track, const Model::Reverse& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::reverse);
    }

    std::unique_ptr<SimpleAction> makeTrackPolyphonyAction (SessionModel& p, int track, const Model::TrackPolyphony& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::polyphony);
    }

    std::unique_ptr<SimpleAction> makeTrackTriggerModeAction (SessionModel& p, int track, const Model::TrackTriggerMode& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::triggerMode);
    }

    std::unique_ptr<SimpleAction> makeTrackVelocityToVolumeAction (SessionModel& p, int track, const Model::TrackVelocityToVolume& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::velocityToVolume);
    }

    std::unique_ptr<SimpleAction> makeTrackAutoRoundTempoAction (SessionModel& p, int track, const Model::TrackAutoRoundTempo& value)
    {
        return makeTrackScalarAction (p, track, value, &TrackRecord::autoRoundTempo);
    }

    std::unique_ptr<SimpleAction> makeTrackDisplayNameAction (SessionModel& p, int track, const Model::TrackDisplayName& value)
    {
        // An import names the track after its file: the name goes with the audio.
        const auto store = [&p, track] (const Model::TrackDisplayName& v) { p.getTrack (track).storeDisplayName (v); };
        // The old name may be empty. Undo then stores an empty text, and getShownName falls back
        // to the imported file's name or the track's letter.
        return makeAction (value, p.getTrack (track).getDisplayName(),
                           onTheSameTrackContent<Model::TrackDisplayName> (p, track, store, MadeOn::audio));
    }

    std::unique_ptr<SimpleAction> makeChopPointsAction (SessionModel& p, int track, const Model::ChopPoints& value)
    {
        return makeTrackLargeAction (p, track, value, &TrackRecord::chopPoints);
    }

    std::unique_ptr<SimpleAction> makeChopCountAction (SessionModel& p, int track, const Model::ChopCount& count, const Model::ChopPoints& points)
    {
        // The caller supplies the points that go with the count; nothing here works them out or
        // checks that they fit.
        return makeScalarAndPointsAction (p, track, count, points, &TrackRecord::chopCount);
    }

    std::unique_ptr<SimpleAction> makeChopCountAction (SessionModel& p, int track, const Model::ChopCount& count, const Model::ChopPoints& points,
                                                       const Model::ChopCount& oldCount, const Model::ChopPoints& oldPoints)
    {
        // Both old parts come from the caller, so undo can return to a state the record no longer
        // holds when the action is made. They must belong together, as they are stored together.
        return makeScalarAndPointsAction (p, track, count, points, oldCount, oldPoints, &TrackRecord::chopCount);
    }

    std::unique_ptr<SimpleAction> makeChopModeAction (SessionModel& p, int track, const Model::ChopMode& mode, const Model::ChopPoints& points)
    {
        return makeScalarAndPointsAction (p, track, mode, points, &TrackRecord::chopMode);
    }

    std::unique_ptr<SimpleAction> makeStemModeAndChopPointsAction (SessionModel& p, int track, const Model::StemMode& mode, const Model::ChopPoints& points)
    {
        // Undo brings back the earlier stem selection along with the chop points that stood beside
        // it. The code in mode is stored as given, without passing through normaliseStemSelection.
        return makeScalarAndPointsAction (p, track, mode, points, &TrackRecord::stemMode);
    }

    std::unique_ptr<SimpleAction> makeSavedChopsAction (SessionModel& p, int track, const Model::SavedChops& value)
    {
        return makeTrackLargeAction (p, track, value, &TrackRecord::savedChops);
    }

    std::unique_ptr<SimpleAction> makeChopFramesAction (SessionModel& p, int track, const Model::ChopFrames& value)
    {
        return makeTrackLargeAction (p, track, value, &TrackRecord::chopFrames);
    }

    std::unique_ptr<SimpleAction> makeChopFramesAction (SessionModel& p, int track, const Model::ChopFrames& value,
                                                        const Model::ChopFrames& oldValue)
    {
        // The caller's old value is used without a look at the record, so a wrong one shows only
        // when the step is undone.
        return makeTrackLargeAction (p, track, value, oldValue, &TrackRecord::chopFrames);
    }

    std::unique_ptr<SimpleAction> makeEffectsRackAction (SessionModel& p, int track, const Model::EffectsRack& value)
    {
        return makeTrackLargeAction (p, track, value, &TrackRecord::effectsRack);
    }

    std::unique_ptr<SimpleAction> makeEffectsRackAction (SessionModel& p, int track, const Model::EffectsRack& value,
                                                         const Model::EffectsRack& oldValue)
    {
        // The rack type alone selects MadeOn::track, so this step stays usable after an import and
        // is refused only once the track itself was replaced.
        return makeTrackLargeAction (p, track, value, oldValue, &TrackRecord::effectsRack);
    }

    //==============================================================================
    std::unique_ptr<SimpleAction> makeSamplerEngineConfigAction (SessionModel& p, const Model::SamplerEngineConfig& value)
    {
        // The steps for session settings take no track, so importing onto a track or deleting one
        // does not turn off their undo.
        return makeProcessorScalarAction (p, value, &SessionModel::samplerEngineConfig);
    }

    std::unique_ptr<SimpleAction> makeClickTrackAction (SessionModel& p, const Model::ClickTrack& value)
    {
        return makeProcessorScalarAction (p, value, &SessionModel::clickTrack);
    }

    std::unique_ptr<SimpleAction> makePerformancePolyphonyAction (SessionModel& p, const Model::PerformancePolyphony& value)
    {
        return makeProcessorScalarAction (p, value, &SessionModel::performancePolyphony);
    }

    std::unique_ptr<SimpleAction> makePerformanceForceMidiHoldAction (SessionModel& p, const Model::PerformanceForceMidiHold& value)
    {
        return makeProcessorScalarAction (p, value, &SessionModel::performanceForceMidiHold);
    }

    std::unique_ptr<SimpleAction> makePerformancePlayWithDawAction (SessionModel& p, const Model::PerformancePlayWithDaw& value)
    {
        return makeProcessorScalarAction (p, value, &SessionModel::performancePlayWithDaw);
    }

    std::unique_ptr<SimpleAction> makePerformanceBypassSpacebarAction (SessionModel& p, const Model::PerformanceBypassSpacebar& value)
    {
        return makeProcessorScalarAction (p, value, &SessionModel::performanceBypassSpacebar);
    }

    std::unique_ptr<SimpleAction> makeStopKeyAction (SessionModel& p, const Model::StopKey& value)
    {
        return makeProcessorScalarAction (p, value, &SessionModel::stopKey);
    }

    //==============================================================================
    std::unique_ptr<SimpleAction> makeDrumMachineAction (SessionModel& p, const Model::DrumMachine& value)
    {
        // The whole machine is captured in both directions, although the store takes only part of
        // it; the size in units therefore covers two complete machines.
        return makeAction (value, p.drumMachine.get(), [&p] (const Model::DrumMachine& v)
        {
            // Only the two fields below are written into the present machine. stepCount, syncToDaw
            // and snareIsClap keep what they hold at replay, whatever the captured value says. The
            // flag passed is true in the two steps that write entries and false in the two that
            // set a switch.
            storeDrumMachine (p.drumMachine, true, [&v] (Model::DrumMachine& machine)
            {
                machine.activeIndex = v.activeIndex;
                machine.entries = v.entries;
            });
        });
    }

    std::unique_ptr<SimpleAction> makeDrumStepCountAction (SessionModel& p, const Model::DrumMachine& value)
    {
        return makeAction (value, p.drumMachine.get(), [&p] (const Model::DrumMachine& v)
        {
            storeDrumMachine (p.drumMachine, true, [&v] (Model::DrumMachine& machine)
            {
                // Only 16 or 32 can be stored: 12 becomes 16, 17 becomes 32 and so does 64.
                machine.stepCount = v.stepCount <= 16 ? 16 : 32;
                // The entries go back together with the count, so undoing a change of length also
                // restores the steps as they were before it. activeIndex is left alone.
                machine.entries = v.entries;
            });
        });
    }

    std::unique_ptr<SimpleAction> makeDrumSyncAction (SessionModel& p, bool syncToDaw)
    {
        // Only the switch is captured and not the machine, so the step stays small and its undo
        // cannot bring back old entries.
        return makeAction (syncToDaw, p.drumMachine.get().syncToDaw, [&p] (bool v)
        {
            storeDrumMachine (p.drumMachine, false, [v] (Model::DrumMachine& machine) { machine.syncToDaw = v; });
        });
    }

    std::unique_ptr<SimpleAction> makeDrumSnareClapAction (SessionModel& p, bool snareIsClap)
    {
        // The old switch is read now, but replay changes the machine as it is then, so edits to
        // its other fields survive.
        return makeAction (snareIsClap, p.drumMachine.get().snareIsClap, [&p] (bool v)
        {
            storeDrumMachine (p.drumMachine, false, [v] (Model::DrumMachine& machine) { machine.snareIsClap = v; });
        });
    }

    //==============================================================================
    void recordImport (SessionModel& session, juce::UndoManager& undoManager, const juce::String& fileName)
    {
        auto& replacements = session.trackReplacements;
        undoManager.beginNewTransaction ("Import " + fileName);
        // An import cannot be undone, yet it takes a place in the history: performing or redoing
        // this action does nothing, and undoing it only sets importRefused. Like each new action
        // given to the manager, it also drops the steps that were waiting for redo. The closure
        // refers to the session, which must outlive the history.
        undoManager.perform (new SimpleAction ([] {}, [&replacements] { replacements.importRefused = true; }, 1));
    }

    void performEdit (SessionModel& session, juce::UndoManager& undoManager, const juce::String& transactionName,
                      std::unique_ptr<SimpleAction> action)
    {
        // Separates this edit from earlier ones, so one undo takes back it and whatever
        // performEditInOpenTransaction adds after it. No values are compared: an edit that changes
        // nothing still becomes a step.
        undoManager.beginNewTransaction (transactionName);
        performEditInOpenTransaction (session, undoManager, std::move (action));
    }

    void performEditInOpenTransaction (SessionModel& session, juce::UndoManager& undoManager, std::unique_ptr<SimpleAction> action)
    {
        // The manager takes ownership and performs the action at once, so the new value is in the
        // model before the edit is announced. Do not call this from inside an action, since the
        // manager refuses a perform during undo or redo.
        undoManager.perform (action.release());
        announceEdit (session);
    }

    void announceEdit (SessionModel& session)
    {
        // The revision rises first, so whatever reacts to the notification already finds the new
        // number.
        raiseModelRevision (session);
        session.notifyHostStateChanged();
    }

    bool undoEdit (SessionModel& session, juce::UndoManager& undoManager)
    {
        // The manager undoes the actions of a transaction from last to first. With speed edits 1
        // to 2 and 2 to 3 in one transaction, undo stores 2 and then 1, so the oldest value stays.
        const auto undone = undoManager.undo();
        // Raised even when there was nothing to undo, whereas the host is told only after a
        // transaction was undone. A refused step counts as undone, so it is reported as well.
        raiseModelRevision (session);

        if (undone)
            session.notifyHostStateChanged();

        return undone;
    }

    bool redoEdit (SessionModel& session, juce::UndoManager& undoManager)
    {
        // Redo performs the transaction's actions in the order they were made, so the newest value
        // is stored last. It returns false when no undone step is waiting.
        const auto redone = undoManager.redo();
        raiseModelRevision (session);

        if (redone)
            session.notifyHostStateChanged();

        return redone;
    }
}
