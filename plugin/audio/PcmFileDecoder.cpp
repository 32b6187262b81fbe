/*
 * Turns a stream and its PcmLayout into a decoder that hands out the frames in order. open picks a
 * reader for the layout, gives it the stream to own and keeps a reference, so that decode can ask
 * the stream itself about failures. decode moves position through the frames present, and
 * getProgress is measured from it.
 */
#include "PcmFileDecoder.h"

#include "Float64PcmReader.h"
#include "ImportLimits.h"

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
std::unique_ptr<juce::AudioFormatReader> frameworkReader (SafeFileInputStream& stream, const PcmLayout& layout)
{
    // These bypass the rebuilt header, because rebuildHeader takes at most 4 bytes per sample.
    if (layout.bytesPerSample == 8 && layout.floatingPoint)
        return std::make_unique<Float64PcmReader> (&stream, layout);

    stream.showOnly (layout.rebuildHeader(), layout.dataStart, layout.framesPresent * layout.bytesPerFrame());

    if (layout.container == PcmLayout::Container::wav)
        return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (&stream, false));

    return std::unique_ptr<juce::AudioFormatReader> (juce::AiffAudioFormat().createReaderFor (&stream, false));
}
}

std::unique_ptr<AudioFileDecoder> PcmFileDecoder::open (std::unique_ptr<SafeFileInputStream> stream, const PcmLayout& layout)
{
    auto reader = frameworkReader (*stream, layout);

    if (reader == nullptr || stream->hasFailed())
        return nullptr;   // a reader not built leaves the stream to us

    auto& owned = *stream.release();   // the reader deletes it
    return std::unique_ptr<AudioFileDecoder> (new PcmFileDecoder (std::move (reader), owned, layout));
}

PcmFileDecoder::PcmFileDecoder (std::unique_ptr<juce::AudioFormatReader> r, SafeFileInputStream& s, const PcmLayout& layout)
    : reader (std::move (r)), stream (s)
{
    format.sampleRate = layout.sampleRate;
    format.channels = layout.channels;
    // The reader's depth is that of the rebuilt header: 12-bit samples, kept in 2 bytes, count as
    // 16.
    format.bitsPerSample = (int) reader->bitsPerSample;
    format.statedFrames = layout.framesStated;
    format.minimumFrames = layout.framesPresent;
    report.endsEarly = layout.framesPresent < layout.framesStated;

    if (layout.framesUnderstated >= 0)
        report.notes.add ("its header states " + ImportLimits::formatDuration (layout.framesUnderstated, layout.sampleRate)
                          + " of samples, but they run on to the end of the file; all " + ImportLimits::formatDuration (layout.framesPresent, layout.sampleRate)
                          + " were read");
}

int PcmFileDecoder::decode (float* const* dest, int maxFrames)
{
    // Comparing in 64 bits keeps the cast in range: at position 8192 of 10000, a request for 4096
    // gives 1808, and the next call 0.
    const auto frames = (int) juce::jmin ((juce::int64) maxFrames, format.minimumFrames - position);

    if (frames <= 0)
        return 0;

    const auto ok = reader->read (dest, format.channels, position, frames);

    if (stream.hasFailed() || ! ok)
    {
        // The 0 returned here also means the end of the samples; this flag tells the two apart.
        report.streamFailed = true;
        return 0;
    }

    position += frames;
    return frames;
}

double PcmFileDecoder::getProgress() const
{
    return format.minimumFrames > 0 ? (double) position / (double) format.minimumFrames : 1.0;
}
