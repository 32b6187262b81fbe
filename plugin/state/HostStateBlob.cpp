#include "HostStateBlob.h"

#include "PluginStateTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace HostStateBlob
{
    bool write (const juce::ValueTree& pluginState, juce::MemoryBlock& destination)
    {
        const auto xml = pluginState.createXml();

        if (xml == nullptr)
            return false;

        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
        return true;
    }

    juce::ValueTree read (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return {};

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    juce::String snapshotText (const juce::ValueTree& internalState)
    {
        const auto xml = internalState.createXml();
        return xml != nullptr ? xml->toString() : juce::String();
    }

    bool writeFromSnapshot (const juce::String& internalStateText, juce::MemoryBlock& destination)
    {
        if (internalStateText.isEmpty())
            return false;

        const auto xml = juce::parseXML (internalStateText);

        if (xml == nullptr)
            return false;

        const auto internalState = juce::ValueTree::fromXml (*xml);

        if (! internalState.isValid())
            return false;

        return write (PluginStateTree::wrapInternalState (internalState), destination);
    }
}
