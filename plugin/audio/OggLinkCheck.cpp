#include "OggLinkCheck.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstring>
#include <optional>
#include <set>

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

// A later Vorbis link's three header packets, read as the decoder reads them when it opens the
// file. The system's Ogg Vorbis file library loses what it had read of the links before one whose
// headers it cannot read, and refuses the file then anyway: such a file is refused here first.
class LaterVorbisHeaders
{
public:
    explicit LaterVorbisHeaders (int serial)
    {
        ogg_stream_init (&stream, serial);
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }

    ~LaterVorbisHeaders()
    {
        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
        ogg_stream_clear (&stream);
    }

    // Takes a page of any stream; those of this link's own go towards its headers.
    void take (ogg_page& page)
    {
        if (failed || isComplete() || ogg_page_serialno (&page) != stream.serialno || ogg_stream_pagein (&stream, &page) != 0)
            return;

        ogg_packet packet;

        while (! failed && ! isComplete() && ogg_stream_packetout (&stream, &packet) == 1)
        {
            if (vorbis_synthesis_headerin (&info, &comment, &packet) < 0)
                failed = true;
            else
                ++headers;
        }
    }

    bool isComplete() const noexcept { return headers == 3; }
    bool hasFailed() const noexcept { return failed; }

private:
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    int headers = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (LaterVorbisHeaders)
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
    int firstSerial = 0;
    std::optional<LaterVorbisHeaders> laterHeaders;   // of the latest later link, until they are read
    std::set<int> begun;                               // the serial numbers of every stream begun so far
    bool lastPageEnds = false;
    juce::int64 bytesSearched = 0;

    const auto refuseDamagedLink = [&result]
    {
        result.refusal = "the file is damaged: the Vorbis headers of its chained part " + juce::String (result.links) + " cannot be read";
    };

    for (;;)
    {
        const auto found = ogg_sync_pageseek (&sync, &page);

        if (found < 0)
            continue;   // garbage skipped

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

        if (ogg_page_bos (&page) != 0)
            begun.insert (ogg_page_serialno (&page));
        else if (laterHeaders.has_value() && begun.count (ogg_page_serialno (&page)) == 0)
        {
            // After a later Vorbis link, a page of a stream that never began is one more link to the
            // decoder, one whose headers it cannot find.
            result.refusal = "the file is damaged: pages of a stream that never began follow its chained part " + juce::String (result.links);
            break;
        }

        if (! result.isOgg && format.codec.isEmpty())
            continue;   // not an audio stream's first page: no reader starts here

        result.isOgg = true;
        lastPageEnds = ogg_page_eos (&page) != 0;

        if (laterHeaders.has_value())
        {
            laterHeaders->take (page);

            if (laterHeaders->hasFailed())
            {
                refuseDamagedLink();
                break;
            }
        }

        if (format.codec.isEmpty())
            continue;

        // A new link begins: the one before it must have had all its headers.
        if (laterHeaders.has_value() && ! laterHeaders->isComplete() && format.codec == "Vorbis")
        {
            refuseDamagedLink();
            break;
        }

        ++result.links;

        if (first.codec.isEmpty())
        {
            first = format;
            firstSerial = ogg_page_serialno (&page);
            result.codec = format.codec;
            result.channels = format.channels;
        }
        else if (format.codec != first.codec || format.channels != first.channels || format.rate != first.rate)
        {
            result.refusal = "its chained parts change from " + first.describe() + " to " + format.describe()
                             + "; every part must keep one format, channel count and sample rate";
            break;
        }
        else if (format.codec == "Vorbis" && ogg_page_serialno (&page) != firstSerial)
        {
            // A link of its own serial number is a link to the decoder (one that keeps the first
            // link's number is read on as part of it).
            laterHeaders.reset();
            laterHeaders.emplace (ogg_page_serialno (&page));
            laterHeaders->take (page);
        }
    }

    if (result.refusal.isEmpty() && laterHeaders.has_value() && ! laterHeaders->isComplete())
        refuseDamagedLink();

    // A page begun but not finished at the end, or a last page without the end-of-stream mark,
    // means the file was cut.
    result.endsEarly = result.isOgg && (! lastPageEnds || sync.fill > sync.returned);
    ogg_sync_clear (&sync);
    return result;
}
