#include "OggLinkCheck.h"

#include <cstring>

namespace
{
constexpr int pageHeaderSize = 27;
constexpr juce::uint8 beginningOfStream = 0x02, endOfStream = 0x04;

// What a link's first packet says about its audio; codec empty for streams that are not audio
// (a skeleton or a video stream), which the readers skip.
struct LinkFormat
{
    juce::String codec;
    int channels = 0;
    juce::uint32 rate = 0;

    juce::String describe() const
    {
        return codec + ", " + juce::String (channels) + (channels == 1 ? " channel at " : " channels at ") + juce::String (rate) + " Hz";
    }
};

LinkFormat readLinkFormat (const juce::uint8* packet, int size)
{
    LinkFormat format;

    if (size >= 16 && std::memcmp (packet, "\x01vorbis", 7) == 0)
    {
        format.codec = "Vorbis";
        format.channels = packet[11];
        format.rate = juce::ByteOrder::littleEndianInt (packet + 12);
    }
    else if (size >= 19 && std::memcmp (packet, "OpusHead", 8) == 0)
    {
        format.codec = "Opus";
        format.channels = packet[9];
        format.rate = 48000;   // every Opus link decodes at 48 kHz, whatever its input rate was
    }

    return format;
}

// Moves the stream to the next "OggS" at or after its position; false at the end of the file.
bool findCapturePattern (juce::InputStream& in)
{
    int matched = 0;
    static constexpr char pattern[] = "OggS";

    while (! in.isExhausted())
    {
        const auto byte = in.readByte();
        matched = byte == pattern[matched] ? matched + 1 : (byte == pattern[0] ? 1 : 0);

        if (matched == 4)
            return in.setPosition (in.getPosition() - 4);
    }

    return false;
}
}

OggLinkCheck::Result OggLinkCheck::check (juce::InputStream& file)
{
    Result result;
    char start[4];

    if (! file.setPosition (0) || file.read (start, 4) != 4 || std::memcmp (start, "OggS", 4) != 0)
        return result;

    result.isOgg = true;
    const auto fileSize = file.getTotalLength();
    juce::BufferedInputStream in (&file, 65536, false);
    in.setPosition (0);
    LinkFormat first;
    juce::uint8 lastFlags = 0;

    // Garbage between pages is skipped by the readers too, so the walk looks for the next page.
    while (findCapturePattern (in))
    {
        const auto pageStart = in.getPosition();
        juce::uint8 header[pageHeaderSize];
        juce::uint8 segments[255];

        if (in.read (header, pageHeaderSize) != pageHeaderSize)
        {
            result.endsEarly = true;
            break;
        }

        if (header[4] != 0)
        {
            in.setPosition (pageStart + 1);   // not a page after all
            continue;
        }

        const int segmentCount = header[26];

        if (in.read (segments, segmentCount) != segmentCount)
        {
            result.endsEarly = true;
            break;
        }

        int bodySize = 0;

        for (int i = 0; i < segmentCount; ++i)
            bodySize += segments[i];

        const auto bodyStart = pageStart + pageHeaderSize + segmentCount;

        if (bodyStart + bodySize > fileSize)
        {
            result.endsEarly = true;
            break;
        }

        if ((header[5] & beginningOfStream) != 0)
        {
            juce::uint8 packet[32] {};
            const auto packetSize = juce::jmin (bodySize, (int) sizeof (packet));
            in.read (packet, packetSize);
            const auto format = readLinkFormat (packet, packetSize);

            if (format.codec.isNotEmpty())
            {
                if (first.codec.isEmpty())
                    first = format;
                else if (format.codec != first.codec || format.channels != first.channels || format.rate != first.rate)
                {
                    result.refusal = "its chained parts change from " + first.describe() + " to " + format.describe()
                                     + "; every part must keep one format, channel count and sample rate";
                    return result;
                }
            }
        }

        lastFlags = header[5];
        in.setPosition (bodyStart + bodySize);
    }

    if ((lastFlags & endOfStream) == 0)
        result.endsEarly = true;

    return result;
}
