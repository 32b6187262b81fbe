/*
 * Computes a SHA-1 digest from data arriving in pieces. Bytes gather in a 64-byte buffer, each
 * full buffer is folded into the five state words, and finishing pads the last block and prints
 * those words. The padding runs through update as well, so an object yields one digest only.
 */
#include "Sha1.h"

#include <algorithm>
#include <cstring>

namespace StemSeparation
{
namespace
{
    // bits must be 1 to 31, as a shift by 32 is undefined; the callers pass 1, 5 and 30.
    uint32_t rotateLeft (uint32_t value, int bits) noexcept   { return (value << bits) | (value >> (32 - bits)); }
}

Sha1::Sha1() : state { 0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u } {}

void Sha1::update (const void* data, size_t size) noexcept
{
    auto* bytes = static_cast<const uint8_t*> (data);
    totalBytes += size;

    while (size > 0)
    {
        // Takes no more than the buffer has room for: 100 bytes into an empty one process a block
        // of 64 and leave 36 waiting.
        const auto taken = std::min (size, pending.size() - pendingSize);
        std::memcpy (pending.data() + pendingSize, bytes, taken);
        pendingSize += taken;
        bytes += taken;
        size -= taken;

        if (pendingSize == pending.size())
        {
            processBlock (pending.data());
            pendingSize = 0;
        }
    }
}

std::string Sha1::finishAsHex()
{
    // Read before the padding, which update would otherwise count as message bytes.
    const auto bitCount = totalBytes * 8;
    const uint8_t marker = 0x80;
    update (&marker, 1);

    const uint8_t zero = 0;
    // Stops at 56 so the 8 length bytes fill the block exactly. With 60 bytes pending, the marker
    // makes 61 and the zeros run on into a second block.
    while (pendingSize != 56)
        update (&zero, 1);

    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = (uint8_t) (bitCount >> (56 - 8 * i));

    update (length, sizeof (length));

    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;

    for (const auto word : state)
        for (int shift = 28; shift >= 0; shift -= 4)
            hex += digits[(word >> shift) & 0xf];

    return hex;
}

void Sha1::processBlock (const uint8_t* block) noexcept
{
    uint32_t w[80];

    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t) block[4 * i] << 24 | (uint32_t) block[4 * i + 1] << 16
             | (uint32_t) block[4 * i + 2] << 8 | (uint32_t) block[4 * i + 3];

    for (int i = 16; i < 80; ++i)
        w[i] = rotateLeft (w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    auto a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

    for (int i = 0; i < 80; ++i)
    {
        uint32_t f, k;

        if (i < 20)      { f = (b & c) | (~b & d);           k = 0x5a827999u; }
        else if (i < 40) { f = b ^ c ^ d;                    k = 0x6ed9eba1u; }
        else if (i < 60) { f = (b & c) | (b & d) | (c & d);  k = 0x8f1bbcdcu; }
        else             { f = b ^ c ^ d;                    k = 0xca62c1d6u; }

        // Needs all five old values, so it comes before they shift along.
        const auto next = rotateLeft (a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotateLeft (b, 30);
        b = a;
        a = next;
    }

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
}
