#pragma once

#include <juce_data_structures/juce_data_structures.h>

class SessionModel;

// The one serialised form of a session: "PLUGINSTATE" {version 1} holding "ParameterState" (the
// plug-in has no host parameters) and "InternalState", whose sixteen processor-wide sections come
// first, in a fixed order, then the nine track elements. Every section carries "version" first.
//
// Threads: message thread, or the processor's start-up before the host calls it. The trees read
// the model's atomics, texts and working copies without a lock.
namespace PluginStateTree
{
    juce::ValueTree createPluginStateTree (const SessionModel&);
    juce::ValueTree createParameterStateTree();
    juce::ValueTree createInternalStateTree (const SessionModel&);

    juce::ValueTree createPresetTree (bool isPresetDirty, const juce::String& presetName);
    juce::ValueTree createProcessingEffectsTree (bool disableGainReduction, bool disableLimiter);

    // A root around an "InternalState" element: what a host gets whether the state was built now or
    // taken from the last snapshot.
    juce::ValueTree wrapInternalState (const juce::ValueTree& internalState);
}
