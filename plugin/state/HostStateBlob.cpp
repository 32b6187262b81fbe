/*
 * Packs the session state into the bytes a host stores, unpacks such bytes into a tree, and makes
 * the indented snapshot text. A blob can start from the live session or from a snapshot text; both
 * ways end in one packing function that adds the header, the outer element and the closing zero
 * around the inner element its caller writes. Reading checks the header before the text goes
 * through the bounded parser.
 */
#include "HostStateBlob.h"

#include "BoundedXml.h"
#include "IndentedStateText.h"
#include "PluginStateTree.h"
#include "StateXmlTextWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // The framework's binary-XML form (`AudioProcessor::copyXmlToBinary`): a magic number, the text's
    // length, the text on one line and a terminating zero.
    void writeBlob (const std::function<void (StateXmlTextWriter&)>& writeInternalState, juce::MemoryBlock& destination)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;
        constexpr size_t headerBytes = 8;

        // The header's room is reserved at the front because the text's length is known only after
        // finish(); the header is copied in last.
        StateXmlTextWriter out (StateXmlTextWriter::Layout::singleLine, destination, headerBytes);
        PluginStateTree::writePluginState (out, [&] (StateWriter&) { writeInternalState (out); });
        const auto textBytes = out.finish();
        // Appends the literal's own zero byte. The length was taken before this, so the header
        // does not count it.
        destination.append ("", 1);

        const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian (magicXmlNumber),
                                        juce::ByteOrder::swapIfBigEndian ((juce::uint32) textBytes) };
        destination.copyFrom (header, 0, headerBytes);
    }
}

namespace HostStateBlob
{
    void write (const SessionModel& session, juce::MemoryBlock& destination)
    {
        writeBlob ([&session] (StateXmlTextWriter& out) { PluginStateTree::writeInternalState (out, session); }, destination);
    }

    juce::ValueTree read (const void* data, int sizeInBytes)
    {
        // The framework's packed form: a magic number, the text's length, then the UTF-8 text.
        constexpr juce::uint32 packedXmlMagic = 0x21324356;
        constexpr int headerSize = 8;

        // The size is tested before the magic number is read, and a block of 8 bytes or fewer has
        // no text to parse.
        if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != packedXmlMagic)
            return {};

        const auto textLength = (std::size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto available = (std::size_t) (sizeInBytes - headerSize);
        // The smaller length wins, so a header cannot send the parser past the block: one that
        // claims 500 bytes in a block of 108 gives 100.
        const auto xml = BoundedXml::parse (static_cast<const char*> (data) + headerSize, juce::jmin (textLength, available));
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    juce::String snapshotText (const SessionModel& session)
    {
        juce::MemoryBlock text;
        const auto textBytes = writeSnapshotText (session, text);
        // Uses the returned size, since the block may be larger than the text.
        return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) textBytes);
    }

    size_t writeSnapshotText (const SessionModel& session, juce::MemoryBlock& destination)
    {
        StateXmlTextWriter out (StateXmlTextWriter::Layout::indented, destination);
        PluginStateTree::writeInternalState (out, session);
        return out.finish (StateXmlTextWriter::Room::keep);
    }

    bool writeFromSnapshot (const juce::String& internalStateText, juce::MemoryBlock& destination)
    {
        if (internalStateText.isEmpty())
            return false;

        // Text this writer made is flattened as it stands; only other text pays for a parse.
        std::string flat;

        if (IndentedStateText::flattenRoot (internalStateText.toRawUTF8(), flat))
        {
            writeBlob ([&flat] (StateXmlTextWriter& out) { out.rawElement (flat); }, destination);
            return true;
        }

        const auto xml = juce::parseXML (internalStateText);

        // Returns before writeBlob touches `destination`, so the caller's block survives a failed
        // parse.
        if (xml == nullptr)
            return false;

        writeBlob ([&xml] (StateXmlTextWriter& out) { out.copyElement (*xml); }, destination);
        return true;
    }
}
