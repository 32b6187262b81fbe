#pragma once

#include "AudioFileDecoder.h"
#include "SafeFileInputStream.h"

#include <memory>
#include <vector>

// Decodes an Ogg Opus file through libopusfile, always at 48 kHz (Opus decodes at that rate
// whatever its encoder was given), as 32-bit floats. A gap in the pages is skipped and counted; the
// length the pages state is compared with what decoding produced, never used to size anything.
class OpusFileDecoder final : public AudioFileDecoder
{
public:
    // refusal says why when it returns nothing (empty when the stream failed).
    static std::unique_ptr<AudioFileDecoder> open (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream,
                                                   bool pagesEndEarly, juce::String& refusal);
    ~OpusFileDecoder() override;

    int decode (float* const* dest, int maxFrames) override;
    double getProgress() const override;

private:
    explicit OpusFileDecoder (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream);

    std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream;
    struct OggOpusFile* file = nullptr;
    std::vector<float> interleaved;
    juce::int64 framesDecoded = 0;
    bool finished = false;
    bool lengthCompared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpusFileDecoder)
};
