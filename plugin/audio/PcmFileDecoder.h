#pragma once

#include "AudioFileDecoder.h"
#include "PcmHeaderCheck.h"
#include "SafeFileInputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Decodes the samples of a WAV or AIFF file that PcmHeaderCheck accepted. The framework's reader of
// the format sees a rebuilt header and the samples only (Float64PcmReader reads 64-bit floats), so
// it never parses the file's other chunks. The header check has already counted the frames the
// file holds: that is the length, exactly.
class PcmFileDecoder final : public AudioFileDecoder
{
public:
    // Empty when no reader could be built on the stream.
    static std::unique_ptr<AudioFileDecoder> open (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream,
                                                   const PcmLayout& layout);

    int decode (float* const* dest, int maxFrames) override;
    double getProgress() const override;

private:
    PcmFileDecoder (std::unique_ptr<juce::AudioFormatReader> reader, SafeAudioFileStreams::SafeFileInputStream& stream,
                    const PcmLayout& layout);

    std::unique_ptr<juce::AudioFormatReader> reader;
    SafeAudioFileStreams::SafeFileInputStream& stream;   // owned by the reader
    juce::int64 position = 0;
};
