#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <vector>

// The reel's pictures on their way from the recorder card to the recording thread: eight images
// of the output size, each stamped with the recorded-audio time at which it was painted.
//
// Threads: one writer, the message thread's frame capture, owns writeIndex and the slot it paints;
// one reader, the recording thread, owns readIndex and encodes a slot before it moves readIndex
// past it. One slot always stays empty, so at most seven frames wait. The images themselves are
// made and reset on the message thread only while no recording thread runs.
class ReelFrameRing
{
public:
    static constexpr int slotCount = 8;
    static constexpr double frameInterval = 1.0 / 60.0;   // the least time between two frames

    // Message thread, between sessions: keeps the images when they already have this size, else
    // makes slotCount new cleared ones. True when the images were kept.
    bool prepareImages (int width, int height);

    // Message thread, between sessions: both indices to 0 and no frame taken yet.
    void reset() noexcept;

    // Capture side (message thread).
    bool isFrameDue (double seconds) const noexcept;
    // The slot the next frame goes into, or -1 when the reader is behind (every free slot but the
    // last one is full); -1 also brings a stray write index back into range.
    int claimWriteSlot() noexcept;
    // After the slot's image was painted: stamps it and hands it to the reader.
    void publish (int slot, double seconds) noexcept;

    // Reader side (recording thread).
    int getNumWaiting() const noexcept;
    int slotAfterRead (int offset) const noexcept   { return (readIndex.load() + offset) % slotCount; }
    void release (int count) noexcept               { readIndex = (readIndex.load() + count) % slotCount; }

    juce::Image& getImage (int slot)                { return images[(size_t) slot]; }
    double getTime (int slot) const noexcept        { return times[(size_t) slot]; }
    double getLastFrameTime() const noexcept        { return lastFrameTime; }
    bool hasImages() const noexcept                 { return ! images.empty(); }

    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };

private:
    std::vector<juce::Image> images;
    std::array<double, slotCount> times {};
    double lastFrameTime = -1.0;   // negative: no frame yet this session
};
