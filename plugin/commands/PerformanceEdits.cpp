/*
 * Routes four boolean switches through one template, which reads the live flag, builds a state
 * with the opposite value and hands it to the undo machinery. Each toggle supplies its state, a
 * pointer to the flag, the maker of the action and the step's name.
 */
#include "PerformanceEdits.h"

#include "core/UndoableStateCommand.h"

namespace
{
    template <typename Value>
    using MakeAction = std::unique_ptr<UndoableStateCommand::SimpleAction> (*) (SessionModel&, const Value&);

    // Inverts one switch of the page as one undo step.
    template <typename Value>
    void invert (CommandContext& context, const Value& current, std::atomic<bool> Value::* flag, MakeAction<Value> makeAction,
                 const juce::String& transactionName)
    {
        // A fresh state is built because a std::atomic member cannot be copied; the session's own
        // switch is only read here, and the action made from this value carries the change.
        Value value;
        value.*flag = ! (current.*flag).load();
        UndoableStateCommand::performEdit (context.session, context.undoManager, transactionName, makeAction (context.session, value));
    }
}

void PerformanceEdits::togglePolyphony()
{
    invert (context, context.session.performancePolyphony, &Model::PerformancePolyphony::isPolyphonic,
            &UndoableStateCommand::makePerformancePolyphonyAction, "Performance Polyphony");
}

void PerformanceEdits::toggleForceMidiHold()
{
    invert (context, context.session.performanceForceMidiHold, &Model::PerformanceForceMidiHold::isEnabled,
            &UndoableStateCommand::makePerformanceForceMidiHoldAction, "Force Midi Hold");
}

void PerformanceEdits::togglePlayWithDaw()
{
    invert (context, context.session.performancePlayWithDaw, &Model::PerformancePlayWithDaw::isEnabled,
            &UndoableStateCommand::makePerformancePlayWithDawAction, "Playback Synced To DAW");
}

void PerformanceEdits::toggleBypassSpacebar()
{
    invert (context, context.session.performanceBypassSpacebar, &Model::PerformanceBypassSpacebar::isEnabled,
            &UndoableStateCommand::makePerformanceBypassSpacebarAction, "Bypass Spacebar");
}
