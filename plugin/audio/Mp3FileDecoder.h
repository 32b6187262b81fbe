#pragma once

#include "AudioFileDecoder.h"
#include "SafeFileInputStream.h"

#include <memory>
#include <vector>

struct mpg123_handle_struct;

// Decodes MPEG audio (MP3, and layers I and II) through libmpg123, which counts MPEG-2 and 2.5
// frames right, reads free-format streams and resynchronises over damage. The length comes from
// decoding; an Info, Xing or VBRI frame count is the stated length it is compared with (handed to
// the library, which trims to it, only when the file is big enough to hold that many frames).
// Joined files are read on while their parts keep one rate and channel count; a run of whole
// frames that changes them ends the audio, and the report says what was left out. A single frame
// whose damaged header names another format is skipped and counted as damage, as is junk longer
// than the library searches past (found past by a search of our own); junk to the end is no cut.
class Mp3FileDecoder final : public AudioFileDecoder
{
public:
    // Opens the stream whose first frame (or ID3 tag) is at start; refusal says why when it
    // returns nothing (empty when the stream failed).
    static std::unique_ptr<AudioFileDecoder> open (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream,
                                                   juce::int64 start, juce::String& refusal);
    ~Mp3FileDecoder() override;

    int decode (float* const* dest, int maxFrames) override;
    double getProgress() const override;

private:
    explicit Mp3FileDecoder (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream);

    bool readFormat (long& rate, int& channels);
    void formatChanged (juce::int64 position);

    // After more junk than the library searches: reopens it at the next run of frames.
    enum class Resumed { yes, atTheEnd, no };
    Resumed resumeAtNextRun (juce::int64 position);

    std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream;
    mpg123_handle_struct* handle = nullptr;
    std::vector<float> interleaved;
    juce::int64 audioStart = 0;       // the file offset the stream's view begins at
    juce::int64 fileLength = 0;
    juce::int64 framesDecoded = 0;
    juce::int64 skippingFrom = -1;   // from this position on, frames in another format are dropped
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3FileDecoder)
};
