#include "PluginProcessor.h"

// The framework's plug-in entry: every wrapper creates the processor through it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
