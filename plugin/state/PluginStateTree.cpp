#include "PluginStateTree.h"

#include "StateItemTrees.h"
#include "StateTreeValues.h"
#include "TrackStateTree.h"

#include "core/SessionModel.h"

using namespace StateTreeValues;

namespace
{
    const juce::Identifier pluginStateType ("PLUGINSTATE");
    const juce::Identifier parameterStateType ("ParameterState");
    const juce::Identifier internalStateType ("InternalState");

    const juce::Identifier presetTree ("PresetTree"), isPresetDirtyName ("isPresetDirty"), presetNameName ("presetName");
    const juce::Identifier playbackModeTree ("PlaybackModeTree"), playbackMode ("playbackMode");
    const juce::Identifier processingEffectsTree ("ProcessingEffectsTree");
    const juce::Identifier disableGainReductionName ("disableGainReduction"), disableLimiterName ("disableLimiter");
    const juce::Identifier engineConfigTree ("SamplerEngineConfigTree");
    const juce::Identifier chopFadeInSeconds ("chopFadeInSeconds"), chopFadeOutSeconds ("chopFadeOutSeconds");
    const juce::Identifier declickFadeSeconds ("declickFadeSeconds"), loopCrossfadeSeconds ("loopCrossfadeSeconds");
    const juce::Identifier retriggerCrossfadeSeconds ("retriggerCrossfadeSeconds");
    const juce::Identifier clickTrackTree ("ClickTrackTree"), enabled ("enabled"), bpm ("bpm"), volume ("volume");
    const juce::Identifier drumMachineTree ("DrumMachineTree"), activeIndex ("activeIndex");
    const juce::Identifier selectionRevision ("selectionRevision"), swing ("swing"), snareIsClap ("snareIsClap");
    const juce::Identifier stepCount ("stepCount"), syncToDaw ("syncToDaw");
    const juce::Identifier midiMappingTree ("MidiMappingTree");
    const juce::Identifier activePageTree ("ActivePageTree"), activePage ("activePage");
    const juce::Identifier performancePolyphonyTree ("PerformancePolyphonyTree"), isPolyphonic ("isPolyphonic");
    const juce::Identifier forceMidiHoldTree ("PerformanceForceMidiHoldTree"), isEnabled ("isEnabled");
    const juce::Identifier playWithDawTree ("PerformancePlayWithDawTree");
    const juce::Identifier bypassSpacebarTree ("PerformanceBypassSpacebarTree");
    const juce::Identifier stopKeyTree ("StopKeyTree"), key ("key");
    const juce::Identifier reelTitleTree ("ReelTitleTree"), reelTitle ("reelTitle"), producerTag ("producerTag");
    const juce::Identifier sessionTree ("SessionTree"), sessionNumber ("sessionNumber");
    const juce::Identifier stemCacheTree ("StemCacheTree");

    juce::ValueTree createSamplerEngineConfigTree (const Model::SamplerEngineConfig& config)
    {
        const Model::SamplerEngineConfig defaults;
        auto tree = createSection (engineConfigTree);
        setDouble (tree, chopFadeInSeconds, config.chopFadeInSeconds.load(), defaults.chopFadeInSeconds.load());
        setDouble (tree, chopFadeOutSeconds, config.chopFadeOutSeconds.load(), defaults.chopFadeOutSeconds.load());
        setDouble (tree, declickFadeSeconds, config.declickFadeSeconds.load(), defaults.declickFadeSeconds.load());
        setDouble (tree, loopCrossfadeSeconds, config.loopCrossfadeSeconds.load(), defaults.loopCrossfadeSeconds.load());
        setDouble (tree, retriggerCrossfadeSeconds, config.retriggerCrossfadeSeconds.load(), defaults.retriggerCrossfadeSeconds.load());
        return tree;
    }

    juce::ValueTree createClickTrackTree (const Model::ClickTrack& click)
    {
        const Model::ClickTrack defaults;
        auto tree = createSection (clickTrackTree, enabled, click.enabled.load());
        setDouble (tree, bpm, click.bpm.load(), defaults.bpm.load());
        setDouble (tree, volume, click.volume.load(), defaults.volume.load());
        return tree;
    }

    juce::ValueTree createDrumMachineTree (const Model::DrumMachine& machine)
    {
        const Model::DrumMachine defaults;
        auto tree = createSection (drumMachineTree, 3);
        tree.setProperty (activeIndex, machine.activeIndex, nullptr);
        tree.setProperty (selectionRevision, machine.selectionRevision, nullptr);
        setDouble (tree, swing, machine.swing, defaults.swing);
        tree.setProperty (snareIsClap, machine.snareIsClap, nullptr);
        tree.setProperty (stepCount, machine.stepCount, nullptr);
        tree.setProperty (syncToDaw, machine.syncToDaw, nullptr);

        for (const auto& entry : machine.entries)
            tree.appendChild (StateItemTrees::createDrumPresetEntryTree (entry), nullptr);

        return tree;
    }

    juce::ValueTree createMidiMappingTree (const MidiMapping& mapping)
    {
        auto tree = createSection (midiMappingTree);

        for (int slot = 0; slot < MidiMapping::numTargets; ++slot)
            if (const auto& binding = mapping.bindings[(size_t) slot]; binding.source != MidiBinding::unbound)
                tree.appendChild (StateItemTrees::createMidiBindingTree ((MidiMapping::Target) slot, binding), nullptr);

        return tree;
    }

    juce::ValueTree createStemCacheTree (const StemCacheTable& table)
    {
        auto tree = createSection (stemCacheTree, 3);

        for (int track = 0; track < (int) table.size(); ++track)
            if (const auto& record = table[(size_t) track]; ! record.isEmpty())
                tree.appendChild (StateItemTrees::createStemCacheTrackTree (track, record), nullptr);

        return tree;
    }
}

namespace PluginStateTree
{
    juce::ValueTree createParameterStateTree()
    {
        return createSection (parameterStateType);
    }

    juce::ValueTree wrapInternalState (const juce::ValueTree& internalState)
    {
        auto root = createSection (pluginStateType);
        root.appendChild (createParameterStateTree(), nullptr);
        root.appendChild (internalState, nullptr);
        return root;
    }

    juce::ValueTree createPluginStateTree (const SessionModel& session)
    {
        return wrapInternalState (createInternalStateTree (session));
    }

    juce::ValueTree createPresetTree (bool isPresetDirty, const juce::String& presetName)
    {
        auto tree = createSection (presetTree, isPresetDirtyName, isPresetDirty);
        tree.setProperty (presetNameName, presetName, nullptr);
        return tree;
    }

    juce::ValueTree createProcessingEffectsTree (bool disableGainReduction, bool disableLimiter)
    {
        auto tree = createSection (processingEffectsTree, disableGainReductionName, disableGainReduction);
        tree.setProperty (disableLimiterName, disableLimiter, nullptr);
        return tree;
    }

    juce::ValueTree createInternalStateTree (const SessionModel& session)
    {
        auto tree = createSection (internalStateType);
        tree.appendChild (createPresetTree (session.isPresetDirty.load(), session.presetName.get()), nullptr);
        tree.appendChild (createSection (playbackModeTree, playbackMode, session.playbackMode.load()), nullptr);
        tree.appendChild (createProcessingEffectsTree (session.disableGainReduction.load(), session.disableLimiter.load()), nullptr);
        tree.appendChild (createSamplerEngineConfigTree (session.samplerEngineConfig), nullptr);
        tree.appendChild (createClickTrackTree (session.clickTrack), nullptr);
        tree.appendChild (createDrumMachineTree (session.drumMachine.get()), nullptr);
        tree.appendChild (createMidiMappingTree (session.midiMapping.get()), nullptr);
        tree.appendChild (createSection (activePageTree, activePage, session.activePage.load()), nullptr);
        tree.appendChild (createSection (performancePolyphonyTree, isPolyphonic, session.performancePolyphony.isPolyphonic.load()), nullptr);
        tree.appendChild (createSection (forceMidiHoldTree, isEnabled, session.performanceForceMidiHold.isEnabled.load()), nullptr);
        tree.appendChild (createSection (playWithDawTree, isEnabled, session.performancePlayWithDaw.isEnabled.load()), nullptr);
        tree.appendChild (createSection (bypassSpacebarTree, isEnabled, session.performanceBypassSpacebar.isEnabled.load()), nullptr);
        tree.appendChild (createSection (stopKeyTree, key, session.stopKey.key.load()), nullptr);

        auto reel = createSection (reelTitleTree, reelTitle, session.reelTitle.get());
        reel.setProperty (producerTag, session.producerTag.get(), nullptr);
        tree.appendChild (reel, nullptr);

        tree.appendChild (createSection (sessionTree, sessionNumber, session.sessionNumber.load()), nullptr);
        tree.appendChild (createStemCacheTree (session.stemCacheTable), nullptr);

        for (int track = 0; track < SessionModel::numTracks; ++track)
            tree.appendChild (TrackStateTree::createTrackStateTree (session, track), nullptr);

        return tree;
    }
}
