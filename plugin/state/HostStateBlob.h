#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The bytes a host stores: the "PLUGINSTATE" tree as XML, packed with the framework's
// binary-XML header. The snapshot text is the "InternalState" element alone, written in the
// framework's default text format (declaration, lines wrapped at 60, "\r\n" line ends).
//
// Threads: pure functions, any thread.
namespace HostStateBlob
{
    // Packs the tree; false (destination untouched) when it does not convert to XML.
    bool write (const juce::ValueTree& pluginState, juce::MemoryBlock& destination);

    // The tree of a blob; an invalid tree when the bytes do not unpack or convert.
    juce::ValueTree read (const void* data, int sizeInBytes);

    // The snapshot text of an "InternalState" tree; empty when it does not convert.
    juce::String snapshotText (const juce::ValueTree& internalState);

    // A blob built around a snapshot text; false (destination untouched) when the text is empty,
    // does not parse or does not convert.
    bool writeFromSnapshot (const juce::String& internalStateText, juce::MemoryBlock& destination);
}
