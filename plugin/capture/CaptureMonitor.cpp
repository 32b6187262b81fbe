/*
 * Allocates the input FIFO once at construction and sizes the work buffers in prepare, which also
 * empties the FIFO by its counters alone.
 */
#include "CaptureMonitor.h"

#include <cmath>

CaptureMonitor::CaptureMonitor()
    : inputFifo (fifoChannels, fifoFrames)
{
    inputFifo.clear();
}

int CaptureMonitor::resampleBufferFrames (double sampleRate, int blockSize)
{
    const auto twoBlocks = 2 * blockSize;
    // For 512-sample blocks at 48 kHz: 1024 + 4096 + 8 = 5128 frames.
    return twoBlocks + (int) std::ceil (twoBlocks * highestSourceRate / sampleRate) + 8;
}

void CaptureMonitor::prepare (double sampleRate, int blockSize)
{
    // Written as a negation so that a NaN rate is turned away too.
    if (! (sampleRate > 0.0) || blockSize <= 0)
        return;

    resizeIfDifferent (resampleBuffer, workChannels, resampleBufferFrames (sampleRate, blockSize));
    resizeIfDifferent (mixBuffer, workChannels, mixBufferFrames (blockSize));
    readIndex.store (0);
    fillFrames.store (0);
}

void CaptureMonitor::resizeIfDifferent (juce::AudioBuffer<float>& buffer, int channels, int frames)
{
    if (buffer.getNumChannels() == channels && buffer.getNumSamples() == frames)
        return;

    // setSize leaves new samples undefined, hence the clear.
    buffer.setSize (channels, frames);
    buffer.clear();
}
