#pragma once

#include "core/TrackCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

// The tracks' audio a chop export cuts its chops from, taken at launch. The buffers are never
// written once shared, so the engine's launch, the thread and the render read them without locks;
// whoever drops the last hold frees them.
using ExportTrackBuffers = std::array<std::shared_ptr<const juce::AudioBuffer<float>>, numTracks>;

// A cached stem file the export thread decodes in place of a buffer: used for a track that plays
// one stem alone.
struct ChopExportTrackSource
{
    bool isValid = false;
    juce::String stemFilePath;
    juce::String stemFileMd5;          // 32 lowercase hexadecimal characters
    juce::int64 numSamples = 0;
    double sampleRate = 0.0;           // carried along; nothing compares it
    float peakScale = 1.0f;
    bool isReversed = false;           // the track plays reversed: so does the stem
};

using ChopExportTrackSources = std::array<ChopExportTrackSource, numTracks>;
