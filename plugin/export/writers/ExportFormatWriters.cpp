#include "ExportFormatWriters.h"

#include "OpusFileWriter.h"

namespace ExportFormatWriters
{
namespace
{
    constexpr int opusBitRate = 192000;

    juce::StringPairArray metadataFor (ExportAudioFormat format, const juce::String& comment)
    {
        juce::StringPairArray metadata;

        switch (format)
        {
            case ExportAudioFormat::wav:
                metadata.set (juce::WavAudioFormat::riffInfoComment, comment);
                metadata.set (juce::WavAudioFormat::riffInfoComment2, comment);
                metadata.set (juce::WavAudioFormat::riffInfoComments, comment);
                break;
            case ExportAudioFormat::ogg:
                metadata.set (juce::OggVorbisAudioFormat::id3comment, comment);
                break;
            case ExportAudioFormat::aiff:
                metadata.set ("NumCueNotes", "1");
                metadata.set ("CueNote0TimeStamp", "0");
                metadata.set ("CueNote0Identifier", "0");
                metadata.set ("CueNote0Text", comment);
                break;
            case ExportAudioFormat::flac:
            case ExportAudioFormat::mp3:
            case ExportAudioFormat::opus:
                break;
        }

        return metadata;
    }

    std::unique_ptr<juce::AudioFormat> frameworkFormatFor (ExportAudioFormat format)
    {
        switch (format)
        {
            case ExportAudioFormat::ogg:  return std::make_unique<juce::OggVorbisAudioFormat>();
            case ExportAudioFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
            case ExportAudioFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case ExportAudioFormat::wav:
            case ExportAudioFormat::mp3:
            case ExportAudioFormat::opus: break;
        }

        return std::make_unique<juce::WavAudioFormat>();
    }

    // The lossless formats keep their first quality; Ogg Vorbis and FLAC take their highest.
    int qualityIndexFor (ExportAudioFormat format, juce::AudioFormat& writerFormat)
    {
        const auto lastOption = writerFormat.getQualityOptions().size() - 1;
        return format == ExportAudioFormat::ogg || format == ExportAudioFormat::flac ? std::max (0, lastOption) : 0;
    }
}

std::unique_ptr<juce::AudioFormatWriter> create (ExportAudioFormat format, std::unique_ptr<juce::OutputStream> stream,
                                                 double sampleRate, int numChannels, int bitDepth,
                                                 const juce::String& comment)
{
    if (stream == nullptr || numChannels < 1)
        return nullptr;

    if (format == ExportAudioFormat::opus)
        return OpusFileWriter::create (std::move (stream), sampleRate, numChannels, opusBitRate, comment);

    const auto writerFormat = frameworkFormatFor (format);

    // Ogg Vorbis encodes floats whatever the depth; the others hold only the depths they list.
    if (format != ExportAudioFormat::ogg && ! writerFormat->getPossibleBitDepths().contains (bitDepth))
        return nullptr;

    auto* target = stream.release();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        writerFormat->createWriterFor (target, sampleRate, (unsigned int) numChannels, bitDepth,
                                       metadataFor (format, comment), qualityIndexFor (format, *writerFormat)));

    // WAV and AIFF refuse before they take the stream; FLAC and Ogg Vorbis refuse after building
    // their writer, which frees the stream with it.
    const auto refusedBeforeTaking = format != ExportAudioFormat::ogg && format != ExportAudioFormat::flac;

    if (writer == nullptr && refusedBeforeTaking)
        delete target;

    return writer;
}
}
