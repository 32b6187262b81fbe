#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Writes one External Record take: a 24-bit WAV, written under a private name beside the target and
// renamed to it when finished, with the mode the user's umask gives a new file (others who open
// the session can read it, as they read its exports). A take keeps what it recorded: when a write fails (a full disk, a
// file size limit) the frames written before it stay, and the finished file ends where the failed
// write began. Only a take with no frame at all, or a file that cannot be closed and renamed,
// leaves nothing behind.
//
// Threads: used by the take thread alone.
class TakeFileWriter
{
public:
    TakeFileWriter() = default;
    ~TakeFileWriter();

    // False when the private file or the WAV writer cannot be made.
    bool open (const juce::File& target, const juce::String& comment, int numChannels, int sampleRate);

    // False when the frames could not all be written; the output then takes no more frames.
    bool write (const juce::AudioBuffer<float>& buffer, int numFrames);

    // Closes the WAV (its header names the frames written whole), cuts off a partly written
    // block and renames the file to the target. False (and no file) when there is nothing to keep
    // or the file cannot be placed.
    bool finish();

    juce::int64 getFramesWritten() const noexcept { return framesWritten; }

private:
    class TrackedStream;

    bool cutAt (juce::int64 end);
    void discard();

    juce::File target;
    juce::File pending;
    TrackedStream* stream = nullptr;   // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 framesWritten = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeFileWriter)
};
