/*
 * Recognises a picture by its leading signature bytes and picks width and height out of its
 * header. read wraps the caller's buffer, without copying it, in a Bytes view and passes that to
 * the reader for the matching format. The number readers in Bytes check no bounds themselves, so a
 * format reader must ask has() about the range first.
 */
#include "EncodedImageSize.h"

#include <cstdint>
#include <cstring>

namespace EncodedImageSize
{
namespace
{
    struct Bytes
    {
        const uint8_t* data;
        size_t size;

        // Subtracts rather than adding offset and count, so a huge value cannot wrap round: with
        // size 10, offset 8 and count 3 the second test is 3 <= 2, which fails.
        bool has (size_t offset, size_t count) const noexcept   { return offset <= size && count <= size - offset; }
        int bigEndian16 (size_t at) const noexcept               { return (data[at] << 8) | data[at + 1]; }
        int littleEndian16 (size_t at) const noexcept            { return data[at] | (data[at + 1] << 8); }

        int64_t bigEndian32 (size_t at) const noexcept
        {
            // The top byte is widened before the shift, as 0xff << 24 does not fit in an int.
            return ((int64_t) data[at] << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
        }

        bool startsWith (const char* text, size_t length) const noexcept
        {
            return has (0, length) && std::memcmp (data, text, length) == 0;
        }
    };

    // Dimensions beyond int are reported as the largest int, which every caller refuses.
    int clampedToInt (int64_t value) noexcept   { return value > 0x7fffffff ? 0x7fffffff : (int) value; }

    std::optional<Size> readPng (const Bytes& b)
    {
        // The first chunk must be the 13-byte header holding width and height.
        if (! b.has (8, 16) || std::memcmp (b.data + 12, "IHDR", 4) != 0)
            return std::nullopt;

        // The range checked above is bytes 8 to 23: chunk length, chunk type, width at 16, height
        // at 20.
        return Size { clampedToInt (b.bigEndian32 (16)), clampedToInt (b.bigEndian32 (20)) };
    }

    std::optional<Size> readGif (const Bytes& b)
    {
        if (! b.has (6, 4))
            return std::nullopt;

        return Size { b.littleEndian16 (6), b.littleEndian16 (8) };
    }

    bool isStartOfFrame (int marker) noexcept
    {
        // The three excluded values lie within the range but do not start a frame.
        return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    }

    bool standsAlone (int marker) noexcept
    {
        // These markers have no length field, so readJpeg must not take the bytes after them for
        // one.
        return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
    }

    std::optional<Size> readJpeg (const Bytes& b)
    {
        // Segments follow the start marker; the first start-of-frame segment gives the size.
        size_t at = 2;

        while (b.has (at, 2))
        {
            if (b.data[at] != 0xff)
                return std::nullopt;

            const int marker = b.data[at + 1];
            at += 2;

            if (marker == 0xff)   // fill byte before the marker
            {
                // Steps back onto the second 0xff, which may be the prefix of the real marker: ff
                // ff c0 is read as ff, then ff c0.
                at -= 1;
                continue;
            }

            if (standsAlone (marker))
                continue;

            if (marker == 0xd9 || ! b.has (at, 2))
                return std::nullopt;

            const auto length = (size_t) b.bigEndian16 (at);

            if (length < 2)
                return std::nullopt;

            if (isStartOfFrame (marker))
            {
                if (length < 7 || ! b.has (at, 7))
                    return std::nullopt;

                // The frame header stores the height (at 3) before the width (at 5).
                return Size { b.bigEndian16 (at + 5), b.bigEndian16 (at + 3) };
            }

            // The length counts its own two bytes and at stands on them, so a length of 16 at
            // offset 4 leads to the next marker at 20.
            at += length;
        }

        return std::nullopt;
    }
}

std::optional<Size> read (const void* data, size_t numBytes)
{
    if (data == nullptr)
        return std::nullopt;

    const Bytes b { static_cast<const uint8_t*> (data), numBytes };

    if (b.startsWith ("\x89PNG\r\n\x1a\n", 8))
        return readPng (b);

    if (b.startsWith ("GIF87a", 6) || b.startsWith ("GIF89a", 6))
        return readGif (b);

    if (b.startsWith ("\xff\xd8", 2))
        return readJpeg (b);

    return std::nullopt;
}
}
