/*
 * Reads a file as a JUCE input stream that can be cancelled and can show a header held in memory
 * followed by one window of the file. Positions count from the start of that header; read serves
 * header bytes first, then maps the rest to file offsets, sending small requests through a
 * read-ahead buffer. A failed open, a cancelled read or a file read that yields nothing sets
 * failed, after which reads return 0 and seeks are refused.
 */
#include "SafeFileInputStream.h"

#include <cstring>

namespace SafeAudioFileStreams
{
SafeFileInputStream::SafeFileInputStream (const juce::File& f, std::function<bool()> cancelCheck)
    : SafeFileInputStream (RegularFileHandle (f.getFullPathName()), std::move (cancelCheck))
{
}

SafeFileInputStream::SafeFileInputStream (RegularFileHandle openFile, std::function<bool()> cancelCheck)
    : file (std::move (openFile)),
      shouldCancel (std::move (cancelCheck))
{
    totalLength = file.getSize();
    failed = ! file.isOpen();
}

SafeFileInputStream::~SafeFileInputStream()
{
    shouldCancel = nullptr;
}

bool SafeFileInputStream::openedOk() const noexcept
{
    return file.isOpen();
}

juce::int64 SafeFileInputStream::getTotalLength()
{
    return totalLength;
}

void SafeFileInputStream::showOnly (juce::MemoryBlock newHeader, juce::int64 start, juce::int64 length)
{
    const auto fileLength = file.getSize();
    // The start is clamped first because the length limit depends on it: a 1000-byte file with
    // start 900, length 500 and a 44-byte header gives a stream of 44 + 100 = 144 bytes.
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
        // Cancelling is permanent: even if the check later answers false, the stream stays failed
        // and isExhausted answers true.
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

    // With a 44-byte header, a 100-byte request at position 40 takes 4 bytes from the header,
    // which moves position to 44, so the file part starts exactly at windowStart.
    const auto fileOffset = windowStart + position - headerSize;
    const auto count = wanted <= smallReadBytes ? readSmall (fileOffset, dest + done, wanted) : file.readAt (fileOffset, dest + done, wanted);

    // Nothing read before the recorded end means the file shrank under us.
    if (count <= 0)
    {
        failed = true;
        return done;
    }

    position += count;
    return done + count;
}

int SafeFileInputStream::readSmall (juce::int64 fileOffset, char* dest, int bytes)
{
    // The buffer is keyed by file offset, not stream position, so its bytes stay usable after a
    // seek or showOnly.
    if (fileOffset < aheadStart || fileOffset + bytes > aheadStart + aheadSize)
    {
        // Up to the end of what the stream shows, never past it.
        const auto fill = (int) juce::jmin ((juce::int64) readAheadBytes, totalLength - position);
        ahead.resize ((size_t) readAheadBytes);
        aheadStart = fileOffset;
        aheadSize = juce::jmax (0, file.readAt (fileOffset, ahead.data(), fill));

        if (aheadSize < fill)
            aheadSize = 0;   // the file shrank (or failed) under us: the caller's read fails as a direct one would
    }

    // After a short fill aheadSize is 0 and aheadStart equals fileOffset, so this gives 0 and read
    // marks the stream failed.
    const auto count = juce::jmin (bytes, (int) (aheadStart + aheadSize - fileOffset));

    if (count > 0)
        std::memcpy (dest, ahead.data() + (fileOffset - aheadStart), (size_t) count);

    return count;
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
