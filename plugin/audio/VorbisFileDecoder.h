#pragma once

#include "AudioFileDecoder.h"
#include "SafeFileInputStream.h"

#include <memory>

// Decodes an Ogg Vorbis file (chained links of one format included) through libvorbisfile. Its
// reports reach the import: a gap in the pages is skipped and counted, and the length the last
// page states is compared with what decoding produced, never used to size anything: decoding a
// little past it is named in the notice, decoding to more than twice it refuses the file (headers
// that do not describe the packets, such as edited block sizes, turn every sample to noise).
class VorbisFileDecoder final : public AudioFileDecoder
{
public:
    // refusal says why when it returns nothing (empty when the stream failed).
    static std::unique_ptr<AudioFileDecoder> open (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream,
                                                   bool pagesEndEarly, juce::String& refusal);
    ~VorbisFileDecoder() override;

    int decode (float* const* dest, int maxFrames) override;
    double getProgress() const override;

private:
    struct File;

    explicit VorbisFileDecoder (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream);

    std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream;
    std::unique_ptr<File> file;
    juce::int64 framesDecoded = 0;
    bool finished = false;
    bool lengthCompared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorbisFileDecoder)
};
