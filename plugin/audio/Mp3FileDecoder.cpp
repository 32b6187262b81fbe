#include "Mp3FileDecoder.h"

#include "CodecStreamIo.h"
#include "ImportLimits.h"
#include "MpegFrameHeader.h"

#include <mpg123.h>

#include <cstring>

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
constexpr int bufferFrames = 8192;

mpg123_ssize_t readCallback (void* source, void* dest, size_t bytes)
{
    return CodecStreamIo::read (*static_cast<juce::InputStream*> (source), dest, (juce::int64) bytes);
}

off_t seekCallback (void* source, off_t offset, int whence)
{
    return (off_t) CodecStreamIo::seek (*static_cast<juce::InputStream*> (source), offset, whence);
}

bool libraryReady()
{
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

juce::uint32 be32 (const juce::uint8* b)
{
    return ((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | b[3];
}

// The frame count an Info, Xing or VBRI frame at the stream's first frame claims; 0 for none, and
// for a count the stream's bytes could not hold even at the smallest frame size.
juce::int64 plausibleCountedFrames (juce::InputStream& in)
{
    juce::uint8 frame[4 + 32 + 20] {};

    if (! in.setPosition (0) || in.read (frame, (int) sizeof (frame)) != (int) sizeof (frame))
        return 0;

    const auto header = MpegFrameHeader::parse (frame);

    if (! header.has_value() || header->layer != 3)
        return 0;

    const auto sideInfo = header->version == 1 ? (header->channels == 1 ? 17 : 32) : (header->channels == 1 ? 9 : 17);
    const auto* xing = frame + 4 + sideInfo;
    juce::int64 count = 0;

    if ((std::memcmp (xing, "Xing", 4) == 0 || std::memcmp (xing, "Info", 4) == 0) && (be32 (xing + 4) & 1) != 0)
        count = be32 (xing + 8);
    else if (std::memcmp (frame + 36, "VBRI", 4) == 0)
        count = be32 (frame + 36 + 14);

    return count * header->smallestFrameBytes() <= in.getTotalLength() ? count : 0;
}
}

std::unique_ptr<AudioFileDecoder> Mp3FileDecoder::open (std::unique_ptr<SafeFileInputStream> stream, juce::int64 start, juce::String& refusal)
{
    if (! libraryReady())
        return nullptr;

    std::unique_ptr<Mp3FileDecoder> decoder (new Mp3FileDecoder (std::move (stream)));
    auto& in = *decoder->stream;
    in.showOnly ({}, start, in.getTotalLength() - start);   // the decoder sees the file from its audio on

    const auto counted = plausibleCountedFrames (in);
    auto* h = decoder->handle = mpg123_new (nullptr, nullptr);

    if (h == nullptr || ! in.setPosition (0))
        return nullptr;

    // An implausible count is not handed on either: the library would cut the audio at it.
    const long flags = MPG123_QUIET | MPG123_GAPLESS | (counted > 0 ? 0 : MPG123_IGNORE_INFOFRAME);
    mpg123_param (h, MPG123_FLAGS, flags, 0.0);
    mpg123_format_none (h);

    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates (&rates, &rateCount);

    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format (h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    long rate = 0;
    int channels = 0;

    if (mpg123_replace_reader_handle (h, &readCallback, &seekCallback, nullptr) != MPG123_OK || mpg123_open_handle (h, &in) != MPG123_OK
        || ! decoder->readFormat (rate, channels))
    {
        refusal = in.hasFailed() ? juce::String() : "the file holds no audio";
        return nullptr;
    }

    const auto length = counted > 0 ? mpg123_length (h) : -1;
    decoder->format.sampleRate = (double) rate;
    decoder->format.channels = channels;
    decoder->format.bitsPerSample = 32;
    decoder->format.statedFrames = length > 0 ? (juce::int64) length : -1;
    decoder->interleaved.resize ((size_t) bufferFrames * (size_t) channels);
    return decoder;
}

Mp3FileDecoder::Mp3FileDecoder (std::unique_ptr<SafeFileInputStream> s) : stream (std::move (s)) {}

Mp3FileDecoder::~Mp3FileDecoder()
{
    if (handle != nullptr)
        mpg123_delete (handle);
}

bool Mp3FileDecoder::readFormat (long& rate, int& channels)
{
    int encoding = 0;
    return mpg123_getformat (handle, &rate, &channels, &encoding) == MPG123_OK && rate > 0 && channels > 0
           && encoding == MPG123_ENC_FLOAT_32;
}

void Mp3FileDecoder::endWithChangedFormat()
{
    long rate = 0;
    int channels = 0;
    const auto readable = readFormat (rate, channels);

    if (readable && rate == (long) format.sampleRate && channels == format.channels)
        return;   // a joined part in the same format reads on

    finished = true;
    report.notes.add (ImportLimits::joinedPartLeftOut (framesDecoded, format.sampleRate,
                                                       readable ? ImportLimits::formatChange (format.channels, format.sampleRate, channels, (double) rate)
                                                                : juce::String ("it cannot be read")));
}

int Mp3FileDecoder::decode (float* const* dest, int maxFrames)
{
    int done = 0;

    while (done < maxFrames && ! finished)
    {
        const auto wanted = juce::jmin (maxFrames - done, bufferFrames);
        size_t bytes = 0;
        const auto status = mpg123_read (handle, interleaved.data(), (size_t) wanted * (size_t) format.channels * sizeof (float), &bytes);
        const auto got = (int) (bytes / (sizeof (float) * (size_t) format.channels));

        if (stream->hasFailed())
        {
            report.streamFailed = true;
            finished = true;
            break;
        }

        for (int c = 0; c < format.channels; ++c)
            for (int i = 0; i < got; ++i)
                dest[c][done + i] = interleaved[(size_t) (i * format.channels + c)];

        done += got;

        if (status == MPG123_NEW_FORMAT)
            endWithChangedFormat();
        else if (status == MPG123_DONE)
            finished = true;
        else if (status != MPG123_OK)
            finished = report.endsEarly = true;
    }

    framesDecoded += done;
    return done;
}

double Mp3FileDecoder::getProgress() const
{
    return shareRead (*stream);
}
