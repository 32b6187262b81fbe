#include "FlacFileDecoder.h"

#include "ImportLimits.h"

#include <FLAC/stream_decoder.h>

#include <cstring>

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
// The largest frame FLAC allows (65,535 samples of 8 channels of 32 bits, uncompressed) comes to
// about 2 MB; a decoder that reads twice that without finding one is searching noise. Metadata
// (cover art, padding, a seek table) is not searched: its blocks state their lengths.
constexpr juce::int64 longestSearchBytes = 4 * 1024 * 1024;

constexpr juce::uint8 joinedMarker[] = { 'f', 'L', 'a', 'C' };

// Tags that taggers put after a stream's last frame: ID3v1, APE and an appended ID3v2.
constexpr const char* trailingTagMarkers[] = { "TAG", "APETAGEX", "ID3" };

constexpr const char* depthNote = "its frames hold another sample size than its header states; each frame was read at its own";
}

// One FLAC stream of the file, from its "fLaC" marker on.
struct FlacFileDecoder::Part
{
    Part (FlacFileDecoder& o, juce::int64 s) : owner (o), in (*o.stream), start (s) {}

    ~Part()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    FlacFileDecoder& owner;
    SafeFileInputStream& in;
    juce::int64 start;                   // the file offset of the marker
    FLAC__StreamDecoder* decoder = nullptr;
    bool haveInfo = false;
    juce::uint32 rate = 0;
    int channels = 0, bits = 0;
    juce::int64 totalFrames = 0;         // 0: STREAMINFO leaves it unknown
    juce::int64 lastFrameEnd = 0;        // the file offset just past the last whole frame
    juce::int64 bytesSinceFrame = 0;
    bool nextPartFound = false;          // the search for a frame ran into another stream's marker
    bool searching = false;
    bool readingMetadata = false;        // the frame-search limit waits until the frames begin

    bool markerAt (juce::int64 position, const void* marker = joinedMarker, int size = 4)
    {
        const auto resume = in.getPosition();
        juce::uint8 bytes[8] {};
        jassert (size <= (int) sizeof (bytes));
        const auto found = in.setPosition (position) && in.read (bytes, size) == size && std::memcmp (bytes, marker, (size_t) size) == 0;
        in.setPosition (resume);
        return found;
    }

    // What follows the last frame is no audio: every frame the stream states was decoded, or a
    // tag begins there.
    bool trailsTheFrames()
    {
        if (owner.partFramesStated > 0 && owner.partFramesDecoded >= owner.partFramesStated)
            return true;

        for (const auto* marker : trailingTagMarkers)
            if (lastFrameEnd > start && markerAt (lastFrameEnd, marker, (int) std::strlen (marker)))
                return true;

        return false;
    }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
    {
        auto& part = *static_cast<Part*> (self);

        if ((! part.readingMetadata && part.bytesSinceFrame > longestSearchBytes) || part.in.hasFailed())
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        const auto got = part.in.read (buffer, (int) juce::jmin (*bytes, (size_t) 65536));

        if (part.in.hasFailed())
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        *bytes = (size_t) juce::jmax (0, got);
        part.bytesSinceFrame += (juce::int64) *bytes;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self)
    {
        auto& part = *static_cast<Part*> (self);
        return part.in.setPosition (part.start + (juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                       : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self)
    {
        auto& part = *static_cast<Part*> (self);
        *offset = (FLAC__uint64) juce::jmax ((juce::int64) 0, part.in.getPosition() - part.start);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* self)
    {
        auto& part = *static_cast<Part*> (self);
        *bytes = (FLAC__uint64) juce::jmax ((juce::int64) 0, part.in.getTotalLength() - part.start);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* self)
    {
        return static_cast<Part*> (self)->in.isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* self)
    {
        auto& part = *static_cast<Part*> (self);

        if (part.nextPartFound || ! part.haveInfo || (int) frame->header.channels != part.channels)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;   // another stream's frame, or no STREAMINFO to size it

        part.searching = false;
        part.bytesSinceFrame = 0;
        part.owner.takeFrame ((int) frame->header.blocksize, (int) frame->header.bits_per_sample, buffer);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* self)
    {
        auto& part = *static_cast<Part*> (self);

        if (block->type != FLAC__METADATA_TYPE_STREAMINFO || part.haveInfo)
            return;

        const auto& info = block->data.stream_info;
        part.haveInfo = true;
        part.rate = info.sample_rate;
        part.channels = (int) info.channels;
        part.bits = (int) info.bits_per_sample;
        part.totalFrames = (juce::int64) info.total_samples;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        auto& part = *static_cast<Part*> (self);

        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC && part.lastFrameEnd > part.start && part.markerAt (part.lastFrameEnd))
        {
            part.nextPartFound = true;
            return;
        }

        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC && ! part.searching && part.trailsTheFrames())
            return;

        // One damaged stretch per search for the next good frame, however many errors it raises.
        if (! part.searching)
            ++part.owner.report.damagedStretches;

        part.searching = true;
    }
};

std::unique_ptr<AudioFileDecoder> FlacFileDecoder::open (std::unique_ptr<SafeFileInputStream> stream, juce::int64 start, juce::String& refusal)
{
    return openAt (std::unique_ptr<FlacFileDecoder> (new FlacFileDecoder (std::move (stream), false)), start, refusal);
}

std::unique_ptr<AudioFileDecoder> FlacFileDecoder::openOgg (std::unique_ptr<SafeFileInputStream> stream, bool pagesEndEarly, int links,
                                                            juce::String& refusal)
{
    auto decoder = openAt (std::unique_ptr<FlacFileDecoder> (new FlacFileDecoder (std::move (stream), true)), 0, refusal);

    if (decoder != nullptr)
    {
        decoder->report.endsEarly = pagesEndEarly;
        decoder->oggLinksLeftOut = juce::jmax (0, links - 1);
    }

    return decoder;
}

std::unique_ptr<FlacFileDecoder> FlacFileDecoder::openAt (std::unique_ptr<FlacFileDecoder> decoder, juce::int64 start, juce::String& refusal)
{
    if (! decoder->startPart (start))
    {
        refusal = decoder->stream->hasFailed() ? juce::String() : "the file is damaged: its FLAC stream information cannot be read";
        return nullptr;
    }

    const auto& p = *decoder->part;
    auto& format = decoder->format;
    format.sampleRate = (double) p.rate;
    format.channels = p.channels;
    format.bitsPerSample = p.bits;
    format.statedFrames = p.totalFrames > 0 ? p.totalFrames : -1;

    // Nothing is reserved from the file's size: what follows the header may be anything, and a
    // length no frame backs must not refuse the file for memory it would never need.
    format.minimumFrames = 0;

    decoder->pending.resize ((size_t) p.channels);   // grown to the largest frame met, not FLAC's largest possible
    return decoder;
}

FlacFileDecoder::FlacFileDecoder (std::unique_ptr<SafeFileInputStream> s, bool ogg) : stream (std::move (s)), inOgg (ogg) {}

FlacFileDecoder::~FlacFileDecoder() = default;

// libFLAC takes a seek table in whole, sized by the length its block header states (up to 22 MB),
// before it reads a byte of it: a part whose metadata blocks state more than the file holds is
// refused before libFLAC sees it. So is one whose blocks are not FLAC's: the stream information
// first, 34 bytes long, and never again, and no block of the invalid type 127. Without that, a
// marker before a gigabyte of zeros read as 268 million empty blocks of stream information.
static bool metadataFitsInFile (SafeFileInputStream& stream, juce::int64 start)
{
    constexpr int streamInfoType = 0, invalidType = 127, streamInfoBytes = 34;
    const auto total = stream.getTotalLength();
    auto at = start + 4;   // past "fLaC"

    for (bool last = false, first = true; ! last; first = false)
    {
        juce::uint8 header[4];

        if (! stream.setPosition (at) || stream.read (header, 4) != 4)
            return false;

        last = (header[0] & 0x80) != 0;
        const auto type = header[0] & 0x7f;
        const auto length = ((juce::int64) header[1] << 16) | ((juce::int64) header[2] << 8) | header[3];

        if ((type == streamInfoType) != first || (first && length != streamInfoBytes) || type == invalidType)
            return false;

        at += 4 + length;

        if (at > total)
            return false;
    }

    return true;
}

bool FlacFileDecoder::startPart (juce::int64 start)
{
    part = std::make_unique<Part> (*this, start);
    part->decoder = FLAC__stream_decoder_new();

    if (part->decoder == nullptr || (! inOgg && ! metadataFitsInFile (*stream, start)) || ! stream->setPosition (start))
        return false;

    FLAC__stream_decoder_set_md5_checking (part->decoder, false);

    const auto init = inOgg ? &FLAC__stream_decoder_init_ogg_stream : &FLAC__stream_decoder_init_stream;

    if (init (part->decoder, &Part::read, &Part::seek, &Part::tell, &Part::length, &Part::eof, &Part::write, &Part::metadata,
              &Part::error, part.get())
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;

    part->readingMetadata = true;
    const auto metadataRead = FLAC__stream_decoder_process_until_end_of_metadata (part->decoder);
    part->readingMetadata = false;

    if (! metadataRead || ! part->haveInfo)
        return false;

    FLAC__uint64 position = 0;
    part->lastFrameEnd = start + (FLAC__stream_decoder_get_decode_position (part->decoder, &position) ? (juce::int64) position : 0);
    part->bytesSinceFrame = 0;
    partFramesStated = part->totalFrames;
    partFramesDecoded = 0;
    return true;
}

void FlacFileDecoder::takeFrame (int frames, int bits, const int* const* samples)
{
    depthDiffers = depthDiffers || bits != part->bits;

    // Each frame by its own depth: a STREAMINFO that misstates it cannot turn the samples to noise.
    const auto scale = 1.0 / (double) ((juce::int64) 1 << (juce::jlimit (1, 32, bits) - 1));

    for (auto& channel : pending)
        if (channel.size() < (size_t) frames)
            channel.resize ((size_t) frames);

    for (int c = 0; c < part->channels; ++c)
        for (int i = 0; i < frames; ++i)
            pending[(size_t) c][(size_t) i] = (float) ((double) samples[c][i] * scale);

    pendingFrames = frames;
    pendingRead = 0;
    partFramesDecoded += frames;
    framesDecoded += frames;
}

bool FlacFileDecoder::decodeNextFrame()
{
    while (pendingRead >= pendingFrames && ! finished)
    {
        const auto ok = FLAC__stream_decoder_process_single (part->decoder);

        if (stream->hasFailed())
        {
            report.streamFailed = true;
            finished = true;
            break;
        }

        const auto state = FLAC__stream_decoder_get_state (part->decoder);

        if (ok && pendingRead < pendingFrames)
        {
            FLAC__uint64 position = 0;

            if (FLAC__stream_decoder_get_decode_position (part->decoder, &position))
                part->lastFrameEnd = part->start + (juce::int64) position;
        }

        if (! ok || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
        {
            const auto nextPart = part->nextPartFound;
            finishPart();

            if (! nextPart || ! continueWithJoinedPart())
                finished = true;
        }
    }

    return pendingRead < pendingFrames;
}

void FlacFileDecoder::finishPart()
{
    if (partFramesStated > 0 && partFramesDecoded < partFramesStated)
        report.endsEarly = true;

    // A search that never found its next frame means the rest of the stream was unreadable.
    if (part->searching && ! part->nextPartFound)
        report.endsEarly = true;
}

bool FlacFileDecoder::continueWithJoinedPart()
{
    const auto channels = part->channels;
    const auto rate = part->rate;
    const auto at = part->lastFrameEnd;

    if (! startPart (at))
    {
        report.notes.add (ImportLimits::joinedPartLeftOut (framesDecoded, format.sampleRate, "it cannot be read"));
        return false;
    }

    if (part->channels != channels || part->rate != rate)
    {
        report.notes.add (ImportLimits::joinedPartLeftOut (framesDecoded, format.sampleRate,
                                                           ImportLimits::formatChange (channels, rate, part->channels, part->rate)));
        return false;
    }

    return true;
}

int FlacFileDecoder::decode (float* const* dest, int maxFrames)
{
    int done = 0;

    while (done < maxFrames && decodeNextFrame())
    {
        const auto count = juce::jmin (maxFrames - done, pendingFrames - pendingRead);

        for (int c = 0; c < format.channels; ++c)
            std::memcpy (dest[c] + done, pending[(size_t) c].data() + pendingRead, (size_t) count * sizeof (float));

        pendingRead += count;
        done += count;
    }

    if (done == 0 && finished && depthDiffers && ! report.notes.contains (depthNote))
        report.notes.add (depthNote);

    // libFLAC follows one link's serial number: a later link with another was not read, one that
    // kept the number was (more frames than the first link states).
    if (done == 0 && finished && oggLinksLeftOut > 0 && (partFramesStated <= 0 || framesDecoded <= partFramesStated))
    {
        report.notes.add (ImportLimits::joinedPartLeftOut (framesDecoded, format.sampleRate, "chained Ogg FLAC parts are not read"));
        oggLinksLeftOut = 0;
    }

    return done;
}

double FlacFileDecoder::getProgress() const
{
    return shareRead (*stream);
}
