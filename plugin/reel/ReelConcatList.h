#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The video encoder's concat list of a reel session (frames.txt): every frame file with the time
// it stays on screen, so that the pictures keep to the audio they were painted beside.
namespace ReelConcatList
{
    // "frame" + the number padded to six digits + ".jpg".
    juce::String frameFileName (int frameNumber);

    // For frame i "file 'frameNNNNNN.jpg'" and "duration d" (six decimals), d the time to the
    // next frame; the last frame lasts until the audio ends, at least 1/30 s. Then the last
    // frame's file line once more (the concat reader ignores the last duration otherwise). Lines
    // end in CR LF. Empty without frames.
    juce::String build (const std::vector<double>& frameTimes, double recordedSeconds);
}
