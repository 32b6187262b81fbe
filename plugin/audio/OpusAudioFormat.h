#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads Ogg Opus files (".opus") through the system's libopusfile; the framework carries no Opus
// codec of its own. Decoding only: createWriterFor always returns nullptr.
//
// Opus decodes at 48 kHz whatever the encoder was given, so every reader reports 48,000 Hz and
// 32-bit floating-point samples. A reader built on a SafeAudioFileStreams::SafeFileInputStream
// treats that stream's failure as a read error (readSamples returns false), never as the end; so
// is a stream that ends before its stated length (the rest is left silent).
class OpusAudioFormat final : public juce::AudioFormat
{
public:
    OpusAudioFormat();
    ~OpusAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

    using juce::AudioFormat::createWriterFor;

private:
    class Reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpusAudioFormat)
};
