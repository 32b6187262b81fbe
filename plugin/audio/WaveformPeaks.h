#pragma once

#include "audio/WaveformPeakCache.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// count {min, max} entries over all channels of audio: entry i covers samples [i * s, (i + 1) * s)
// with s = samples / count, the last entry running to the end. Both values start at 0, so a minimum
// is never above 0 and a maximum never below. Empty for an empty buffer or a count of 0 or less.
std::vector<WaveformPeak> computeWaveformPeaks (const juce::AudioBuffer<float>& audio, int count);

// The same over [startSample, endSample) of audio (the range clamped to the buffer).
std::vector<WaveformPeak> computeWaveformPeaks (const juce::AudioBuffer<float>& audio, int startSample, int endSample, int count);
