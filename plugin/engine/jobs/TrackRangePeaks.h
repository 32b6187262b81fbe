#pragma once

#include "audio/PeakPyramid.h"
#include "audio/WaveformPeakCache.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Exactly numPeaks (min, max) pairs over the samples between two percentages of the audio, each
// starting from 0 and taken over every channel. Window i starts i steps into the range (a step is
// the range's length over numPeaks, at least one sample) and the last window takes the remainder;
// every window is clamped to the range, so one that starts past its end gives (0, 0). Empty when
// no peaks are asked for, the audio is empty or the range is empty after clamping into 0..100 (a
// percentage that is not finite counts as 0).
//
// `pyramid`, when given, must have been built over `audio`: the result is the same, read from its
// blocks and the raw samples at each window's edges.
std::vector<WaveformPeak> computeRangePeaks (const juce::AudioBuffer<float>& audio, int numPeaks, float startPercent, float endPercent,
                                             const PeakPyramid* pyramid = nullptr);
