/*
 * Seeks once to the first wanted frame, then takes the file in order, one block of whole
 * interleaved frames at a time. Each block is split by channel: a sample's eight bytes are put in
 * host order, reinterpreted as a double, limited and narrowed into the caller's buffer.
 */
#include "Float64PcmReader.h"

#include <cfloat>
#include <cstring>

namespace
{
constexpr size_t blockBytes = 32768;
}

Float64PcmReader::Float64PcmReader (juce::InputStream* stream, const PcmLayout& l)
    : juce::AudioFormatReader (stream, l.container == PcmLayout::Container::wav ? "WAV file" : "AIFF file"),
      layout (l)
{
    sampleRate = layout.sampleRate;
    bitsPerSample = 64;
    lengthInSamples = layout.framesPresent;
    numChannels = (unsigned int) layout.channels;
    usesFloatingPointData = true;

    const auto frameBytes = (size_t) layout.bytesPerFrame();
    // Rounded down to whole frames, so no sample straddles two reads: 48-byte frames give 682 of
    // them, 32,736 bytes. A frame wider than blockBytes would round to zero, hence the minimum of
    // one.
    block.resize (juce::jmax (frameBytes, blockBytes / frameBytes * frameBytes));
}

bool Float64PcmReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    // Shortens numSamples to what the file still holds, so it can come back zero or negative.
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                       lengthInSamples);

    if (numSamples <= 0)
        return true;

    const auto frameBytes = layout.bytesPerFrame();

    if (! input->setPosition (layout.dataStart + startSampleInFile * frameBytes))
        return false;

    const auto framesPerBlock = (int) (block.size() / (size_t) frameBytes);

    while (numSamples > 0)
    {
        const auto frames = juce::jmin (framesPerBlock, numSamples);
        const auto wanted = frames * frameBytes;
        // A failed read returns a negative count; taken as zero, it keeps the fill below inside
        // the block.
        const auto got = juce::jmax (0, input->read (block.data(), wanted));
        std::memset (block.data() + got, 0, (size_t) (wanted - got));

        for (int c = 0; c < juce::jmin (numDestChannels, layout.channels); ++c)
        {
            // The pointers are typed int, but with usesFloatingPointData set the caller reads
            // floats from them.
            auto* dest = reinterpret_cast<float*> (destSamples[c]);

            if (dest == nullptr)
                continue;

            dest += startOffsetInDestBuffer;
            const auto* source = reinterpret_cast<const juce::uint8*> (block.data()) + c * 8;

            for (int i = 0; i < frames; ++i, source += frameBytes)
            {
                const auto bits = layout.littleEndian ? juce::ByteOrder::littleEndianInt64 (source)
                                                      : juce::ByteOrder::bigEndianInt64 (source);
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                // Limited first: a double beyond the float range does not convert. NaNs stay
                // for the import's repair to count.
                dest[i] = (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, value);
            }
        }

        startOffsetInDestBuffer += frames;
        numSamples -= frames;
    }

    return true;
}
