/*
 * Sizes the ring's storage and moves blocks in and out of it. The block operations pass
 * forEachPiece a lambda taking a storage position, a piece length and the elements already done,
 * so wrapping is settled there and each call handles one contiguous stretch. None of them moves
 * the offset.
 */
#include "audio/ChannelRing.h"

#include <algorithm>
#include <cstring>

void ChannelRing::resize (int newChannels, int newStride)
{
    channels = std::max (0, newChannels);
    stride = std::max (0, newStride);

    // Two channels of stride 3 need 6 floats, so length becomes 8 and mask 7. With no channels,
    // length stays 1 and mask 0.
    int length = 1;
    while (length < channels * stride)
        length *= 2;

    storage.assign ((size_t) length, 0.0f);
    mask = length - 1;
    offset = 0;
}

void ChannelRing::clearStorage() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
}

void ChannelRing::read (int channel, int start, int count, float* destination) const noexcept
{
    forEachPiece (channel, start, count, [&] (int position, int piece, int done)
    {
        std::memcpy (destination + done, storage.data() + position, sizeof (float) * (size_t) piece);
    });
}

void ChannelRing::write (int channel, int start, const float* source, int count) noexcept
{
    // With 8 floats, 5 elements from position 6 go as 2 at position 6, then 3 at position 0.
    forEachPiece (channel, start, count, [&] (int position, int piece, int done)
    {
        std::memcpy (storage.data() + position, source + done, sizeof (float) * (size_t) piece);
    });
}

void ChannelRing::add (int channel, int start, const float* source, int count) noexcept
{
    forEachPiece (channel, start, count, [&] (int position, int piece, int done)
    {
        float* target = storage.data() + position;
        const float* from = source + done;
        for (int i = 0; i < piece; ++i)
            target[i] += from[i];
    });
}

void ChannelRing::clear (int channel, int start, int count) noexcept
{
    forEachPiece (channel, start, count, [&] (int position, int piece, int)
    {
        std::fill_n (storage.data() + position, piece, 0.0f);
    });
}

void ChannelRing::take (int channel, int start, int count, float* destination) noexcept
{
    forEachPiece (channel, start, count, [&] (int position, int piece, int done)
    {
        float* from = storage.data() + position;
        std::memcpy (destination + done, from, sizeof (float) * (size_t) piece);
        std::fill_n (from, piece, 0.0f);
    });
}
