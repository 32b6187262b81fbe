#pragma once

#include <juce_data_structures/juce_data_structures.h>

class SessionModel;

// The bytes a host stores: the "PLUGINSTATE" tree as XML on one line, packed with the framework's
// binary-XML header. The snapshot text is the "InternalState" element alone, written in the
// framework's default text format (declaration, lines wrapped at 60, "\r\n" line ends). Both are
// written straight from the session, never through a tree.
//
// Threads: `write` and `snapshotText` where the state tree may be built (the message thread, or the
// processor's start-up); the others on any thread.
namespace HostStateBlob
{
    // Replaces `destination` with the blob of the session (a block kept from the last save is reused).
    void write (const SessionModel&, juce::MemoryBlock& destination);

    // The tree of a blob; an invalid tree when the bytes do not unpack or convert.
    juce::ValueTree read (const void* data, int sizeInBytes);

    // The snapshot text of the session's "InternalState".
    juce::String snapshotText (const SessionModel&);

    // The same text written into the start of `destination`, which keeps the room it has (so a
    // block reused for every refresh stops growing); returns the text's size in bytes.
    size_t writeSnapshotText (const SessionModel&, juce::MemoryBlock& destination);

    // A blob built around a snapshot text; false (destination untouched) when the text is empty or
    // does not parse.
    bool writeFromSnapshot (const juce::String& internalStateText, juce::MemoryBlock& destination);
}
