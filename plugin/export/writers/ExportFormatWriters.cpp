/*
 * Turns a writer kind, a stream and the sample parameters into a ready format writer. Opus goes to
 * its own writer; the other kinds pick a framework format, have their depth checked, and receive
 * metadata and a quality index chosen by kind. The delicate part is ownership of the stream, which
 * must be freed exactly once whether or not a writer results. The depth passed to create() should
 * come from writtenDepth(), since create() refuses an unsupported depth instead of adjusting it.
 */
#include "ExportFormatWriters.h"

#include "OpusFileWriter.h"

namespace ExportFormatWriters
{
namespace
{
    constexpr int opusBitRate = 192000;

    juce::StringPairArray metadataFor (ExportWriterKind kind, const juce::String& comment)
    {
        juce::StringPairArray metadata;

        switch (kind)
        {
            case ExportWriterKind::wav:
                // The same text goes under three keys, because programs differ in which INFO entry
                // they read as the comment.
                metadata.set (juce::WavAudioFormat::riffInfoComment, comment);
                metadata.set (juce::WavAudioFormat::riffInfoComment2, comment);
                metadata.set (juce::WavAudioFormat::riffInfoComments, comment);
                break;
            case ExportWriterKind::oggVorbis:
                metadata.set (juce::OggVorbisAudioFormat::id3comment, comment);
                break;
            case ExportWriterKind::aiff:
                // The count tells the framework how many numbered notes to look for; the single
                // note therefore has index 0 in its keys.
                metadata.set ("NumCueNotes", "1");
                metadata.set ("CueNote0TimeStamp", "0");
                metadata.set ("CueNote0Identifier", "0");
                metadata.set ("CueNote0Text", comment);
                break;
            // No metadata here: FLAC is tagged after closing, the MP3 comment goes to the encoder,
            // and Opus receives its comment through its own create().
            case ExportWriterKind::flac:
            case ExportWriterKind::lameMp3:
            case ExportWriterKind::opus:
                break;
        }

        return metadata;
    }

    std::unique_ptr<juce::AudioFormat> frameworkFormatFor (ExportWriterKind kind)
    {
        switch (kind)
        {
            case ExportWriterKind::oggVorbis: return std::make_unique<juce::OggVorbisAudioFormat>();
            case ExportWriterKind::flac:      return std::make_unique<juce::FlacAudioFormat>();
            case ExportWriterKind::aiff:      return std::make_unique<juce::AiffAudioFormat>();
            // WAV is also the container of the MP3 stage. Opus is listed only to complete the
            // switch, as create() handles it earlier.
            case ExportWriterKind::wav:
            case ExportWriterKind::lameMp3:
            case ExportWriterKind::opus:      break;
        }

        return std::make_unique<juce::WavAudioFormat>();
    }

    // The lossless formats keep their first quality; Ogg Vorbis and FLAC take their highest.
    int qualityIndexFor (ExportWriterKind kind, juce::AudioFormat& writerFormat)
    {
        // A format without quality options gives -1 here, which the max raises to 0; a list of 11
        // options gives index 10.
        const auto lastOption = writerFormat.getQualityOptions().size() - 1;
        return kind == ExportWriterKind::oggVorbis || kind == ExportWriterKind::flac ? std::max (0, lastOption) : 0;
    }
}

std::unique_ptr<juce::AudioFormatWriter> create (ExportWriterKind kind, std::unique_ptr<juce::OutputStream> stream,
                                                 double sampleRate, int numChannels, int bitDepth,
                                                 const juce::String& comment)
{
    if (stream == nullptr || numChannels < 1)
        return nullptr;

    if (kind == ExportWriterKind::opus)
        return OpusFileWriter::create (std::move (stream), sampleRate, numChannels, opusBitRate, comment);

    const auto writerFormat = frameworkFormatFor (kind);

    // Ogg Vorbis encodes floats whatever the depth; the others hold only the depths they list.
    if (kind != ExportWriterKind::oggVorbis && ! writerFormat->getPossibleBitDepths().contains (bitDepth))
        return nullptr;

    // The framework takes a raw pointer, so the unique_ptr has to let go first. The refusals above
    // this line still leave the freeing to it; below, the outcome of createWriterFor() decides who
    // frees the stream.
    auto* target = stream.release();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        writerFormat->createWriterFor (target, sampleRate, (unsigned int) numChannels, bitDepth,
                                       metadataFor (kind, comment), qualityIndexFor (kind, *writerFormat)));

    // WAV and AIFF refuse before they take the stream; FLAC and Ogg Vorbis refuse after building
    // their writer, which frees the stream with it.
    const auto refusedBeforeTaking = kind != ExportWriterKind::oggVorbis && kind != ExportWriterKind::flac;

    // Deleting for FLAC or Ogg Vorbis as well would free the stream twice; not deleting for WAV
    // and AIFF would leak it and keep the file open.
    if (writer == nullptr && refusedBeforeTaking)
        delete target;

    return writer;
}

int writtenDepth (const ExportFormat& format, int requested)
{
    switch (format.writer)
    {
        case ExportWriterKind::flac:
            return format.depthAtOrAbove (requested);
        case ExportWriterKind::aiff:
            // An unoffered depth takes the last entry of the list, not the nearest one, so the
            // result relies on the table listing depths in ascending order.
            return format.offeredDepths().contains (requested) ? requested : format.offeredDepths().getLast();
        case ExportWriterKind::opus:
            return 32;
        case ExportWriterKind::wav:
        case ExportWriterKind::oggVorbis:
        case ExportWriterKind::lameMp3:
            break;
    }

    return requested;
}

int bytesPerSample (int bitDepth)
{
    switch (bitDepth)
    {
        case 8:  return 1;
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        // ExportFileWriter multiplies and divides by this value, so a 0 must not reach its part
        // arithmetic.
        default: return 0;
    }
}
}
