#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The recorded-input monitor's buffers: the input FIFO that the capture thread fills from the
// capture ring, and the two work buffers the audio thread converts and mixes the input with.
// The buffers are sized off the audio thread (construction and prepare) so that the audio thread
// never allocates.
class CaptureMonitor
{
public:
    static constexpr int fifoChannels = 2;
    static constexpr int fifoFrames = 96000;
    static constexpr int workChannels = 2;
    static constexpr double highestSourceRate = 192000.0;

    CaptureMonitor();

    // Sizes the work buffers for a block size at a sample rate (reallocating only when a size
    // changes) and zeroes the read and fill counters. Nothing happens for a rate or block of 0.
    void prepare (double sampleRate, int blockSize);

    // Frames of the resampling work buffer: room for two blocks of input at the highest source
    // rate the capture delivers, plus the resampler's margin.
    static int resampleBufferFrames (double sampleRate, int blockSize);
    static int mixBufferFrames (int blockSize) { return 2 * blockSize; }

    const juce::AudioBuffer<float>& getInputFifo() const noexcept       { return inputFifo; }
    const juce::AudioBuffer<float>& getResampleBuffer() const noexcept  { return resampleBuffer; }
    const juce::AudioBuffer<float>& getMixBuffer() const noexcept       { return mixBuffer; }

    // Read position in the input FIFO and frames waiting in it (audio thread).
    std::atomic<int> readIndex { 0 };
    std::atomic<int> fillFrames { 0 };

private:
    static void resizeIfDifferent (juce::AudioBuffer<float>& buffer, int channels, int frames);

    juce::AudioBuffer<float> inputFifo;
    juce::AudioBuffer<float> resampleBuffer;
    juce::AudioBuffer<float> mixBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureMonitor)
};
