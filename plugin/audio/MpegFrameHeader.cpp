/*
 * Reads MPEG audio headers and finds where real audio starts among arbitrary bytes. A header is
 * four bytes that chance data can imitate, so the search trusts a position when further headers
 * follow at the distances the frame sizes predict. Sizes come from the bitrate table, or for free
 * format from the measured gap to the next matching header. Nothing is kept between calls, so they
 * may come in any order.
 */
#include "MpegFrameHeader.h"

namespace
{
constexpr int bitratesKbps[2][3][15] = {
    // MPEG-1: layers I, II, III
    { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
      { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
      { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
    // MPEG-2 and 2.5: layers I, II, III
    { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } },
};

constexpr int baseRates[3] = { 44100, 48000, 32000 };

// The largest free-format frame a decoder accepts.
constexpr int largestFrameBytes = 3456;

int frameBytesFor (int version, int layer, int bitrate, int rate, bool padded)
{
    if (bitrate == 0)
        return 0;

    if (layer == 1)
        return (12 * bitrate / rate + (padded ? 1 : 0)) * 4;

    // A frame's samples divided by 8 bits: 1152 / 8 = 144, and 576 / 8 = 72 for layer III outside
    // MPEG-1.
    const auto perFrame = layer == 3 && version != 1 ? 72 : 144;
    return perFrame * bitrate / rate + (padded ? 1 : 0);
}
}

std::optional<MpegFrameHeader> MpegFrameHeader::parse (const juce::uint8* b)
{
    // A header opens with eleven set bits: the whole first byte and the top three bits of the
    // second.
    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return std::nullopt;

    const auto versionBits = (b[1] >> 3) & 3;
    const auto layerBits = (b[1] >> 1) & 3;
    const auto bitrateIndex = (b[2] >> 4) & 15;
    const auto rateIndex = (b[2] >> 2) & 3;

    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (b[3] & 3) == 2)
        return std::nullopt;   // reserved values (the last: a reserved emphasis)

    MpegFrameHeader h;
    h.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
    h.layer = 4 - layerBits;
    // The lower versions halve or quarter the base rate: 44100 becomes 22050 for MPEG-2 and 11025
    // for 2.5.
    h.sampleRate = baseRates[rateIndex] / (h.version == 1 ? 1 : (h.version == 2 ? 2 : 4));
    h.bitrate = bitratesKbps[h.version == 1 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000;
    h.padded = (b[2] & 2) != 0;
    h.channels = ((b[3] >> 6) & 3) == 3 ? 1 : 2;
    h.frameBytes = frameBytesFor (h.version, h.layer, h.bitrate, h.sampleRate, h.padded);
    h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && h.version != 1 ? 576 : 1152);
    return h;
}

bool MpegFrameHeader::matches (const MpegFrameHeader& other) const noexcept
{
    // Bitrates may differ between frames, as in variable bitrate streams, but free format and a
    // stated bitrate do not mix.
    return version == other.version && layer == other.layer && sampleRate == other.sampleRate && channels == other.channels
           && (bitrate == 0) == (other.bitrate == 0);
}

int MpegFrameHeader::smallestFrameBytes() const noexcept
{
    // Index 1, because index 0 marks free format and would give a size of 0.
    const auto lowest = bitratesKbps[version == 1 ? 0 : 1][layer - 1][1] * 1000;
    return frameBytesFor (version, layer, lowest, sampleRate, false);
}

juce::int64 MpegFrameHeader::findRun (const juce::uint8* data, size_t size, size_t from, bool dataEndsTheFile)
{
    constexpr int framesWanted = 3, freeFormatFramesWanted = 8;
    // Guarantees that a caller who supplies longestRunBytes from a run's start has room for the
    // longest run asked for.
    static_assert (freeFormatFramesWanted * largestFrameBytes <= longestRunBytes);

    for (size_t start = from; start + 4 <= size; ++start)
    {
        const auto first = parse (data + start);

        if (! first.has_value())
            continue;

        // A free-format frame's size is the distance to the next header of the same stream.
        auto freeSize = 0;

        if (first->bitrate == 0)
        {
            const auto smallest = (size_t) juce::jmax (4, first->smallestFrameBytes());

            for (size_t next = start + smallest; next + 4 <= size && next - start <= (size_t) largestFrameBytes; ++next)
            {
                if (const auto h = parse (data + next); h.has_value() && h->matches (*first))
                {
                    // Kept without padding, since each frame adds its own padding byte back when
                    // the run is walked.
                    freeSize = (int) (next - start) - (first->padded ? 1 : 0);
                    break;
                }
            }

            if (freeSize == 0)
                continue;
        }

        const auto wanted = first->bitrate == 0 ? freeFormatFramesWanted : framesWanted;
        auto position = start;
        auto frames = 0;
        auto current = first;

        while (current.has_value() && current->matches (*first))
        {
            const auto bytes = current->bitrate == 0 ? freeSize + (current->padded ? 1 : 0) : current->frameBytes;

            // A frame cut off by the end of the data is not counted, and position stays at the end
            // of the last whole one.
            if (bytes < 4 || position + (size_t) bytes > size)
                break;

            position += (size_t) bytes;
            ++frames;

            if (frames >= wanted)
                return (juce::int64) start;

            current = position + 4 <= size ? parse (data + position) : std::nullopt;
        }

        // Two frames of 417 bytes that fill the last 834 bytes of a file pass here; one stray byte
        // after them and they do not.
        if (frames >= 2 && position == size && dataEndsTheFile)
            return (juce::int64) start;
    }

    return -1;
}
