/*
 * Resets the model in place, member by member, so references held elsewhere stay valid, and
 * resolves file names inside the current session's folder.
 */
#include "SessionModel.h"

#include "ApplicationPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Leaves modelRevision, trackReplacements and lastImportedFile as they are.
void SessionModel::resetToDefaultState()
{
    presetName.set ("Default Preset");
    isPresetDirty = false;
    playbackMode = 1;
    disableGainReduction = false;
    disableLimiter = false;
    samplerEngineConfig = {};
    clickTrack = {};
    drumMachine.store (makeDefaultDrumMachine());
    midiMapping.store ({});
    activePage = 1;
    performancePolyphony = {};
    performanceForceMidiHold = {};
    performancePlayWithDaw = {};
    performanceBypassSpacebar = {};
    stopKey.key = juce::PluginHostType().isReaper() ? Model::StopKey::shiftSpacebar : Model::StopKey::spacebar;
    reelTitle.set ("Song Name");
    producerTag.set ({});
    sessionNumber = 0;

    for (auto& record : stemCacheTable)
        record = {};

    for (auto& track : tracks)
        track.resetToDefaults();
}

juce::File SessionModel::getSessionChildFile (const juce::String& name) const
{
    const auto folder = ApplicationPaths::getSessionFolder (sessionNumber.load());
    // An empty folder is handed on as an empty File; getChildFile on it would build a path from
    // the name alone, outside any session.
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}
