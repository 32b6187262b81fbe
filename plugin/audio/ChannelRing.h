#pragma once

#include <algorithm>
#include <vector>

// A multichannel ring of floats whose channels lie one stride apart in one power-of-two storage.
// Element i of channel c (i may be negative) lives at storage[(offset + c x stride + i) & mask];
// advancing moves the offset and copies nothing. The offset is kept inside the mask, which is the
// same position modulo the storage length.
//
// resize allocates; everything else is realtime-safe. Used by one thread at a time.
class ChannelRing
{
public:
    // Zero-filled storage of the smallest power of two >= channels x stride (at least 1); offset 0.
    void resize (int channels, int stride);

    // Zero-fills the storage; the offset stays.
    void clearStorage() noexcept;

    void advance (int samples) noexcept { offset = (offset + samples) & mask; }

    float& at (int channel, int index) noexcept { return storage[(size_t) positionOf (channel, index)]; }
    float at (int channel, int index) const noexcept { return storage[(size_t) positionOf (channel, index)]; }

    // Block operations on elements [start, start + count) of one channel, wrapping as needed.
    void read (int channel, int start, int count, float* destination) const noexcept;
    void write (int channel, int start, const float* source, int count) noexcept;
    void add (int channel, int start, const float* source, int count) noexcept;
    void clear (int channel, int start, int count) noexcept;
    // Reads the elements and leaves zeros behind.
    void take (int channel, int start, int count, float* destination) noexcept;

    int getChannels() const noexcept { return channels; }
    int getStride() const noexcept { return stride; }
    int getMask() const noexcept { return mask; }
    int getOffset() const noexcept { return offset; }
    void setOffset (int newOffset) noexcept { offset = newOffset & mask; }
    int getStorageLength() const noexcept { return (int) storage.size(); }
    size_t getStorageCapacity() const noexcept { return storage.capacity(); }
    // Exchanges the storage with `other`, which must hold getStorageLength() floats; the ring then
    // plays on from what `other` held.
    void swapStorage (std::vector<float>& other) noexcept { storage.swap (other); }
    float* getStorage() noexcept { return storage.data(); }
    const float* getStorage() const noexcept { return storage.data(); }

private:
    // Unsigned so that far-ahead indices of long offline calls wrap instead of overflowing.
    int positionOf (int channel, int index) const noexcept
    {
        return (int) (((unsigned) offset + (unsigned) channel * (unsigned) stride + (unsigned) index) & (unsigned) mask);
    }

    // Calls f (pointer, length, done) for the one or two contiguous pieces of a range.
    template <typename Function>
    void forEachPiece (int channel, int start, int count, Function&& f) const noexcept
    {
        int position = positionOf (channel, start);
        int done = 0;
        while (done < count)
        {
            const int piece = std::min (count - done, (int) storage.size() - position);
            f (position, piece, done);
            done += piece;
            position = 0;
        }
    }

    int channels = 0;
    int stride = 0;
    int offset = 0;
    int mask = 0;
    std::vector<float> storage;
};
