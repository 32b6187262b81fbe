/*
 * Decodes on demand through a chain of buffers: decode() empties pending, decodeNextPacket()
 * refills it, nextPacket() takes packets from link, and link is fed with pages that sync assembles
 * from the stream's bytes. open() has to start the first link before any of this, because the
 * decoder and the channel count come from its header. Each later Opus header goes through
 * startLink(), which replaces the decoder and restarts the per-link counters, so every link is
 * trimmed by its own pre-skip and end granule.
 */
#include "MultichannelOpusDecoder.h"

#include "ImportLimits.h"

#include <opus_multistream.h>

#include <cstring>

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
// The largest Opus packet: 120 ms at 48 kHz.
constexpr int largestPacketFrames = 5760;

// How far into a file its first link's header may be, as the page walk looks for it.
constexpr juce::int64 headerSearchBytes = 2 * 65536;

struct Head
{
    int channels = 0, streams = 0, coupled = 0, preSkip = 0;
    // One entry per channel; the count is read from a single byte, so 255 entries hold any
    // header's table.
    unsigned char mapping[255] {};
};

// An OpusHead packet with an explicit stream layout (mapping families 1, 2 and 255).
bool parseHead (const unsigned char* data, long size, Head& head)
{
    // The fixed part is 19 bytes plus the stream and coupled counts, 21 in all. A version byte
    // with any of its upper four bits set is an incompatible layout.
    if (size < 21 || std::memcmp (data, "OpusHead", 8) != 0 || (data[8] & 0xf0) != 0)
        return false;

    const auto family = data[18];
    head.channels = data[9];
    // Little-endian: bytes 0x38 and 0x01 give 56 + 256 = 312 samples.
    head.preSkip = data[10] | (data[11] << 8);
    head.streams = data[19];
    head.coupled = data[20];

    // The mapping table adds one byte per channel, so 6 channels need 27 bytes. This must pass
    // before the copy below reads them.
    if ((family != 1 && family != 2 && family != 255) || head.channels < 1 || size < 21 + head.channels)
        return false;

    std::memcpy (head.mapping, data + 21, (size_t) head.channels);
    return true;
}
}

std::unique_ptr<AudioFileDecoder> MultichannelOpusDecoder::open (std::unique_ptr<SafeFileInputStream> stream, bool pagesEndEarly,
                                                                 juce::String& refusal)
{
    std::unique_ptr<MultichannelOpusDecoder> decoder (new MultichannelOpusDecoder (std::move (stream)));
    auto& d = *decoder;

    if (! d.stream->setPosition (0))
        return nullptr;

    // The first link's header page: what the decoder is made from.
    for (ogg_page page; ! d.linkStarted;)
    {
        const auto found = ogg_sync_pageout (&d.sync, &page);

        // The limit is tested when sync has run out of pages, so two full blocks of 65536 bytes
        // are searched before giving up. A negative result means bytes were skipped, and the loop
        // simply asks again.
        if (found == 0 && (d.stream->getPosition() >= headerSearchBytes || ! d.readMore()))
            break;

        // A first page of some other stream returns true without setting linkStarted, so the
        // search goes on to the next page.
        if (found == 1 && ogg_page_bos (&page) != 0 && ! d.startLink (page))
            break;
    }

    if (d.decoder == nullptr || ImportLimits::checkChannels (d.format.channels).isNotEmpty())
    {
        refusal = d.stream->hasFailed() ? juce::String() : "its Opus stream cannot be decoded";
        return nullptr;
    }

    d.format.sampleRate = 48000.0;
    d.format.bitsPerSample = 32;
    d.report.endsEarly = pagesEndEarly;
    // Sized once for the whole file: startLink() refuses a link with another channel count, so the
    // largest packet fits in later links too.
    d.pending.resize ((size_t) largestPacketFrames * (size_t) d.format.channels);
    return decoder;
}

MultichannelOpusDecoder::MultichannelOpusDecoder (std::unique_ptr<SafeFileInputStream> s) : stream (std::move (s))
{
    ogg_sync_init (&sync);
    // The serial number 0 is provisional; startLink() sets the link's own.
    ogg_stream_init (&link, 0);
}

MultichannelOpusDecoder::~MultichannelOpusDecoder()
{
    if (decoder != nullptr)
        opus_multistream_decoder_destroy (decoder);

    ogg_stream_clear (&link);
    ogg_sync_clear (&sync);
}

bool MultichannelOpusDecoder::readMore()
{
    constexpr int blockSize = 65536;
    // The memory belongs to libogg, and the bytes count as data once ogg_sync_wrote() is told how
    // many arrived.
    auto* buffer = ogg_sync_buffer (&sync, blockSize);
    const auto got = buffer != nullptr ? stream->read (buffer, blockSize) : 0;

    if (got <= 0)
        return false;

    ogg_sync_wrote (&sync, got);
    return true;
}

// A link's first page: a header this decoder reads starts the link (false when it is an Opus
// header it cannot decode); any other stream's first page is passed over.
bool MultichannelOpusDecoder::startLink (const ogg_page& firstPage)
{
    Head head;

    if (firstPage.body_len < 8 || std::memcmp (firstPage.body, "OpusHead", 8) != 0)
        return true;

    // format.channels is 0 until the first link has started, so that link may have any count and
    // later ones must equal it.
    if (! parseHead (firstPage.body, firstPage.body_len, head) || (format.channels != 0 && head.channels != format.channels))
        return false;

    int error = 0;
    auto* next = opus_multistream_decoder_create (48000, head.channels, head.streams, head.coupled, head.mapping, &error);

    // The new decoder is made before the old one is destroyed, so a failure here leaves the
    // current link's state untouched.
    if (next == nullptr || error != OPUS_OK)
        return false;

    if (decoder != nullptr)
        opus_multistream_decoder_destroy (decoder);

    decoder = next;
    format.channels = head.channels;
    preSkip = head.preSkip;
    headerPacketsLeft = 2;
    linkSamples = 0;
    linkEnd = -1;
    // Drops what the previous link left queued and adopts the new serial number, without which
    // ogg_stream_pagein() would reject the page.
    ogg_stream_reset_serialno (&link, ogg_page_serialno (&firstPage));
    ogg_stream_pagein (&link, const_cast<ogg_page*> (&firstPage));
    linkStarted = true;
    return true;
}

bool MultichannelOpusDecoder::nextPacket (ogg_packet& packet)
{
    for (;;)
    {
        // Queued packets are drained before another page is read, so the previous link's complete
        // packets are out before a new header resets the stream.
        if (const auto out = ogg_stream_packetout (&link, &packet); out == 1)
        {
            inGap = false;

            if (headerPacketsLeft > 0)
            {
                --headerPacketsLeft;
                continue;
            }

            return true;
        }
        else if (out < 0)
        {
            // One damaged stretch per gap, however many pages it took.
            if (! inGap)
                ++report.damagedStretches;

            inGap = true;
            continue;
        }

        ogg_page page;
        const auto found = ogg_sync_pageout (&sync, &page);

        if (found == 0)
        {
            // The end of the file and a failed read both end here; decodeNextPacket() tells them
            // apart through hasFailed().
            if (! readMore())
                return false;

            continue;
        }

        if (found < 0)
            continue;   // bytes that are no page: the gap shows in the page numbers

        if (ogg_page_bos (&page) != 0)
        {
            if (! startLink (page))
            {
                report.endsEarly = true;   // a link this decoder cannot pair with the first
                return false;
            }

            continue;
        }

        if (ogg_page_serialno (&page) != link.serialno)
            continue;   // another stream's page

        // Set before the page's packets are handed out, so the trim is known when they are
        // decoded.
        if (ogg_page_eos (&page) != 0)
            linkEnd = ogg_page_granulepos (&page);

        ogg_stream_pagein (&link, &page);
    }
}

bool MultichannelOpusDecoder::decodeNextPacket()
{
    ogg_packet packet;

    while (nextPacket (packet))
    {
        if (stream->hasFailed())
            break;

        const auto frames = opus_multistream_decode_float (decoder, packet.packet, (opus_int32) packet.bytes, pending.data(),
                                                           largestPacketFrames, 0);

        if (frames < 0)
        {
            ++report.damagedStretches;
            continue;
        }

        // Granules count the pre-skip; the end page's says where the link's audio stops.
        const auto start = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, preSkip - linkSamples);
        // With a pre-skip of 312, a first packet of 960 frames starts at 312 and gives 648. With
        // linkEnd at 48000 and 47520 samples decoded, the last packet ends at 480.
        auto end = (juce::int64) frames;

        if (linkEnd >= 0)
            end = juce::jlimit ((juce::int64) start, (juce::int64) frames, linkEnd - linkSamples);

        // Counts the whole packet, trimmed frames included, to stay in step with the granules.
        linkSamples += frames;
        pendingRead = start;
        pendingFrames = (int) end;

        // A packet wholly inside the pre-skip or past the link's end leaves nothing to play, so
        // the next one is taken.
        if (pendingRead < pendingFrames)
            return true;
    }

    report.streamFailed = stream->hasFailed();
    return false;
}

// Fills dest across packet borders and keeps a packet's unread rest in pending for the next call.
// Fewer than maxFrames come back only when the audio has ended.
int MultichannelOpusDecoder::decode (float* const* dest, int maxFrames)
{
    int done = 0;

    while (done < maxFrames && ! finished)
    {
        if (pendingRead >= pendingFrames && ! decodeNextPacket())
        {
            finished = true;
            break;
        }

        const auto count = juce::jmin (maxFrames - done, pendingFrames - pendingRead);

        for (int c = 0; c < format.channels; ++c)
            for (int i = 0; i < count; ++i)
                dest[c][done + i] = pending[(size_t) ((pendingRead + i) * format.channels + c)];

        pendingRead += count;
        done += count;
    }

    return done;
}

double MultichannelOpusDecoder::getProgress() const
{
    return shareRead (*stream);
}
