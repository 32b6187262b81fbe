#include "CaptureFrameFuzzInput.h"

#include "AllocationWatch.h"
#include "shared/CaptureFrameReader.h"

namespace CaptureFrameFuzzInput
{
juce::uint8 control (bool afterHello, int pieceSize)
{
    return (juce::uint8) ((afterHello ? 1 : 0) | ((pieceSize & 0x7f) << 1));
}

Outcome run (const juce::uint8* data, size_t size)
{
    Outcome outcome;

    if (size < 1)
        return outcome;

    outcome.payloadLimit = (data[0] & 1) != 0 ? CaptureFrameReader::payloadLimitAfterHello
                                              : CaptureFrameReader::payloadLimitBeforeHello;
    const auto pieceSize = (size_t) (data[0] >> 1) > 0 ? (size_t) (data[0] >> 1) : size;
    ++data;
    --size;

    AllocationWatch::start();
    {
        CaptureFrameReader reader;
        reader.setPayloadLimit (outcome.payloadLimit);
        auto ended = false;

        for (size_t start = 0; start < size; start += pieceSize)
        {
            const auto status = reader.feed (data + start, juce::jmin (pieceSize, size - start), [&] (const juce::ValueTree& message)
            {
                outcome.messageAfterStreamEnded |= ended || ! message.isValid();
                ++outcome.messages;
            });

            ended = status != CaptureFrameReader::Status::reading;
        }
    }
    outcome.largestAllocation = AllocationWatch::stop();

    // Names the trees interned are unreferenced now; without this the pool's own list would grow
    // with the inputs seen, not with this one.
    juce::StringPool::getGlobalPool().garbageCollect();
    return outcome;
}
}
