#include "EffectsRackEdits.h"

#include "core/RackParameterTable.h"
#include "core/UndoableStateCommand.h"

namespace
{
    template <typename Owner>
    bool sameValues (const std::vector<RackParameter<Owner>>& parameters, const Owner& a, const Owner& b) noexcept
    {
        for (const auto& parameter : parameters)
            if (parameter.valueIn (a) != parameter.valueIn (b))
                return false;

        return true;
    }
}

bool EffectsRackEdits::sameSettings (const Model::EffectsRack& a, const Model::EffectsRack& b) noexcept
{
    return a.OrderKeys == b.OrderKeys
        && a.ShownKeys == b.ShownKeys
        && a.SelectedEffectKey == b.SelectedEffectKey
        && sameValues (RackParameterTable::effects(), a, b)
        && sameValues (RackParameterTable::tail(), a.tail, b.tail);
}

bool EffectsRackEdits::commit (int track, const Model::EffectsRack& newRack, const juce::String& transactionName, bool unchangedIsAStep)
{
    // A control's commit is a step, also one that stores the rack as it was (a click on a lit
    // switch): the producer's undo then takes back what they did, not something before it.
    track = SessionModel::clampTrack (track);

    if (! unchangedIsAStep && sameSettings (context.session.getTrack (track).effectsRack.get(), newRack))
        return false;
    UndoableStateCommand::performEdit (context.session, context.undoManager, transactionName,
                                       UndoableStateCommand::makeEffectsRackAction (context.session, track, newRack));
    return true;
}

void EffectsRackEdits::selectEffect (int track, int effectType)
{
    auto& stored = context.session.getTrack (track).effectsRack;

    if (stored.get().SelectedEffectKey == effectType)
        return;

    auto rack = stored.get();
    rack.SelectedEffectKey = effectType;
    stored.store (rack);
    UndoableStateCommand::announceEdit (context.session);
}

void EffectsRackEdits::beginLiveEdit (int track)
{
    live.active = true;
    live.track = SessionModel::clampTrack (track);
    live.before = context.session.getTrack (live.track).effectsRack.get();
}

void EffectsRackEdits::storeLive (const Model::EffectsRack& rack)
{
    if (live.active)
        context.session.getTrack (live.track).effectsRack.store (rack);
}

bool EffectsRackEdits::endLiveEdit (const Model::EffectsRack& finalRack, const juce::String& transactionName, bool unchangedIsAStep)
{
    if (! live.active)
        return false;

    live.active = false;

    if (! unchangedIsAStep && sameSettings (live.before, finalRack))
    {
        if (auto& stored = context.session.getTrack (live.track).effectsRack; ! sameSettings (stored.get(), finalRack))
            stored.store (finalRack);

        return false;
    }

    // The step runs from the rack before the edit, also when the drag ended where it began (a
    // plain click on a knob); the audio thread hears only the final rack.
    UndoableStateCommand::performEdit (context.session, context.undoManager, transactionName,
                                       UndoableStateCommand::makeEffectsRackAction (context.session, live.track, finalRack, live.before));
    return true;
}
