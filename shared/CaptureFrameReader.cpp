/*
 * Runs a two-state machine over the incoming bytes: feed alternates between filling the header and
 * filling the payload, each step reporting how many bytes it used. A bad header changes the
 * status, which stops the loop for good.
 */
#include "CaptureFrameReader.h"

#include "BoundedTreeReader.h"
#include "CaptureIpcVocabulary.h"

CaptureFrameReader::Status CaptureFrameReader::feed (const void* data, size_t size, const MessageHandler& onMessage)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    while (size > 0 && status == Status::reading)
    {
        const auto used = inPayload ? takePayload (bytes, size, onMessage) : takeHeader (bytes, size);
        bytes += used;
        size -= used;
    }

    return status;
}

size_t CaptureFrameReader::takeHeader (const juce::uint8* data, size_t size)
{
    // A header may arrive in pieces: after 5 bytes, the next call takes at most 3 and leaves the
    // rest for the payload.
    const auto used = juce::jmin (size, sizeof (header) - headerFill);
    std::memcpy (header + headerFill, data, used);
    headerFill += used;

    if (headerFill == sizeof (header))
        startPayload();

    return used;
}

void CaptureFrameReader::startPayload()
{
    const auto magic = juce::ByteOrder::littleEndianInt (header);
    const auto length = juce::ByteOrder::littleEndianInt (header + 4);
    headerFill = 0;

    if (magic != TavikCaptureIpc::captureIpcMagic)
    {
        status = Status::wrongMagic;
        return;
    }

    // Must stay ahead of setSize, which allocates whatever length it is given.
    if (length > payloadLimit)
    {
        status = Status::tooLong;
        return;
    }

    // An empty payload holds no tree: dropped like any other that does not read as one.
    if (length == 0)
        return;

    payload.setSize (length);
    payloadFill = 0;
    inPayload = true;
}

size_t CaptureFrameReader::takePayload (const juce::uint8* data, size_t size, const MessageHandler& onMessage)
{
    const auto used = juce::jmin (size, payload.getSize() - payloadFill);
    payload.copyFrom (data, (int) payloadFill, used);
    payloadFill += used;

    if (payloadFill == payload.getSize())
    {
        // Cleared before the handler runs, so isMidFrame is already false there and a limit the
        // handler sets applies to the next header.
        inPayload = false;

        if (const auto message = BoundedTreeReader::read (payload.getData(), payload.getSize(), TavikCaptureIpc::captureIpcNames()); message.isValid())
            onMessage (message);
    }

    return used;
}
