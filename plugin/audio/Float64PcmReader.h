#pragma once

#include "PcmHeaderCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// Reads the 64-bit floating-point samples of a checked WAV or AIFF-C file, which the framework's
// readers do not decode, as 32-bit floats. Owns its stream like any reader; a short read leaves
// silence in place of what is missing.
class Float64PcmReader final : public juce::AudioFormatReader
{
public:
    Float64PcmReader (juce::InputStream* stream, const PcmLayout& layout);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    PcmLayout layout;
    std::vector<char> block;   // whole frames, read at a time

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Float64PcmReader)
};
