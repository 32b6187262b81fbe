/*
 * Builds a frame in memory and, in send, pushes it out in a loop until every byte has gone or the
 * socket fails.
 */
#include "CaptureFrameWriter.h"

#include "CaptureIpcVocabulary.h"

#include <cerrno>
#include <sys/socket.h>

namespace CaptureFrameWriter
{
juce::MemoryBlock encode (const juce::ValueTree& message)
{
    // Serialized separately because its length must be written ahead of it.
    juce::MemoryOutputStream payload;
    message.writeToStream (payload);

    juce::MemoryOutputStream frame;
    frame.writeInt ((int) TavikCaptureIpc::captureIpcMagic);
    frame.writeInt ((int) payload.getDataSize());
    frame.write (payload.getData(), payload.getDataSize());
    return frame.getMemoryBlock();
}

bool send (int socket, const juce::ValueTree& message)
{
    const auto frame = encode (message);
    const auto* bytes = static_cast<const char*> (frame.getData());

    for (size_t left = frame.getSize(); left > 0;)
    {
        const auto sent = ::send (socket, bytes, left, MSG_NOSIGNAL);

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent <= 0)
            return false;

        // A stream socket may take only part of the bytes, so the loop continues from the first
        // unsent one.
        bytes += sent;
        left -= (size_t) sent;
    }

    return true;
}
}
