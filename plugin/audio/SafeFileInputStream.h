#pragma once

#include "platform/linux/RegularFileHandle.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace SafeAudioFileStreams
{
// A file input stream for audio readers that must stop cleanly: on a read error, on a file that
// ends before its recorded length (truncated while being read) or on cancellation, it fails once
// and for all. From then on it reads nothing, reports itself exhausted and positioned at its end,
// and refuses to seek, so a format reader sees a plain end of stream instead of looping or
// blocking; its opener asks hasFailed() to tell that apart from a good file. Only regular files
// are opened, and the check is made on what was opened (RegularFileHandle): a folder, FIFO or
// device, also one renamed over the file at the last moment, leaves openedOk() false without
// blocking.
//
// Cancellation is asked before every read: the calling juce::Thread's exit request, the current
// thread-pool job's stop request and the optional shouldCancel callback (called on the reading
// thread). Small reads (a decoder peeking at a frame header, or searching for one a byte at a
// time) are served from a block read ahead, so that each does not cost a system call; larger ones
// read the file directly.
//
// A stream can also show a reader only part of its file (showOnly): a rebuilt header followed by
// one stretch of the file, so that a reader never parses the chunks around that stretch.
//
// One thread at a time reads through a stream.
class SafeFileInputStream final : public juce::InputStream
{
public:
    SafeFileInputStream (const juce::File& file, std::function<bool()> shouldCancel);

    // Reads a file already open (a file opened from its folder's handle, say).
    SafeFileInputStream (RegularFileHandle openFile, std::function<bool()> shouldCancel);
    ~SafeFileInputStream() override;

    // The file was opened without error; check it before handing the stream to a reader factory.
    bool openedOk() const noexcept;

    // Sticky: set by a failed or short read or a cancellation, never cleared.
    bool hasFailed() const noexcept { return failed; }

    // From now on the stream holds header followed by the file's bytes [start, start + length)
    // (clipped to the file), and positions count from the header's first byte. Rewinds to 0.
    void showOnly (juce::MemoryBlock header, juce::int64 start, juce::int64 length);

    // How many times isExhausted() has answered true: a reader that asks while the stream is at
    // its end is looking for more than the file holds.
    int getTimesFoundExhausted() const noexcept { return timesFoundExhausted; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    bool isCancelled() const;
    int readSmall (juce::int64 fileOffset, char* dest, int bytes);

    RegularFileHandle file;
    std::function<bool()> shouldCancel;
    juce::int64 totalLength = 0;
    bool failed = false;
    int timesFoundExhausted = 0;

    // What showOnly() shows: the header, then the file from windowStart on. Without a window the
    // header is empty and windowStart 0, so positions are the file's own.
    juce::MemoryBlock header;
    juce::int64 windowStart = 0;
    juce::int64 position = 0;

    // The block read ahead for small reads: the file's bytes from aheadStart (a file offset).
    static constexpr int smallReadBytes = 64;
    static constexpr int readAheadBytes = 4096;
    std::vector<char> ahead;
    juce::int64 aheadStart = 0;
    int aheadSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeFileInputStream)
};
}
