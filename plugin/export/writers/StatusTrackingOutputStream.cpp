/*
 * Wraps a juce::FileOutputStream so that a failed write, seek or flush sets one bool for the owner
 * to read. Both kinds of write go through noteWrite, which also records the furthest position
 * reached. The destructor flushes, closes the file and compares its size with that position, so
 * the flag has its final value only after the stream is destroyed.
 */
#include "StatusTrackingOutputStream.h"

namespace SafeAudioFileStreams
{
// inner is declared before file, so it already holds the stream when getFile is called on it.
StatusTrackingOutputStream::StatusTrackingOutputStream (std::unique_ptr<juce::FileOutputStream> stream, bool* flag)
    : inner (std::move (stream)), file (inner->getFile()), failedFlag (flag)
{
}

StatusTrackingOutputStream::~StatusTrackingOutputStream()
{
    if (dirty)
    {
        inner->flush();

        if (inner->getStatus().failed())
            raise();
    }

    inner.reset();

    // A full disk or a size limit can cut the file short without any call reporting it.
    if (file.existsAsFile() && file.getSize() < highestPosition)
        raise();
}

void StatusTrackingOutputStream::flush()
{
    inner->flush();
    dirty = false;

    if (inner->getStatus().failed())
        raise();
}

bool StatusTrackingOutputStream::setPosition (juce::int64 position)
{
    dirty = true;
    const auto moved = inner->setPosition (position);

    if (! moved)
        raise();

    return moved;
}

juce::int64 StatusTrackingOutputStream::getPosition()
{
    return inner->getPosition();
}

bool StatusTrackingOutputStream::write (const void* data, size_t bytes)
{
    dirty = true;
    return noteWrite (inner->write (data, bytes));
}

bool StatusTrackingOutputStream::writeRepeatedByte (juce::uint8 byte, size_t count)
{
    dirty = true;
    return noteWrite (inner->writeRepeatedByte (byte, count));
}

bool StatusTrackingOutputStream::noteWrite (bool accepted)
{
    if (! accepted || inner->getStatus().failed())
        raise();

    // Keeps the furthest end: after 1000 bytes, a seek to 4 and a 4-byte write, the position is 8
    // and this stays 1000.
    highestPosition = std::max (highestPosition, inner->getPosition());
    return accepted;
}

void StatusTrackingOutputStream::raise() noexcept
{
    if (failedFlag != nullptr)
        *failedFlag = true;
}

std::unique_ptr<StatusTrackingOutputStream> openStatusTrackingStream (const juce::File& file, bool* failedFlag)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);

    if (stream->failedToOpen())
        return nullptr;

    return std::make_unique<StatusTrackingOutputStream> (std::move (stream), failedFlag);
}
}
