#include "VorbisFileDecoder.h"

#include "CodecChannelOrder.h"
#include "CodecStreamIo.h"
#include "ImportLimits.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
// A stream that yields nothing but gaps for this long is not going anywhere.
constexpr int mostGapsInARow = 1000;

// Vorbis's largest block. The end page's length trims a valid stream's last block exactly, so a
// stream that decodes past it by more than this and more than its whole stated length again is
// decoded with block sizes its packets were not made with: every sample is wrong.
constexpr juce::int64 largestBlockFrames = 8192;

bool farPast (juce::int64 decoded, juce::int64 stated)
{
    return stated > 0 && decoded > stated && decoded - stated > stated + largestBlockFrames;
}

size_t readCallback (void* dest, size_t size, size_t count, void* source)
{
    const auto got = CodecStreamIo::read (*static_cast<juce::InputStream*> (source), dest, (juce::int64) (size * count));

    if (got < 0)
    {
        errno = EIO;   // vorbisfile takes a short read with errno set for an error, not the end
        return 0;
    }

    return size > 0 ? (size_t) got / size : 0;
}

int seekCallback (void* source, ogg_int64_t offset, int whence)
{
    return CodecStreamIo::seek (*static_cast<juce::InputStream*> (source), offset, whence) >= 0 ? 0 : -1;
}

long tellCallback (void* source)
{
    return (long) static_cast<juce::InputStream*> (source)->getPosition();
}
}

struct VorbisFileDecoder::File
{
    OggVorbis_File vf {};
    bool open = false;

    ~File()
    {
        if (open)
            ov_clear (&vf);
    }
};

std::unique_ptr<AudioFileDecoder> VorbisFileDecoder::open (std::unique_ptr<SafeFileInputStream> stream, bool pagesEndEarly, bool withoutSeeking,
                                                           juce::String& refusal)
{
    std::unique_ptr<VorbisFileDecoder> decoder (new VorbisFileDecoder (std::move (stream)));
    auto& f = *decoder->file;
    errno = 0;

    if (! decoder->stream->setPosition (0))
        return nullptr;

    const ov_callbacks callbacks { &readCallback, withoutSeeking ? nullptr : &seekCallback, nullptr, &tellCallback };
    f.open = ov_open_callbacks (decoder->stream.get(), &f.vf, nullptr, 0, callbacks) == 0;
    const auto* info = f.open ? ov_info (&f.vf, -1) : nullptr;

    if (info == nullptr || info->channels <= 0)
    {
        refusal = decoder->stream->hasFailed() ? juce::String() : "the file is damaged: its Vorbis stream cannot be decoded";
        return nullptr;
    }

    const auto total = ov_pcm_total (&f.vf, -1);
    decoder->format.sampleRate = (double) info->rate;
    decoder->format.channels = info->channels;
    decoder->format.bitsPerSample = 32;
    decoder->format.statedFrames = total > 0 ? (juce::int64) total : -1;
    decoder->report.endsEarly = pagesEndEarly;
    decoder->lastLink = f.vf.current_link;
    return decoder;
}

VorbisFileDecoder::VorbisFileDecoder (std::unique_ptr<SafeFileInputStream> s) : stream (std::move (s)), file (std::make_unique<File>()) {}

VorbisFileDecoder::~VorbisFileDecoder() = default;

int VorbisFileDecoder::decode (float* const* dest, int maxFrames)
{
    int done = 0;
    int gapsInARow = 0;

    while (done < maxFrames && ! finished)
    {
        if (farPast (framesDecoded + done, format.statedFrames))
        {
            // Nothing of it may be installed; decoding the rest would only make more noise.
            report.refusal = ImportLimits::decodesFarPastStatedLength (format.statedFrames, format.sampleRate);
            finished = lengthCompared = true;
            break;
        }

        float** pcm = nullptr;
        int link = -1;
        const auto got = ov_read_float (&file->vf, &pcm, maxFrames - done, &link);

        if (stream->hasFailed())
        {
            report.streamFailed = true;
            finished = true;
        }
        else if (got == OV_HOLE)
        {
            holePending = true;
            finished = ++gapsInARow > mostGapsInARow;
        }
        else if (got <= 0)
        {
            finished = true;
            report.endsEarly = report.endsEarly || got < 0;
        }
        else
        {
            // Read without seeking, a chain reports a gap where one link ends and the next begins:
            // only a gap within one link is damage.
            if (holePending && link == lastLink)
                ++report.damagedStretches;

            holePending = false;
            lastLink = link;
            const auto* info = ov_info (&file->vf, link);

            if (info == nullptr || info->channels != format.channels)
            {
                finished = true;   // the page walk refuses such chains; nothing to pair these samples with
                report.endsEarly = true;
                break;
            }

            for (int c = 0; c < format.channels; ++c)
                std::memcpy (dest[c] + done, pcm[CodecChannelOrder::sourceOf (format.channels, c)], (size_t) got * sizeof (float));

            done += (int) got;
            gapsInARow = 0;
        }
    }

    if (finished && holePending)
    {
        ++report.damagedStretches;   // a gap before the end
        holePending = false;
    }

    // Decoding a little past the end page's length: the audio is kept and the mismatch named (the
    // end page may be what is damaged).
    framesDecoded += done;

    if (done == 0 && finished && ! lengthCompared && format.statedFrames > 0 && framesDecoded > format.statedFrames)
        report.notes.add (ImportLimits::decodesPastStatedLength (framesDecoded, format.statedFrames, format.sampleRate));

    lengthCompared = lengthCompared || (done == 0 && finished);
    return done;
}

double VorbisFileDecoder::getProgress() const
{
    return shareRead (*stream);
}
