#pragma once

#include "audio/WaveformPeakCache.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Exactly numPeaks (min, max) pairs over the samples between two percentages of the audio, each
// starting from 0 and taken over every channel; the last window takes the remainder and windows
// past the range's end give (0, 0). Empty when no peaks are asked for, the audio is empty or the
// range is empty after clamping into 0..100 (a percentage that is not finite counts as 0).
std::vector<WaveformPeak> computeRangePeaks (const juce::AudioBuffer<float>& audio, int numPeaks, float startPercent, float endPercent);
