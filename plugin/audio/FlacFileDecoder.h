#pragma once

#include "AudioFileDecoder.h"
#include "SafeFileInputStream.h"

#include <memory>
#include <vector>

// Decodes a FLAC file through libFLAC, which reports what the framework's reader hides: frames
// that are damaged or lost (counted), a stream that ends before STREAMINFO's length (ends early),
// a stream with no audio frame at all (refused) and frames whose bit depth differs from
// STREAMINFO's (each frame is scaled by its own depth, and the notice says so), and a stream whose
// metadata blocks state more bytes than the file holds (refused before libFLAC sizes a seek table
// from that statement). Files joined one after the other are read part by part while they keep
// one rate and channel count; a part that changes them ends the audio, and the report names what
// was left out.
class FlacFileDecoder final : public AudioFileDecoder
{
public:
    // Opens the stream whose "fLaC" marker is at start; refusal says why when it returns nothing.
    static std::unique_ptr<AudioFileDecoder> open (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream,
                                                   juce::int64 start, juce::String& refusal);

    // Opens FLAC in an Ogg file. Only its first link is read: the page walk saw `links` links, and
    // the report names the ones left out; pagesEndEarly is the walk's finding of a cut file.
    static std::unique_ptr<AudioFileDecoder> openOgg (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream,
                                                      bool pagesEndEarly, int links, juce::String& refusal);
    ~FlacFileDecoder() override;

    int decode (float* const* dest, int maxFrames) override;
    double getProgress() const override;

private:
    struct Part;

    FlacFileDecoder (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream, bool inOgg);

    static std::unique_ptr<FlacFileDecoder> openAt (std::unique_ptr<FlacFileDecoder> decoder, juce::int64 start, juce::String& refusal);

    bool startPart (juce::int64 start);
    bool decodeNextFrame();
    bool continueWithJoinedPart();
    void finishPart();
    void takeFrame (int frames, int bits, const int* const* samples);

    std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream;
    std::unique_ptr<Part> part;
    std::vector<std::vector<float>> pending;   // a decoded frame not yet handed out
    int pendingFrames = 0, pendingRead = 0;
    juce::int64 framesDecoded = 0;             // over every part, handed out or pending
    juce::int64 partFramesStated = 0;
    juce::int64 partFramesDecoded = 0;
    bool finished = false;
    bool depthDiffers = false;
    const bool inOgg;
    int oggLinksLeftOut = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacFileDecoder)
};
