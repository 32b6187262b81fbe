/*
 * Builds the encoder's argument list and reads its progress text. The two belong together: the
 * "-progress pipe:1" argument is what puts the lines progressPercent searches for on the output.
 */
#include "ReelEncoderCommand.h"

namespace ReelEncoderCommand
{
const char* const reelVideoCodec = "libx264";
const char* const reelVideoPreset = "medium";

juce::StringArray arguments (const juce::File& encoder, const juce::File& framesList,
                             const juce::File& audioFile, const juce::File& outputFile)
{
    // "-y" overwrites an existing output instead of asking, and "-shortest" ends the video with
    // the shorter of its two inputs.
    return { encoder.getFullPathName(),
             "-y",
             "-f", "concat", "-safe", "0", "-i", framesList.getFullPathName(),
             "-i", audioFile.getFullPathName(),
             "-vf", "scale=1080:1920:flags=lanczos,fps=30,format=yuv420p",
             "-c:v", reelVideoCodec, "-preset", reelVideoPreset, "-crf", "17",
             "-c:a", "aac", "-b:a", "256k",
             "-shortest",
             "-movflags", "+faststart",
             "-progress", "pipe:1",
             "-nostats",
             outputFile.getFullPathName() };
}

int progressPercent (const juce::String& output, double totalMicros)
{
    static const juce::String key ("out_time_ms=");
    const auto at = output.lastIndexOf (key);

    // Written as a negated comparison so that a NaN length is refused too.
    if (at < 0 || ! (totalMicros > 0.0))
        return -1;

    const auto rest = output.substring (at + key.length());
    const auto lineEnd = rest.indexOfChar ('\n');

    if (lineEnd < 0)
        return -1;

    const auto micros = rest.substring (0, lineEnd).trim().getDoubleValue();
    // 5,000,000 of 20,000,000 microseconds gives 25; the cast drops any fraction.
    return (int) juce::jlimit (0.0, 100.0, micros / totalMicros * 100.0);
}
}
