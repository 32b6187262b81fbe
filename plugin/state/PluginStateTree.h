#pragma once

#include "StateWriter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class SessionModel;

// The one serialised form of a session: "PLUGINSTATE" {version 1} holding "ParameterState" (the
// plug-in has no host parameters) and "InternalState", whose sixteen processor-wide sections come
// first, in a fixed order, then the nine track elements. Every section carries "version" first.
//
// Threads: message thread, or the processor's start-up before the host calls it. The trees read
// the model's atomics, texts and working copies without a lock.
namespace PluginStateTree
{
    // The root around "ParameterState" and the "InternalState" that `writeInternalState` writes:
    // the one shape a host gets whether the state is built now or taken from the last snapshot.
    void writePluginState (StateWriter&, const std::function<void (StateWriter&)>& writeInternalState);

    void writePluginState (StateWriter&, const SessionModel&);
    void writeInternalState (StateWriter&, const SessionModel&);

    juce::ValueTree createPluginStateTree (const SessionModel&);
    juce::ValueTree createInternalStateTree (const SessionModel&);

    // "PresetTree" and "ProcessingEffectsTree", also the sections of a preset file.
    void writePresetSection (StateWriter&, bool isPresetDirty, const juce::String& presetName);
    void writeProcessingEffectsSection (StateWriter&, bool disableGainReduction, bool disableLimiter);

    juce::ValueTree createPresetTree (bool isPresetDirty, const juce::String& presetName);
    juce::ValueTree createProcessingEffectsTree (bool disableGainReduction, bool disableLimiter);
}
