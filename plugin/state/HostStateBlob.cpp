#include "HostStateBlob.h"

#include "PluginStateTree.h"
#include "StateXmlTextWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace
{
    // The framework's binary-XML form (`AudioProcessor::copyXmlToBinary`): its magic number, the text's
    // length, the text and a terminating zero.
    void pack (const std::string& text, juce::MemoryBlock& destination)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;
        destination.setSize (text.size() + 9);
        auto* bytes = static_cast<char*> (destination.getData());
        const auto magic = juce::ByteOrder::swapIfBigEndian (magicXmlNumber);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
        std::memcpy (bytes, &magic, 4);
        std::memcpy (bytes + 4, &length, 4);
        std::memcpy (bytes + 8, text.data(), text.size());
        bytes[8 + text.size()] = 0;
    }

    template <typename WriteInternalState>
    void writeBlob (WriteInternalState&& writeInternalState, size_t expectedBytes, juce::MemoryBlock& destination)
    {
        StateXmlTextWriter out (StateXmlTextWriter::Layout::singleLine, expectedBytes);
        PluginStateTree::writePluginState (out, writeInternalState);
        pack (out.finish(), destination);
    }
}

namespace HostStateBlob
{
    void write (const SessionModel& session, juce::MemoryBlock& destination)
    {
        writeBlob ([&session] (StateWriter& out) { PluginStateTree::writeInternalState (out, session); }, destination.getSize(), destination);
    }

    juce::ValueTree read (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return {};

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    juce::String snapshotText (const SessionModel& session, size_t expectedBytes)
    {
        StateXmlTextWriter out (StateXmlTextWriter::Layout::indented, expectedBytes);
        PluginStateTree::writeInternalState (out, session);
        const auto& text = out.finish();
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    bool writeFromSnapshot (const juce::String& internalStateText, juce::MemoryBlock& destination)
    {
        if (internalStateText.isEmpty())
            return false;

        const auto xml = juce::parseXML (internalStateText);

        if (xml == nullptr)
            return false;

        writeBlob ([&xml] (StateWriter& out) { out.copyElement (*xml); }, (size_t) internalStateText.getNumBytesAsUTF8(), destination);
        return true;
    }
}
