/*
 * Plays one fuzz input through the frame reader and notes which promises broke, leaving the
 * verdict to the caller. The first byte sets the payload cap and piece size; each decoded message
 * then passes through the checks in the feed callback.
 */
#include "CaptureFrameFuzzInput.h"

#include "AllocationWatch.h"
#include "shared/CaptureFrameReader.h"
#include "shared/CaptureHelloGate.h"
#include "shared/CaptureMessages.h"

namespace CaptureFrameFuzzInput
{
juce::uint8 control (bool afterHello, int pieceSize)
{
    // Example: control (true, 3) gives 1 | 6 = 7, which run reads back as bit 0 set and pieces of
    // 3. A size of 128 is masked to 0, all at once.
    return (juce::uint8) ((afterHello ? 1 : 0) | ((pieceSize & 0x7f) << 1));
}

Outcome run (const juce::uint8* data, size_t size)
{
    Outcome outcome;

    if (size < 1)
        return outcome;

    outcome.payloadLimit = (data[0] & 1) != 0 ? CaptureFrameReader::payloadLimitAfterHello
                                              : CaptureFrameReader::payloadLimitBeforeHello;
    // The fallback size is at least 1 here, so the loop below always advances.
    const auto pieceSize = (size_t) (data[0] >> 1) > 0 ? (size_t) (data[0] >> 1) : size;
    ++data;
    --size;

    AllocationWatch::start();
    {
        CaptureFrameReader reader;
        reader.setPayloadLimit (outcome.payloadLimit);
        const auto beforeHello = outcome.payloadLimit == CaptureFrameReader::payloadLimitBeforeHello;
        CaptureHelloGate gate;
        auto ended = false;
        auto gateClosed = false;
        auto handedOver = 0;

        for (size_t start = 0; start < size; start += pieceSize)
        {
            // Feeding goes on after the reader has reported an end, because that is how a message
            // from a dead stream would be caught.
            const auto status = reader.feed (data + start, juce::jmin (pieceSize, size - start), [&] (const juce::ValueTree& message)
            {
                outcome.messageAfterStreamEnded |= ended || ! message.isValid();
                ++outcome.messages;

                if (beforeHello && ! gateClosed)
                {
                    // Once closed, the gate is asked nothing more, and later messages don't count
                    // as handed over.
                    gateClosed = gate.admit (message) == CaptureHelloGate::Verdict::close;

                    if (! gateClosed)
                        outcome.strangerPassedTheGate |= ++handedOver > 1 || ! message.hasType (TavikCaptureIpc::MessageType::hello);
                }

                if (message.hasType (TavikCaptureIpc::MessageType::processIcon))
                {
                    const auto icon = TavikCaptureIpc::readProcessIcon (message);
                    const auto* block = message[TavikCaptureIpc::MessageProperty::processIconPixels].getBinaryData();

                    // Null pixels mean the icon was refused, which is fine. The size_t casts keep
                    // width * 4 * height from overflowing an int.
                    if (icon.pixels != nullptr)
                        outcome.iconPastItsPixels |= block == nullptr || icon.pixels != block->getData()
                                                   || (size_t) icon.width * 4 * (size_t) icon.height > block->getSize()
                                                   || icon.width > TavikCaptureIpc::maxProcessIconSide
                                                   || icon.height > TavikCaptureIpc::maxProcessIconSide;
                }
            });

            ended = status != CaptureFrameReader::Status::reading;
        }
    }
    // Read after the inner block, so the reader's whole lifetime is measured.
    outcome.largestAllocation = AllocationWatch::stop();
    return outcome;
}
}
