#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Reads one tree in the framework's binary tree format (ValueTree::writeToStream) from bytes that
// came from outside. Unlike the framework's reader it believes no count and no length the bytes
// cannot hold: a property or child count larger than the bytes left could carry, a value longer
// than the bytes left, a string without its terminator or with broken UTF-8, an unknown value type
// or nesting deeper than maxDepth make the whole tree invalid, before anything is reserved for them.
// Arrays, which the capture messages never carry, are refused too. A node holds at most
// maxProperties properties and maxChildren children, so that no list the tree keeps outgrows the
// bytes it came from (a property takes 3 bytes on the wire but 24 in a tree).
//
// Names are read as plain bytes and matched against the reader's vocabulary: the framework keeps
// every name it ever turned into an identifier for the life of the process, so a name the peer
// chose never becomes one. A property of another name is skipped, a child node of another type is
// left out (its bytes are still checked), and a root of another type makes the tree invalid.
namespace BoundedTreeReader
{
    // The names a reader knows: node types and property names alike.
    using Vocabulary = std::vector<juce::Identifier>;

    inline constexpr int maxDepth = 8;
    inline constexpr size_t maxProperties = 64;   // a capture message has at most 20
    inline constexpr size_t maxChildren = 4096;   // applications in a process list

    // An invalid tree when the bytes do not hold a whole, well-formed tree. Bytes after the tree
    // are ignored, as the framework's reader ignores them.
    juce::ValueTree read (const void* data, size_t size, const Vocabulary& names);
}
