#include "OggLinkCheck.h"

#include <ogg/ogg.h>

#include <cstring>

namespace
{
// How far into a file the Ogg readers look for the first page (both search 64 KB), with a margin.
constexpr juce::int64 firstPageSearchLimit = 2 * 65536;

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
    else if (size >= 51 && std::memcmp (packet, "\x7f" "FLAC", 5) == 0 && std::memcmp (packet + 9, "fLaC", 4) == 0)
    {
        // The mapping's header, "fLaC", then STREAMINFO: its rate and channels from byte 27 on.
        const auto* info = packet + 27;
        format.codec = "FLAC";
        format.channels = ((info[2] >> 1) & 7) + 1;
        format.rate = ((juce::uint32) info[0] << 12) | ((juce::uint32) info[1] << 4) | ((juce::uint32) info[2] >> 4);
    }

    return format;
}
}

OggLinkCheck::Result OggLinkCheck::check (juce::InputStream& file)
{
    Result result;

    if (! file.setPosition (0))
        return result;

    // The pages are found as the decoders find them (libogg's own search, checksums included), so
    // that no link they would decode escapes the check.
    ogg_sync_state sync;
    ogg_sync_init (&sync);
    ogg_page page;
    LinkFormat first;
    bool lastPageEnds = false;
    bool skippedSincePage = false;
    juce::int64 bytesSearched = 0;

    for (;;)
    {
        const auto found = ogg_sync_pageseek (&sync, &page);

        if (found < 0)
        {
            skippedSincePage = result.isOgg;   // garbage skipped: damage, once the stream has begun
            continue;
        }

        if (found == 0)
        {
            // The readers look for a first page only so far into a file.
            if (! result.isOgg && bytesSearched >= firstPageSearchLimit)
                break;

            constexpr int blockSize = 65536;
            auto* buffer = ogg_sync_buffer (&sync, blockSize);
            const auto got = buffer != nullptr ? file.read (buffer, blockSize) : 0;

            if (got <= 0)
                break;

            ogg_sync_wrote (&sync, got);
            bytesSearched += got;
            continue;
        }

        const auto format = ogg_page_bos (&page) != 0 ? readLinkFormat (page.body, (int) page.body_len) : LinkFormat();

        if (! result.isOgg && format.codec.isEmpty())
            continue;   // not an audio stream's first page: no reader starts here

        result.damaged = result.damaged || skippedSincePage;
        skippedSincePage = false;
        result.isOgg = true;
        lastPageEnds = ogg_page_eos (&page) != 0;

        if (format.codec.isEmpty())
            continue;

        ++result.links;

        if (first.codec.isEmpty())
        {
            first = format;
            result.codec = format.codec;
            result.channels = format.channels;
        }
        else if (format.codec != first.codec || format.channels != first.channels || format.rate != first.rate)
        {
            result.refusal = "its chained parts change from " + first.describe() + " to " + format.describe()
                             + "; every part must keep one format, channel count and sample rate";
            break;
        }
    }

    // A page begun but not finished at the end, or a last page without the end-of-stream mark,
    // means the file was cut.
    result.endsEarly = result.isOgg && (! lastPageEnds || sync.fill > sync.returned);
    ogg_sync_clear (&sync);
    return result;
}
