#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace SafeAudioFileStreams
{
// The writing half beside the import's SafeFileInputStream (plugin/audio): a file output stream
// that turns every failed write, flush or seek, and a file that ends up shorter than what was
// written to it, into one flag its owner polls. Format writers are handed one as a plain
// juce::OutputStream; they do not all check what their writes return.
//
// Threads: used by one thread at a time (the thread that writes through it).
class StatusTrackingOutputStream final : public juce::OutputStream
{
public:
    // Takes the opened stream. failedFlag (may be null) is raised on any failure, never cleared.
    StatusTrackingOutputStream (std::unique_ptr<juce::FileOutputStream> inner, bool* failedFlag);

    // Flushes what is pending, closes the file, then checks its size on disk.
    ~StatusTrackingOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t bytes) override;
    bool writeRepeatedByte (juce::uint8 byte, size_t count) override;

private:
    bool noteWrite (bool accepted);
    void raise() noexcept;

    std::unique_ptr<juce::FileOutputStream> inner;
    juce::File file;
    bool* failedFlag = nullptr;
    juce::int64 highestPosition = 0;
    bool dirty = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusTrackingOutputStream)
};

// Opens file for writing (appending to what it holds) through a 32 KiB buffer. Null when the file
// cannot be opened; the flag is not raised then.
std::unique_ptr<StatusTrackingOutputStream> openStatusTrackingStream (const juce::File& file, bool* failedFlag);
}
