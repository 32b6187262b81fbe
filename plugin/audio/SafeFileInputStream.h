#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace SafeAudioFileStreams
{
// A file input stream for audio readers that must stop cleanly: on a read error, on a file that
// ends before its recorded length (truncated while being read) or on cancellation, it fails once
// and for all. From then on it reads nothing, reports itself exhausted and positioned at its end,
// and refuses to seek, so a format reader sees a plain end of stream instead of looping or
// blocking; its opener asks hasFailed() to tell that apart from a good file. Only regular files
// are opened: a folder, FIFO or device leaves openedOk() false without blocking.
//
// Cancellation is asked before every read: the calling juce::Thread's exit request, the current
// thread-pool job's stop request and the optional shouldCancel callback (called on the reading
// thread). Read in blocks, not bytes.
//
// One thread at a time reads through a stream.
class SafeFileInputStream final : public juce::InputStream
{
public:
    SafeFileInputStream (const juce::File& file, std::function<bool()> shouldCancel);
    ~SafeFileInputStream() override;

    // The file was opened without error; check it before handing the stream to a reader factory.
    bool openedOk() const noexcept;

    // Sticky: set by a failed or short read or a cancellation, never cleared.
    bool hasFailed() const noexcept { return failed; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    bool isCancelled() const;

    std::unique_ptr<juce::FileInputStream> inner;
    std::function<bool()> shouldCancel;
    juce::int64 totalLength = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeFileInputStream)
};
}
