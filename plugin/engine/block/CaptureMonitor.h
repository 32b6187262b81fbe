#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The recorded-input monitor's buffers: the input FIFO that the capture's monitor thread fills
// from the capture ring, at the source's rate, and the two work buffers the audio thread converts
// and mixes the input with (CaptureMonitorReader). The buffers are sized off the audio thread
// (construction and prepare) so that the audio thread never allocates.
//
// Threads: the FIFO has one writer, the monitor thread (writeInput and the format fields), and one
// reader, the audio thread (everything else); prepare runs while no audio runs.
class CaptureMonitor
{
public:
    static constexpr int fifoChannels = 2;
    static constexpr int fifoFrames = 96000;
    static constexpr int workChannels = 2;
    static constexpr double highestSourceRate = 192000.0;

    CaptureMonitor();

    // Sizes the work buffers for a block size at a sample rate (reallocating only when a size
    // changes), drops what waits in the FIFO and empties the staging buffer. Nothing happens for a
    // rate or block of 0.
    void prepare (double sampleRate, int blockSize);

    // Frames of the staging buffer: room for two blocks of input at the highest source rate the
    // capture delivers, plus the resampler's margin.
    static int resampleBufferFrames (double sampleRate, int blockSize);
    static int mixBufferFrames (int blockSize) { return 2 * blockSize; }

    //==============================================================================
    // Writer: the source's format. A new rate or a new source counts as a format change, which the
    // reader answers by dropping what it holds.
    void announceFormat (int sampleRate) noexcept;

    // Writer: appends up to `frames` frames (a mono source feeds both channels); never fills the
    // last free frame. Returns the frames written.
    int writeInput (const float* const* channels, int numChannels, int frames) noexcept;

    // Writer: frames writeInput can take now.
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

    std::atomic<bool> active { false };          // the capture delivers audio in a usable format
    std::atomic<int> sourceSampleRate { 0 };
    std::atomic<int> formatGeneration { 0 };

    //==============================================================================
    // Reader: frames waiting in the FIFO.
    int getInputFill() const noexcept { return fifo.getNumReady(); }

    // Reader: forgets everything waiting in the FIFO.
    void dropInputBacklog() noexcept { fifo.finishedRead (fifo.getNumReady()); }

    // Reader: moves frames from the FIFO to the end of the staging buffer until it holds `wanted`
    // frames, as far as the staging buffer's room and the FIFO's frames allow.
    void copyCaptureInputToStaging (int wanted) noexcept;

    const juce::AudioBuffer<float>& getInputFifo() const noexcept       { return inputFifo; }
    const juce::AudioBuffer<float>& getResampleBuffer() const noexcept  { return resampleBuffer; }
    const juce::AudioBuffer<float>& getMixBuffer() const noexcept       { return mixBuffer; }
    juce::AudioBuffer<float>& getStagingBuffer() noexcept               { return resampleBuffer; }
    juce::AudioBuffer<float>& getScratchBuffer() noexcept               { return mixBuffer; }

    // The longest block the reader converts: what the scratch buffer holds.
    int getLargestBlock() const noexcept { return mixBuffer.getNumSamples(); }

    // Frames of the staging buffer taken from the FIFO and not yet converted (reader).
    std::atomic<int> fillFrames { 0 };

private:
    static void resizeIfDifferent (juce::AudioBuffer<float>& buffer, int channels, int frames);

    juce::AudioBuffer<float> inputFifo;
    // Both threads reach the FIFO's samples through these alone: the buffer's own accessors also
    // write its is-clear flag, which would be shared between them.
    float* fifoData[fifoChannels] {};
    juce::AbstractFifo fifo { fifoFrames };
    juce::AudioBuffer<float> resampleBuffer;
    juce::AudioBuffer<float> mixBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureMonitor)
};
