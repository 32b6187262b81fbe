#pragma once

#include <juce_data_structures/juce_data_structures.h>

// One message as it goes on the capture connection: the magic number and the payload's length
// (both 32-bit little-endian), then the payload, the tree as ValueTree::writeToStream writes it.
// These are the bytes the framework's interprocess connection sends for the same tree.
namespace CaptureFrameWriter
{
    inline constexpr size_t headerBytes = 8;

    juce::MemoryBlock encode (const juce::ValueTree& message);

    // Sends the message's frame whole on a connected socket. A peer that has gone must not end the
    // process: no SIGPIPE, and the message is dropped (false).
    bool send (int socket, const juce::ValueTree& message);
}
