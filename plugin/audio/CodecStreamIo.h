#pragma once

#include <juce_core/juce_core.h>

// What the codec libraries' read and seek callbacks share: C-style reads and seeks on a framework
// stream, where a failed safe stream reads as an error rather than an end.
namespace CodecStreamIo
{
// The position that offset names from whence (SEEK_SET, SEEK_CUR or SEEK_END), set on the stream;
// -1 when it is before the start or the stream refuses it.
juce::int64 seek (juce::InputStream& stream, juce::int64 offset, int whence);

// Up to bytes read into dest; -1 when the stream failed (a SafeFileInputStream's sticky failure).
int read (juce::InputStream& stream, void* dest, juce::int64 bytes);
}
