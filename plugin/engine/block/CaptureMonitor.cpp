/*
 * Captured input moves in two hops: writeInput copies it into the ring, and
 * copyCaptureInputToStaging later appends it behind the frames left from the last conversion. The
 * FIFO object only hands out index ranges, split in two where the ring wraps. Until prepare has
 * sized the buffers, nothing can be staged.
 */
#include "CaptureMonitor.h"

#include <cmath>

CaptureMonitor::CaptureMonitor()
    : inputFifo (fifoChannels, fifoFrames)
{
    // The cached pointers stay valid because inputFifo is never resized.
    for (int c = 0; c < fifoChannels; ++c)
    {
        fifoData[c] = inputFifo.getWritePointer (c);
        juce::FloatVectorOperations::clear (fifoData[c], fifoFrames);
    }
}

int CaptureMonitor::resampleBufferFrames (double sampleRate, int blockSize)
{
    const auto twoBlocks = 2 * blockSize;
    // At 48000 Hz with 512-frame blocks: 1024 + 4096 + 8 = 5128 frames.
    return twoBlocks + (int) std::ceil (twoBlocks * highestSourceRate / sampleRate) + 8;
}

void CaptureMonitor::prepare (double sampleRate, int blockSize)
{
    // The negated comparison also rejects NaN.
    if (! (sampleRate > 0.0) || blockSize <= 0)
        return;

    resizeIfDifferent (resampleBuffer, workChannels, resampleBufferFrames (sampleRate, blockSize));
    resizeIfDifferent (mixBuffer, workChannels, mixBufferFrames (blockSize));
    dropInputBacklog();
    // Equal sizes keep their old samples; the zero count makes them stale.
    fillFrames.store (0);
}

void CaptureMonitor::resizeIfDifferent (juce::AudioBuffer<float>& buffer, int channels, int frames)
{
    if (buffer.getNumChannels() == channels && buffer.getNumSamples() == frames)
        return;

    buffer.setSize (channels, frames);
    buffer.clear();
}

void CaptureMonitor::announceFormat (int sampleRate) noexcept
{
    sourceSampleRate.store (sampleRate);
    formatGeneration.fetch_add (1);
    // Stored last, so a reader seeing it set also sees the new rate.
    active.store (sampleRate > 0);
}

int CaptureMonitor::writeInput (const float* const* channels, int numChannels, int frames) noexcept
{
    if (numChannels < 1 || frames < 1)
        return 0;

    // Frames beyond the free space are dropped; the scope publishes the rest when it is destroyed,
    // after the copies.
    const auto scope = fifo.write (juce::jmin (frames, fifo.getFreeSpace()));

    for (int c = 0; c < fifoChannels; ++c)
    {
        const auto* source = channels[juce::jmin (c, numChannels - 1)];

        juce::FloatVectorOperations::copy (fifoData[c] + scope.startIndex1, source, scope.blockSize1);
        juce::FloatVectorOperations::copy (fifoData[c] + scope.startIndex2, source + scope.blockSize1, scope.blockSize2);
    }

    return scope.blockSize1 + scope.blockSize2;
}

void CaptureMonitor::copyCaptureInputToStaging (int wanted) noexcept
{
    const auto filled = fillFrames.load();

    if (filled >= wanted)
        return;

    // With 100 staged, 520 wanted and 300 waiting, 300 move.
    const auto count = juce::jmin (resampleBuffer.getNumSamples() - filled, wanted - filled, fifo.getNumReady());

    if (count <= 0)
        return;

    const auto scope = fifo.read (count);

    for (int c = 0; c < workChannels; ++c)
    {
        resampleBuffer.copyFrom (c, filled, fifoData[c] + scope.startIndex1, scope.blockSize1);
        resampleBuffer.copyFrom (c, filled + scope.blockSize1, fifoData[c] + scope.startIndex2, scope.blockSize2);
    }

    fillFrames.store (filled + count);
}
