#include "HostStateBlob.h"

#include "BoundedXml.h"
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
        // The framework's packed form: a magic number, the text's length, then the UTF-8 text.
        constexpr juce::uint32 packedXmlMagic = 0x21324356;
        constexpr int headerSize = 8;

        if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != packedXmlMagic)
            return {};

        const auto textLength = (std::size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto available = (std::size_t) (sizeInBytes - headerSize);
        const auto xml = BoundedXml::parse (static_cast<const char*> (data) + headerSize, juce::jmin (textLength, available));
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
