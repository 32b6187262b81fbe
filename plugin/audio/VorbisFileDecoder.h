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
    // refusal says why when it returns nothing (empty when the stream failed). A chained file, and
    // one with damage between its pages, is read from start to end without seeking: the system's
    // Ogg Vorbis file library, when it seeks through a chain to find its links and then cannot read
    // one, loses the headers of the links before it, and its seeking search for a file's end
    // takes damage in the middle for the end, so that the audio after it was lost unnoticed. Such
    // a file states no length.
    static std::unique_ptr<AudioFileDecoder> open (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream,
                                                   bool pagesEndEarly, bool withoutSeeking, juce::String& refusal);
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
    bool holePending = false;   // a gap met, not yet known to be damage or a link's end
    int lastLink = 0;           // the link of the last samples read

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorbisFileDecoder)
};
