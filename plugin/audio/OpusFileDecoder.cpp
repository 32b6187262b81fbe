#include "OpusFileDecoder.h"

#include "CodecChannelOrder.h"
#include "CodecStreamIo.h"
#include "ImportLimits.h"
#include "MultichannelOpusDecoder.h"

#include <opusfile.h>

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
constexpr double opusSampleRate = 48000.0;

// The largest Opus packet holds 120 ms; decoding a whole one at a time keeps op_read_float from
// splitting packets across calls.
constexpr int decodeFrames = 5760;

// A stream that yields nothing but gaps for this long is not going anywhere.
constexpr int mostGapsInARow = 1000;

int readCallback (void* source, unsigned char* dest, int bytes)
{
    return CodecStreamIo::read (*static_cast<juce::InputStream*> (source), dest, bytes);
}

int seekCallback (void* source, opus_int64 offset, int whence)
{
    return CodecStreamIo::seek (*static_cast<juce::InputStream*> (source), offset, whence) >= 0 ? 0 : -1;
}

opus_int64 tellCallback (void* source)
{
    return static_cast<juce::InputStream*> (source)->getPosition();
}
}

std::unique_ptr<AudioFileDecoder> OpusFileDecoder::open (std::unique_ptr<SafeFileInputStream> stream, bool pagesEndEarly, juce::String& refusal)
{
    std::unique_ptr<OpusFileDecoder> decoder (new OpusFileDecoder (std::move (stream)));

    if (! decoder->stream->setPosition (0))
        return nullptr;

    OpusFileCallbacks callbacks {};
    callbacks.read = &readCallback;
    callbacks.seek = &seekCallback;
    callbacks.tell = &tellCallback;
    callbacks.close = nullptr;   // the decoder owns the stream

    int error = 0;
    decoder->file = op_open_callbacks (decoder->stream.get(), &callbacks, nullptr, 0, &error);
    const auto channels = decoder->file != nullptr ? op_channel_count (decoder->file, -1) : 0;

    // Channel layouts libopusfile leaves unimplemented (more than 8 channels) have their own decoder.
    if (decoder->file == nullptr && error == OP_EIMPL && ! decoder->stream->hasFailed())
        return MultichannelOpusDecoder::open (std::move (decoder->stream), pagesEndEarly, refusal);

    if (channels <= 0)
    {
        refusal = decoder->stream->hasFailed() ? juce::String() : "its Opus stream cannot be decoded";
        return nullptr;
    }

    const auto total = op_pcm_total (decoder->file, -1);
    decoder->format.sampleRate = opusSampleRate;
    decoder->format.channels = channels;
    decoder->format.bitsPerSample = 32;
    decoder->format.statedFrames = total > 0 ? (juce::int64) total : -1;
    decoder->report.endsEarly = pagesEndEarly;
    decoder->interleaved.resize ((size_t) decodeFrames * (size_t) channels);
    return decoder;
}

OpusFileDecoder::OpusFileDecoder (std::unique_ptr<SafeFileInputStream> s) : stream (std::move (s)) {}

OpusFileDecoder::~OpusFileDecoder()
{
    if (file != nullptr)
        op_free (file);
}

int OpusFileDecoder::decode (float* const* dest, int maxFrames)
{
    int done = 0;
    int gapsInARow = 0;

    while (done < maxFrames && ! finished)
    {
        const auto wanted = juce::jmin (maxFrames - done, decodeFrames);
        int link = -1;
        const auto got = op_read_float (file, interleaved.data(), wanted * format.channels, &link);

        if (stream->hasFailed())
        {
            report.streamFailed = true;
            finished = true;
        }
        else if (got == OP_HOLE)
        {
            ++report.damagedStretches;
            finished = ++gapsInARow > mostGapsInARow;
        }
        else if (got <= 0)
        {
            finished = true;
            report.endsEarly = report.endsEarly || got < 0;
        }
        else if (op_channel_count (file, link) != format.channels)
        {
            finished = true;   // the page walk refuses such chains; nothing to pair these samples with
            report.endsEarly = true;
        }
        else
        {
            const auto* head = op_head (file, link);
            const auto codecOrder = head != nullptr && CodecChannelOrder::opusFamilyHasCodecOrder (head->mapping_family);

            for (int c = 0; c < format.channels; ++c)
            {
                const auto source = codecOrder ? CodecChannelOrder::sourceOf (format.channels, c) : c;

                for (int i = 0; i < got; ++i)
                    dest[c][done + i] = interleaved[(size_t) (i * format.channels + source)];
            }

            done += got;
            gapsInARow = 0;
        }
    }

    // The end page's length bounds a valid stream's samples: decoding past it means headers that do
    // not describe the packets (a block size edited, say).
    framesDecoded += done;

    if (done == 0 && finished && ! lengthCompared && format.statedFrames > 0 && framesDecoded > format.statedFrames)
        report.notes.add (ImportLimits::decodesPastStatedLength (framesDecoded, format.statedFrames, format.sampleRate));

    lengthCompared = lengthCompared || (done == 0 && finished);
    return done;
}

double OpusFileDecoder::getProgress() const
{
    return shareRead (*stream);
}
