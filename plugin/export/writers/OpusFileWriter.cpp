/*
 * Encodes blocks of float audio as Ogg Opus and sends the finished pages to a juce::OutputStream.
 * create checks its arguments, gives the stream to a new writer and opens a libopusenc encoder
 * whose callbacks get that writer as their user pointer. write interleaves a block and feeds the
 * encoder, which hands pages to writePage as they fill. The destructor drains what is left, so the
 * output is complete only once the writer is gone.
 */
#include "OpusFileWriter.h"

#include <opusenc.h>

namespace
{
    // Up to two channels need no mapping table; more take the Vorbis layouts (up to eight) or
    // the discrete one.
    int mappingFamilyFor (int channels)
    {
        return channels <= 2 ? 0 : (channels <= 8 ? 1 : 255);
    }

    // Owns the tags, so each early return in create frees them.
    struct Comments
    {
        OggOpusComments* tags = ope_comments_create();
        ~Comments() { ope_comments_destroy (tags); }
    };
}

std::unique_ptr<OpusFileWriter> OpusFileWriter::create (std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                        int numChannels, int bitRate, const juce::String& comment)
{
    if (stream == nullptr || numChannels < 1 || numChannels > 255 || sampleRate < 1.0)
        return nullptr;

    const Comments comments;

    if (comments.tags == nullptr)
        return nullptr;

    if (comment.isNotEmpty())
        ope_comments_add (comments.tags, "COMMENT", comment.toRawUTF8());

    // The writer owns the stream from here on, so the early returns below free both. It must exist
    // before the encoder, whose callbacks need its address.
    std::unique_ptr<OpusFileWriter> writer (new OpusFileWriter (stream.release(), sampleRate, numChannels));
    const OpusEncCallbacks callbacks { &OpusFileWriter::writePage, &OpusFileWriter::closeStream };
    int error = OPE_OK;
    writer->encoder = ope_encoder_create_callbacks (&callbacks, writer.get(), comments.tags, (opus_int32) sampleRate,
                                                    numChannels, mappingFamilyFor (numChannels), &error);

    if (writer->encoder == nullptr || error != OPE_OK)
        return nullptr;

    if (ope_encoder_ctl (writer->encoder, OPUS_SET_BITRATE (bitRate)) != OPE_OK)
        return nullptr;

    return writer;
}

OpusFileWriter::OpusFileWriter (juce::OutputStream* stream, double rate, int channels)
    : juce::AudioFormatWriter (stream, "Opus file", rate, (unsigned int) channels, 32)
{
    usesFloatingPointData = true;
}

OpusFileWriter::~OpusFileWriter()
{
    if (encoder != nullptr)
    {
        ope_encoder_drain (encoder);
        ope_encoder_destroy (encoder);
    }
}

bool OpusFileWriter::write (const int** samples, int numSamples)
{
    // Float writers are handed float channels behind the int pointers.
    const auto channels = (int) numChannels;
    interleaved.resize ((size_t) numSamples * (size_t) channels);

    for (int c = 0; c < channels; ++c)
    {
        const auto* source = reinterpret_cast<const float*> (samples[c]);

        // With 2 channels, sample 3 of channel 1 lands at 3 * 2 + 1 = 7. A null channel is written
        // as silence.
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) c] = source != nullptr ? source[i] : 0.0f;
    }

    return ope_encoder_write_float (encoder, interleaved.data(), numSamples) == OPE_OK;
}

int OpusFileWriter::writePage (void* user, const unsigned char* data, int bytes)
{
    auto* self = static_cast<OpusFileWriter*> (user);
    return self->output->write (data, (size_t) bytes) ? 0 : 1;
}

int OpusFileWriter::closeStream (void* user)
{
    // Only flushes, because the base class owns the stream and deletes it.
    static_cast<OpusFileWriter*> (user)->output->flush();
    return 0;
}
