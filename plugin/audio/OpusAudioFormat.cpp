/*
 * Presents an Ogg Opus stream as a JUCE audio reader: libopusfile pulls bytes through callbacks,
 * and the floats it decodes are copied into the caller's channel buffers. Opening happens in the
 * reader's constructor, which leaves the file handle null on failure; the factory method checks
 * that before handing the reader out. Each read then positions the decoder, decodes into one
 * interleaved buffer and splits it by channel. Reading changes both the decode position and that
 * buffer, so one reader serves one read at a time.
 */
#include "OpusAudioFormat.h"

#include "audio/SafeFileInputStream.h"

#include <opusfile.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr double opusSampleRate = 48000.0;

// The largest Opus packet holds 120 ms; decoding a whole one at a time keeps op_read_float from
// splitting packets across calls.
constexpr int decodeFrames = 5760;
}

// Decodes one Ogg Opus stream. The stream callbacks report a failed safe stream as an error so that
// libopusfile stops instead of taking the failure for the end of the file.
class OpusAudioFormat::Reader final : public juce::AudioFormatReader
{
public:
    explicit Reader (juce::InputStream* source)
        : juce::AudioFormatReader (source, "Opus file"),
          safeStream (dynamic_cast<SafeAudioFileStreams::SafeFileInputStream*> (source))
    {
        sampleRate = 0;
        usesFloatingPointData = true;

        OpusFileCallbacks callbacks {};
        callbacks.read = &readCallback;
        callbacks.seek = &seekCallback;
        callbacks.tell = &tellCallback;
        callbacks.close = nullptr;   // the base class owns and deletes the stream

        int error = 0;
        file = op_open_callbacks (this, &callbacks, nullptr, 0, &error);

        if (file == nullptr)
            return;

        // With -1 the total covers all links, while the channel count is that of the current link,
        // here the first. An unseekable stream has no total and yields a negative code, so it is
        // refused.
        const auto total = op_pcm_total (file, -1);
        const auto channels = op_channel_count (file, -1);

        if (total < 0 || channels <= 0)
        {
            op_free (file);
            file = nullptr;
            return;
        }

        lengthInSamples = (juce::int64) total;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        sampleRate = opusSampleRate;
        interleaved.resize ((size_t) decodeFrames * (size_t) channels);
    }

    ~Reader() override
    {
        // Runs before the base destructor deletes the stream, so the decoder goes while its
        // callbacks' source still exists.
        if (file != nullptr)
            op_free (file);
    }

    bool isOpen() const noexcept { return file != nullptr; }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (file == nullptr)
            return false;

        auto clearRange = [&] (int offset, int count)
        {
            for (int c = 0; c < numDestChannels; ++c)
                if (destSamples[c] != nullptr)
                    juce::zeromem (destSamples[c] + startOffsetInDestBuffer + offset, (size_t) count * sizeof (float));
        };

        // A block may straddle the end: with 1000 samples in the file, 256 asked for from 900
        // leave 100 to decode and 156 to clear. Limiting the value in 64 bits before the cast
        // keeps a distant position from wrapping.
        const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, lengthInSamples - startSampleInFile);

        if (available < numSamples)
            clearRange (available, numSamples - available);

        if (available <= 0)
            return ! streamFailed();

        // Consecutive blocks skip the seek and decode straight on from where the last one ended.
        if (op_pcm_tell (file) != startSampleInFile && op_pcm_seek (file, startSampleInFile) != 0)
            return false;

        int done = 0;

        while (done < available)
        {
            const auto wanted = juce::jmin (available - done, decodeFrames);
            int link = -1;
            // The size passed counts floats, not frames, and got may be fewer frames than wanted,
            // hence the loop.
            const auto got = op_read_float (file, interleaved.data(), wanted * (int) numChannels, &link);

            if (got == OP_HOLE)
                continue;   // a gap in the page sequence: libopusfile skips it and decodes on

            if (got < 0 || streamFailed())
                return false;

            if (got == 0)
            {
                // The stream ended before its stated length: silence for the rest, and a failed
                // read, as any reader that runs out of data reports it.
                clearRange (done, available - done);
                return false;
            }

            // A chained stream may change its channel count from link to link.
            const auto linkChannels = juce::jmax (1, op_channel_count (file, link));

            for (int c = 0; c < numDestChannels; ++c)
            {
                auto* dest = reinterpret_cast<float*> (destSamples[c]);

                if (dest == nullptr)
                    continue;

                dest += startOffsetInDestBuffer + done;

                // op_read_float interleaves by the link's own channel count, so that is the
                // stride: in a stereo link, frame 3 of channel 1 sits at 3 x 2 + 1 = 7.
                // Destination channels the link lacks get silence.
                if (c < linkChannels)
                    for (int i = 0; i < got; ++i)
                        dest[i] = interleaved[(size_t) (i * linkChannels + c)];
                else
                    juce::zeromem (dest, (size_t) got * sizeof (float));
            }

            done += got;
        }

        return ! streamFailed();
    }

private:
    bool streamFailed() const { return safeStream != nullptr && safeStream->hasFailed(); }

    static int readCallback (void* self, unsigned char* ptr, int bytes)
    {
        auto& reader = *static_cast<Reader*> (self);

        if (reader.streamFailed())
            return -1;

        // The failure is checked again after the read, since one that happens during it could
        // otherwise pass for a short read or the end.
        const auto count = reader.input->read (ptr, bytes);
        return reader.streamFailed() ? -1 : juce::jmax (0, count);
    }

    static int seekCallback (void* self, opus_int64 offset, int whence)
    {
        auto& reader = *static_cast<Reader*> (self);
        auto* in = reader.input;

        if (reader.streamFailed())
            return -1;

        // Relative offsets become absolute, as setPosition needs: -100 from the end of 1000 bytes
        // gives 900. SEEK_SET offsets are absolute already.
        if (whence == SEEK_CUR)
            offset += in->getPosition();
        else if (whence == SEEK_END)
        {
            const auto total = in->getTotalLength();

            if (total < 0)
                return -1;

            offset += total;
        }

        if (offset < 0)
            return -1;

        return in->setPosition (offset) ? 0 : -1;
    }

    static opus_int64 tellCallback (void* self)
    {
        return static_cast<Reader*> (self)->input->getPosition();
    }

    // The same object as input, not owned here; null when the source is another kind of stream,
    // which then never counts as failed.
    SafeAudioFileStreams::SafeFileInputStream* safeStream = nullptr;
    OggOpusFile* file = nullptr;
    std::vector<float> interleaved;
};

OpusAudioFormat::OpusAudioFormat() : juce::AudioFormat ("Opus file", juce::StringArray (".opus")) {}

OpusAudioFormat::~OpusAudioFormat() = default;

juce::Array<int> OpusAudioFormat::getPossibleSampleRates() { return { 48000 }; }
juce::Array<int> OpusAudioFormat::getPossibleBitDepths() { return { 32 }; }
bool OpusAudioFormat::canDoStereo() { return true; }
bool OpusAudioFormat::canDoMono() { return true; }
bool OpusAudioFormat::isCompressed() { return true; }

juce::AudioFormatReader* OpusAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Reader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    // The reader is destroyed on return and its base deletes input, so clearing the pointer leaves
    // the stream with the caller.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* OpusAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                           const juce::StringPairArray&, int)
{
    return nullptr;
}
