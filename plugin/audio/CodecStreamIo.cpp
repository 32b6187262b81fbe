/*
 * Gives codec callbacks C-style seeks and reads on a juce stream, reporting -1 once a
 * SafeFileInputStream has failed; other stream types never count as failed here.
 */
#include "CodecStreamIo.h"

#include "SafeFileInputStream.h"

#include <cstdio>

namespace CodecStreamIo
{
namespace
{
bool failed (juce::InputStream& stream)
{
    auto* safe = dynamic_cast<SafeAudioFileStreams::SafeFileInputStream*> (&stream);
    return safe != nullptr && safe->hasFailed();
}
}

juce::int64 seek (juce::InputStream& stream, juce::int64 offset, int whence)
{
    if (failed (stream))
        return -1;

    if (whence == SEEK_CUR)
        offset += stream.getPosition();
    else if (whence == SEEK_END)
        offset += stream.getTotalLength();

    return offset >= 0 && stream.setPosition (offset) ? offset : -1;
}

int read (juce::InputStream& stream, void* dest, juce::int64 bytes)
{
    if (failed (stream))
        return -1;

    // Capped at 1048576 bytes so the cast to int fits; larger requests come back short.
    const auto got = stream.read (dest, (int) juce::jlimit ((juce::int64) 0, (juce::int64) 1 << 20, bytes));
    return failed (stream) ? -1 : juce::jmax (0, got);
}
}
