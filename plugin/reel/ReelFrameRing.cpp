/*
 * Passes frames from one writer to one reader through two atomic slot indices, where equal indices
 * mean an empty ring. The capture side asks whether a frame is due, claims a slot, paints it and
 * publishes it; a claim alone does not hand anything over.
 */
#include "ReelFrameRing.h"

bool ReelFrameRing::prepareImages (int width, int height)
{
    if (! images.empty() && images.front().isValid()
        && images.front().getWidth() == width && images.front().getHeight() == height)
        return true;

    images.clear();

    for (int slot = 0; slot < slotCount; ++slot)
        images.emplace_back (juce::Image::ARGB, width, height, true, juce::NativeImageType());

    return false;
}

void ReelFrameRing::reset() noexcept
{
    readIndex = 0;
    writeIndex = 0;
    lastFrameTime = -1.0;
}

bool ReelFrameRing::isFrameDue (double seconds) const noexcept
{
    return lastFrameTime < 0.0 || seconds >= lastFrameTime + frameInterval;
}

int ReelFrameRing::claimWriteSlot() noexcept
{
    const auto write = writeIndex.load();
    // Free slots, the reserved one included: read 2 and write 5 give -3 + 8 = 5, while read 6 and
    // write 5 give 1, which is refused.
    auto free = readIndex.load() - write;

    if (free <= 0)
        free += slotCount;

    if (free >= 2 && write < slotCount)
        return write;

    if (write >= slotCount)
        writeIndex = write - slotCount;

    return -1;
}

void ReelFrameRing::publish (int slot, double seconds) noexcept
{
    times[(size_t) slot] = seconds;
    lastFrameTime = seconds;
    // Published after the image and its time, so the reader never takes a slot before its data.
    writeIndex = slot + 1 < slotCount ? slot + 1 : 0;
}

int ReelFrameRing::getNumWaiting() const noexcept
{
    // The remainder keeps its sign: read 6 and write 1 give -5, so 3 wait.
    const auto waiting = (writeIndex.load() - readIndex.load()) % slotCount;
    return waiting < 0 ? waiting + slotCount : waiting;
}
