#pragma once

#include <juce_core/juce_core.h>

// How the video encoder (ffmpeg) is asked to make a reel, and what its progress lines say.
namespace ReelEncoderCommand
{
    extern const char* const reelVideoCodec;    // "libx264"
    extern const char* const reelVideoPreset;   // "medium"

    // The whole argument vector, the encoder's own path first: the concat list's pictures and the
    // session's audio become a 1080 x 1920 H.264 and AAC video at 30 frames a second, with its
    // progress as key=value lines on the standard output.
    juce::StringArray arguments (const juce::File& encoder, const juce::File& framesList,
                                 const juce::File& audioFile, const juce::File& outputFile);

    // The progress in percent (0..100) that the encoder's output reports: the last complete
    // "out_time_ms=" line (microseconds, despite its name) against the reel's length; -1 when
    // the output holds no complete such line or the length is not above 0.
    int progressPercent (const juce::String& output, double totalMicros);
}
