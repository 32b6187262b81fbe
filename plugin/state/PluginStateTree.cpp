/*
 * Writes the session as nested sections through a StateWriter, so a single description of the
 * layout serves every output a writer can produce. The section helpers each open one element,
 * write its attributes and close it again; `writeInternalState` calls them in order and then adds
 * the tracks. The tree-making functions run the same code through StateValueTreeWriter, which
 * keeps trees and written state in the same shape. Since elements nest by call order alone, each
 * begin needs its matching end before the parent goes on.
 */
#include "PluginStateTree.h"

#include "StateItemTrees.h"
#include "StateValueTreeWriter.h"
#include "TrackStateTree.h"

#include "core/SessionModel.h"

namespace
{
    // These names are the saved format. The reader looks up the same strings, so a name changed on
    // one side only makes the reader fall back to its default or keep the session's value. As
    // namespace-scope objects they are built once, at start-up, and must not be used from another
    // file's static initialiser.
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

    // The defaults come from a freshly constructed config, so the default handed over beside each
    // value is the model's own and needs no second list here. The fields are atomics loaded one
    // after another: a change made meanwhile can appear in one fade and not in the next.
    void writeSamplerEngineConfig (StateWriter& out, const Model::SamplerEngineConfig& config)
    {
        const Model::SamplerEngineConfig defaults;
        out.beginSection (engineConfigTree);
        out.fraction (chopFadeInSeconds, config.chopFadeInSeconds.load(), defaults.chopFadeInSeconds.load());
        out.fraction (chopFadeOutSeconds, config.chopFadeOutSeconds.load(), defaults.chopFadeOutSeconds.load());
        out.fraction (declickFadeSeconds, config.declickFadeSeconds.load(), defaults.declickFadeSeconds.load());
        out.fraction (loopCrossfadeSeconds, config.loopCrossfadeSeconds.load(), defaults.loopCrossfadeSeconds.load());
        out.fraction (retriggerCrossfadeSeconds, config.retriggerCrossfadeSeconds.load(), defaults.retriggerCrossfadeSeconds.load());
        out.endElement();
    }

    void writeClickTrack (StateWriter& out, const Model::ClickTrack& click)
    {
        const Model::ClickTrack defaults;
        out.beginSection (clickTrackTree);
        // Saved for completeness of the section; a restore switches the metronome off whatever
        // this says.
        out.attribute (enabled, click.enabled.load());
        out.fraction (bpm, click.bpm.load(), defaults.bpm.load());
        out.fraction (volume, click.volume.load(), defaults.volume.load());
        out.endElement();
    }

    void writeDrumMachine (StateWriter& out, const Model::DrumMachine& machine)
    {
        const Model::DrumMachine defaults;
        out.beginSection (drumMachineTree, 3);
        out.attribute (activeIndex, machine.activeIndex);
        out.attribute (selectionRevision, machine.selectionRevision);
        out.fraction (swing, machine.swing, defaults.swing);
        out.attribute (snareIsClap, machine.snareIsClap);
        out.attribute (stepCount, machine.stepCount);
        out.attribute (syncToDaw, machine.syncToDaw);

        // Entries go out in list order and the reader appends them in that same order, so
        // positions in the list survive a round trip. The reader takes the first 256 and ignores
        // the rest.
        for (const auto& entry : machine.entries)
            StateItemTrees::writeDrumPresetEntry (out, entry);

        out.endElement();
    }

    void writeMidiMapping (StateWriter& out, const MidiMapping& mapping)
    {
        out.beginSection (midiMappingTree);

        // Unbound slots are left out, which keeps the section short; on reading they keep what a
        // default mapping holds. The slot number doubles as the target, so the targets must stay
        // numbered from 0 to numTargets - 1.
        for (int slot = 0; slot < MidiMapping::numTargets; ++slot)
            if (const auto& binding = mapping.bindings[(size_t) slot]; binding.source != MidiBinding::unbound)
                StateItemTrees::writeMidiBinding (out, (MidiMapping::Target) slot, binding);

        out.endElement();
    }

    void writeStemCache (StateWriter& out, const StemCacheTable& table)
    {
        out.beginSection (stemCacheTree, 3);

        // Tracks with an empty record are skipped. The track number is handed over with each
        // record because position alone would not tell: with records for tracks 0 and 4 only, the
        // second element written belongs to track 4.
        for (int track = 0; track < (int) table.size(); ++track)
            if (const auto& record = table[(size_t) track]; ! record.isEmpty())
                StateItemTrees::writeStemCacheTrack (out, track, record);

        out.endElement();
    }

    // Shared by the full state, the preset section and the preset tree. The flag has to be written
    // even when it is false, because the reader ignores the name when the flag is absent.
    void writePreset (StateWriter& out, bool isPresetDirty, const juce::String& presetName)
    {
        out.beginSection (presetTree);
        out.attribute (isPresetDirtyName, isPresetDirty);
        out.attribute (presetNameName, presetName);
        out.endElement();
    }

    // Takes plain values and not the session, so the full state and the stand-alone section and
    // tree can all use it.
    void writeProcessingEffects (StateWriter& out, bool disableGainReduction, bool disableLimiter)
    {
        out.beginSection (processingEffectsTree);
        out.attribute (disableGainReductionName, disableGainReduction);
        out.attribute (disableLimiterName, disableLimiter);
        out.endElement();
    }
}

namespace PluginStateTree
{
    // "ParameterState" is opened and closed at once and so stays without children. The callback
    // runs once, before this function returns, and must close every element it opens: the last
    // `endElement` is meant for the root, and one left open would take its place.
    void writePluginState (StateWriter& out, const std::function<void (StateWriter&)>& writeInternalState)
    {
        out.beginSection (pluginStateType);
        out.beginSection (parameterStateType);
        out.endElement();
        writeInternalState (out);
        out.endElement();
    }

    // The order here fixes the order in the output, while the reader finds sections by name. A new
    // section therefore needs a matching lookup in PluginStateReader, and may stand anywhere ahead
    // of the tracks.
    void writeInternalState (StateWriter& out, const SessionModel& session)
    {
        out.beginSection (internalStateType);
        writePreset (out, session.isPresetDirty.load(), session.presetName.get());
        out.section (playbackModeTree, playbackMode, session.playbackMode.load());
        writeProcessingEffects (out, session.disableGainReduction.load(), session.disableLimiter.load());
        writeSamplerEngineConfig (out, session.samplerEngineConfig);
        writeClickTrack (out, session.clickTrack);
        writeDrumMachine (out, session.drumMachine.get());
        writeMidiMapping (out, session.midiMapping.get());
        out.section (activePageTree, activePage, session.activePage.load());
        out.section (performancePolyphonyTree, isPolyphonic, session.performancePolyphony.isPolyphonic.load());
        out.section (forceMidiHoldTree, isEnabled, session.performanceForceMidiHold.isEnabled.load());
        out.section (playWithDawTree, isEnabled, session.performancePlayWithDaw.isEnabled.load());
        out.section (bypassSpacebarTree, isEnabled, session.performanceBypassSpacebar.isEnabled.load());
        out.section (stopKeyTree, key, session.stopKey.key.load());

        out.beginSection (reelTitleTree);
        out.attribute (reelTitle, session.reelTitle.get());
        out.attribute (producerTag, session.producerTag.get());
        out.endElement();

        out.section (sessionTree, sessionNumber, session.sessionNumber.load());
        // The table is passed in place, with no atomic load or copy taken here, so nothing may
        // change it while this runs.
        writeStemCache (out, session.stemCacheTable);

        // Every track is written, even one without content, because the reader tells a full
        // session from a single track's sections by the presence of the first track's element.
        for (int track = 0; track < numTracks; ++track)
            TrackStateTree::writeTrackState (out, session, track);

        out.endElement();
    }

    void writePluginState (StateWriter& out, const SessionModel& session)
    {
        // The lambda selects the overload that takes a callback, so this does not call itself.
        // Capturing the session by reference is enough because the callback is finished before the
        // call returns.
        writePluginState (out, [&session] (StateWriter& o) { writeInternalState (o, session); });
    }

    // `build` hands the lambda a writer that makes tree nodes and returns the finished root, here
    // "PLUGINSTATE" with both of its children.
    juce::ValueTree createPluginStateTree (const SessionModel& session)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writePluginState (out, session); });
    }

    // Gives the "InternalState" element without the root around it, which is the element
    // PluginStateReader::restoreInternalState expects.
    juce::ValueTree createInternalStateTree (const SessionModel& session)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeInternalState (out, session); });
    }

    // Writes into whatever element the caller has open, so a preset file can place the section
    // under its own root. The flag and the name are the caller's and may differ from the
    // session's.
    void writePresetSection (StateWriter& out, bool isPresetDirty, const juce::String& presetName)
    {
        writePreset (out, isPresetDirty, presetName);
    }

    void writeProcessingEffectsSection (StateWriter& out, bool disableGainReduction, bool disableLimiter)
    {
        writeProcessingEffects (out, disableGainReduction, disableLimiter);
    }

    // The same section as a tree of its own, with no parent, ready to be added to another tree.
    juce::ValueTree createPresetTree (bool isPresetDirty, const juce::String& presetName)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writePreset (out, isPresetDirty, presetName); });
    }

    juce::ValueTree createProcessingEffectsTree (bool disableGainReduction, bool disableLimiter)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeProcessingEffects (out, disableGainReduction, disableLimiter); });
    }
}
