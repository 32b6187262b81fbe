/*
 * Edits here take one of two paths. Undoable ones build the complete new value and pass it to
 * performEdit as an action, while the rest write straight to the status or the session and leave
 * no step. Of the direct session writes, the title, the tag and the engine switches notify the
 * host afterwards; the live fade-out does not, and relies on the commit that follows the drag.
 */
#include "SettingsEdits.h"

#include "core/SettingsManager.h"
#include "core/SettingsValues.h"
#include "core/UndoableStateCommand.h"

namespace
{
    // Inverts a preference flag and stores its new value; returns it.
    bool togglePreference (std::atomic<bool>& flag, const char* key)
    {
        // The load and the store are two separate operations, so an inversion is only reliable
        // while a single thread toggles the flag.
        const auto value = ! flag.load();
        flag.store (value);
        SettingsManager::setValue (key, SettingsValues::formatBool (value));
        return value;
    }
}

bool isReelHdQualityEnabled()
{
    // Asks the settings on each call instead of holding a flag, so no second copy has to be kept
    // in step.
    return SettingsValues::parseReelHdQuality (SettingsManager::getValue (SettingsKeys::reelHdQuality));
}

void SettingsEdits::toggleHdResampleOnImport()
{
    togglePreference (context.status.fastResampleOnImport, SettingsKeys::fastResampleOnImport);
}

void SettingsEdits::toggleAlwaysPromptOriginalTempo()
{
    togglePreference (context.status.alwaysPromptOriginalTempo, SettingsKeys::alwaysPromptOriginalTempo);
}

void SettingsEdits::renameTrack (int track, const juce::String& name)
{
    track = SessionModel::clampTrack (track);
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Rename Track",
                                       UndoableStateCommand::makeTrackDisplayNameAction (context.session, track, { name }));
}

void SettingsEdits::applyEffectsRackEdit (int track, const Model::EffectsRack& newRack, const juce::String& actionName)
{
    track = SessionModel::clampTrack (track);
    UndoableStateCommand::performEdit (context.session, context.undoManager, actionName,
                                       UndoableStateCommand::makeEffectsRackAction (context.session, track, newRack));
}

void SettingsEdits::setStopKey (int key)
{
    // Taken as unsigned, as the settings menu's codes are: anything past Shift+Spacebar is it.
    Model::StopKey value;
    // The unsigned comparison catches negative numbers too: -1 becomes a huge value, so both -1
    // and 7 end as Shift+Spacebar.
    value.key = (unsigned) key > (unsigned) Model::StopKey::shiftSpacebar ? (int) Model::StopKey::shiftSpacebar : key;

    // Compared after the mapping, so 7 records nothing when Shift+Spacebar is already chosen.
    if (value.key.load() == context.session.stopKey.key.load())
        return;

    UndoableStateCommand::performEdit (context.session, context.undoManager, "Stopping Key",
                                       UndoableStateCommand::makeStopKeyAction (context.session, value));
}

void SettingsEdits::setDefaultFadeOutLive (float seconds)
{
    context.session.samplerEngineConfig.chopFadeOutSeconds = seconds;
}

void SettingsEdits::commitDefaultFadeOut (float seconds, const juce::String& transactionName)
{
    auto& session = context.session;
    // The action takes a whole configuration, so starting from a copy carries the other engine
    // settings over unchanged.
    auto config = session.samplerEngineConfig;
    config.chopFadeOutSeconds = seconds;

    UndoableStateCommand::performEdit (session, context.undoManager, transactionName,
                                       UndoableStateCommand::makeSamplerEngineConfigAction (session, config));
}

void SettingsEdits::toggleGainStage()
{
    context.session.disableGainReduction = ! context.session.disableGainReduction.load();
    context.session.notifyHostStateChanged();
}

void SettingsEdits::setReelTitle (const juce::String& title)
{
    context.session.reelTitle.set (title);
    // Notified after the new title is in place, so a host that asks for the state in response gets
    // the new one.
    context.session.notifyHostStateChanged();
}

void SettingsEdits::setProducerTag (const juce::String& tag)
{
    context.session.producerTag.set (tag);
    context.session.notifyHostStateChanged();
}

void SettingsEdits::toggleLimiter()
{
    context.session.disableLimiter = ! context.session.disableLimiter.load();
    context.session.notifyHostStateChanged();
}
