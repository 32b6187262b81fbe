#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

struct OggOpusEnc;

// Writes Ogg Opus through libopusenc, which the framework has no writer for. It takes float
// samples (its bit depth is 32), resamples them to Opus's 48 kHz itself and records the source
// rate in the header. The comment goes into the stream's tags as COMMENT.
//
// Threads: one writer is used by one thread.
class OpusFileWriter final : public juce::AudioFormatWriter
{
public:
    // Null when libopusenc refuses the rate or the channel count; the stream is freed then.
    static std::unique_ptr<OpusFileWriter> create (std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                   int numChannels, int bitRate, const juce::String& comment);

    // Drains the encoder, so the stream ends with a complete last page.
    ~OpusFileWriter() override;

    bool write (const int** samples, int numSamples) override;

private:
    OpusFileWriter (juce::OutputStream* stream, double sampleRate, int numChannels);

    static int writePage (void* user, const unsigned char* data, int bytes);
    static int closeStream (void* user);

    OggOpusEnc* encoder = nullptr;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpusFileWriter)
};
