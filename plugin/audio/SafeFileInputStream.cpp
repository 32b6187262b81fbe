#include "SafeFileInputStream.h"

#include "platform/linux/PathKind.h"

#include <cstring>

namespace SafeAudioFileStreams
{
namespace
{
// Only regular files (or links to them) are opened at all.
juce::File regularFileOrNone (const juce::File& file)
{
    return kindOfPath (file.getFullPathName()) == PathKind::regularFile ? file : juce::File();
}
}

SafeFileInputStream::SafeFileInputStream (const juce::File& file, std::function<bool()> cancelCheck)
    : inner (std::make_unique<juce::FileInputStream> (regularFileOrNone (file))),
      shouldCancel (std::move (cancelCheck))
{
    if (inner->openedOk())
        totalLength = inner->getTotalLength();

    failed = inner->getStatus().failed();
}

SafeFileInputStream::~SafeFileInputStream()
{
    shouldCancel = nullptr;
    inner.reset();
}

bool SafeFileInputStream::openedOk() const noexcept
{
    return inner->openedOk();
}

juce::int64 SafeFileInputStream::getTotalLength()
{
    return totalLength;
}

void SafeFileInputStream::showOnly (juce::MemoryBlock newHeader, juce::int64 start, juce::int64 length)
{
    const auto fileLength = inner->openedOk() ? inner->getTotalLength() : 0;
    windowStart = juce::jlimit ((juce::int64) 0, fileLength, start);
    header = std::move (newHeader);
    totalLength = (juce::int64) header.getSize() + juce::jlimit ((juce::int64) 0, fileLength - windowStart, length);
    position = 0;
}

bool SafeFileInputStream::isExhausted()
{
    const auto exhausted = failed || position >= totalLength;

    if (exhausted)
        ++timesFoundExhausted;

    return exhausted;
}

bool SafeFileInputStream::isCancelled() const
{
    if (auto* thread = juce::Thread::getCurrentThread(); thread != nullptr && thread->threadShouldExit())
        return true;

    if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob(); job != nullptr && job->shouldExit())
        return true;

    return shouldCancel != nullptr && shouldCancel();
}

int SafeFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || failed)
        return 0;

    if (isCancelled())
    {
        failed = true;
        return 0;
    }

    auto* dest = static_cast<char*> (destBuffer);
    const auto headerSize = (juce::int64) header.getSize();
    int done = 0;

    if (position < headerSize)
    {
        done = (int) juce::jmin ((juce::int64) maxBytesToRead, headerSize - position);
        std::memcpy (dest, static_cast<const char*> (header.getData()) + position, (size_t) done);
        position += done;
    }

    const auto wanted = (int) juce::jmin ((juce::int64) (maxBytesToRead - done), totalLength - position);

    if (wanted <= 0)
        return done;   // reading at the end is the ordinary end of stream

    const auto filePosition = windowStart + position - headerSize;

    if (inner->getPosition() != filePosition && ! inner->setPosition (filePosition))
    {
        failed = true;
        return done;
    }

    const auto count = inner->read (dest + done, wanted);

    // Nothing read before the recorded end means the file shrank under us.
    if (count <= 0 || inner->getStatus().failed())
    {
        failed = true;
        return done;
    }

    position += count;
    return done + count;
}

juce::int64 SafeFileInputStream::getPosition()
{
    return failed ? totalLength : position;
}

bool SafeFileInputStream::setPosition (juce::int64 newPosition)
{
    if (failed)
        return false;

    position = juce::jlimit ((juce::int64) 0, totalLength, newPosition);
    return true;
}
}
