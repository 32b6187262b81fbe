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

// What an Info, Xing or VBRI frame at the stream's first frame claims: how many frames follow, and
// whether the stream's bytes could hold that many even at the smallest frame size (a cut or
// still-downloading file cannot).
struct CountedFrames
{
    juce::int64 count = 0;    // 0: no claim
    int samplesPerFrame = 0;
    bool plausible = false;   // a count the stream can hold, handed to the library
};

CountedFrames countedFrames (juce::InputStream& in)
{
    juce::uint8 frame[4 + 32 + 20] {};

    if (! in.setPosition (0) || in.read (frame, (int) sizeof (frame)) != (int) sizeof (frame))
        return {};

    const auto header = MpegFrameHeader::parse (frame);

    if (! header.has_value() || header->layer != 3)
        return {};

    const auto sideInfo = header->version == 1 ? (header->channels == 1 ? 17 : 32) : (header->channels == 1 ? 9 : 17);
    const auto* xing = frame + 4 + sideInfo;
    juce::int64 count = 0;

    if ((std::memcmp (xing, "Xing", 4) == 0 || std::memcmp (xing, "Info", 4) == 0) && (be32 (xing + 4) & 1) != 0)
        count = be32 (xing + 8);
    else if (std::memcmp (frame + 36, "VBRI", 4) == 0)
        count = be32 (frame + 36 + 14);

    return { count, header->samplesPerFrame, count > 0 && count * header->smallestFrameBytes() <= in.getTotalLength() };
}

// Whether a run of whole, consistent frames begins at position: the start of a joined part rather
// than one damaged header. Leaves the stream's position where it was.
bool runBeginsAt (juce::InputStream& in, juce::int64 position)
{
    const auto resume = in.getPosition();
    std::vector<juce::uint8> bytes ((size_t) MpegFrameHeader::longestRunBytes + 4);
    const auto got = in.setPosition (position) ? juce::jmax (0, in.read (bytes.data(), (int) bytes.size())) : 0;
    const auto endsTheStream = position + got >= in.getTotalLength();
    in.setPosition (resume);
    return MpegFrameHeader::findRun (bytes.data(), (size_t) got, 0, endsTheStream) == 0;
}
}

std::unique_ptr<AudioFileDecoder> Mp3FileDecoder::open (std::unique_ptr<SafeFileInputStream> stream, juce::int64 start, juce::String& refusal)
{
    if (! libraryReady())
        return nullptr;

    std::unique_ptr<Mp3FileDecoder> decoder (new Mp3FileDecoder (std::move (stream)));
    auto& in = *decoder->stream;
    in.showOnly ({}, start, in.getTotalLength() - start);   // the decoder sees the file from its audio on

    const auto counted = countedFrames (in);
    auto* h = decoder->handle = mpg123_new (nullptr, nullptr);

    if (h == nullptr || ! in.setPosition (0))
        return nullptr;

    // An implausible count is not handed on: the library would cut the audio at it.
    const long flags = MPG123_QUIET | MPG123_GAPLESS | (counted.plausible ? 0 : MPG123_IGNORE_INFOFRAME);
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

    // A count the file cannot hold stays the claim the decoded length is compared with, so that a
    // cut file is named as one.
    const auto length = counted.plausible ? (juce::int64) mpg123_length (h) : counted.count * counted.samplesPerFrame;
    decoder->format.sampleRate = (double) rate;
    decoder->format.channels = channels;
    decoder->format.bitsPerSample = 32;
    decoder->format.statedFrames = length > 0 ? length : -1;
    decoder->interleaved.resize ((size_t) bufferFrames * (size_t) channels);
    decoder->audioStart = start;
    decoder->fileLength = start + in.getTotalLength();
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

void Mp3FileDecoder::formatChanged (juce::int64 position)
{
    long rate = 0;
    int channels = 0;
    const auto readable = readFormat (rate, channels);

    if (readable && rate == (long) format.sampleRate && channels == format.channels)
    {
        skippingFrom = -1;   // back in the stream's own format: a joined part of it reads on
        return;
    }

    if (skippingFrom >= 0)
        return;   // still in the damage already counted

    // Only a run of whole frames in another format is a joined part; one damaged header is
    // skipped like any other damage, its samples dropped.
    if (readable && runBeginsAt (*stream, (juce::int64) mpg123_framepos (handle)))
    {
        finished = true;
        report.notes.add (ImportLimits::joinedPartLeftOut (position, format.sampleRate,
                                                           ImportLimits::formatChange (format.channels, format.sampleRate, channels, (double) rate)));
        return;
    }

    skippingFrom = position;
    ++report.damagedStretches;
}

Mp3FileDecoder::Resumed Mp3FileDecoder::resumeAtNextRun (juce::int64 position)
{
    // The library searches a little way past damage one byte at a time; past that, this search of
    // whole blocks finds the next run of frames (or the stream's end) in a fraction of the time.
    constexpr int blockBytes = 65536;
    constexpr int margin = 4 * 3456;
    std::vector<juce::uint8> block ((size_t) (blockBytes + margin));
    const auto total = stream->getTotalLength();
    auto run = (juce::int64) -1;

    for (auto from = (juce::int64) juce::jmax ((off_t) 0, mpg123_tell_stream (handle)); run < 0 && from < total; from += blockBytes)
    {
        const auto got = stream->setPosition (from) ? stream->read (block.data(), (int) block.size()) : 0;

        if (stream->hasFailed() || got <= 0)
            return Resumed::no;

        const auto found = MpegFrameHeader::findRun (block.data(), (size_t) got, 0, from + got >= total);

        if (found >= 0 && (found < blockBytes || from + got >= total))
            run = from + found;
    }

    if (run < 0)
        return Resumed::atTheEnd;   // junk to the end: not a cut file

    audioStart += run;
    stream->showOnly ({}, audioStart, fileLength - audioStart);
    mpg123_close (handle);

    long rate = 0;
    int channels = 0;

    if (mpg123_open_handle (handle, stream.get()) != MPG123_OK || ! readFormat (rate, channels))
        return Resumed::no;

    ++report.damagedStretches;

    if (rate != (long) format.sampleRate || channels != format.channels)
    {
        finished = true;
        report.notes.add (ImportLimits::joinedPartLeftOut (position, format.sampleRate,
                                                           ImportLimits::formatChange (format.channels, format.sampleRate, channels, (double) rate)));
    }

    return Resumed::yes;
}

int Mp3FileDecoder::decode (float* const* dest, int maxFrames)
{
    int done = 0;

    while (done < maxFrames && ! finished)
    {
        const auto wanted = juce::jmin (maxFrames - done, bufferFrames);
        size_t bytes = 0;
        const auto status = mpg123_read (handle, interleaved.data(), (size_t) wanted * (size_t) format.channels * sizeof (float), &bytes);
        const auto got = skippingFrom >= 0 ? 0 : (int) (bytes / (sizeof (float) * (size_t) format.channels));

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
            formatChanged (framesDecoded + done);
        else if (status == MPG123_DONE)
            finished = true;
        else if (status != MPG123_OK && mpg123_errcode (handle) == MPG123_RESYNC_FAIL)
        {
            const auto resumed = resumeAtNextRun (framesDecoded + done);
            finished = resumed != Resumed::yes;
            report.endsEarly = report.endsEarly || resumed == Resumed::no;
            report.streamFailed = stream->hasFailed();
        }
        else if (status != MPG123_OK)
            finished = report.endsEarly = true;
    }

    framesDecoded += done;
    return done;
}

double Mp3FileDecoder::getProgress() const
{
    const auto position = audioStart + stream->getPosition();
    return fileLength > 0 ? juce::jlimit (0.0, 1.0, (double) position / (double) fileLength) : 1.0;
}
