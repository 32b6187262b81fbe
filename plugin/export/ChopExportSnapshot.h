#pragma once

#include "core/StemCacheRecord.h"
#include "core/TrackCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

// The tracks' audio a chop export cuts its chops from, taken at launch. The buffers are never
// written once shared, so the engine's launch, the thread and the render read them without locks;
// whoever drops the last hold frees them.
using ExportTrackBuffers = std::array<std::shared_ptr<const juce::AudioBuffer<float>>, numTracks>;

// A cached stem file the export thread decodes (through the stem cache's reader) in place of a
// buffer: used for a track that plays one stem alone.
struct ChopExportTrackSource
{
    bool isValid = false;
    juce::String stemName;             // "Drums", for the texts
    juce::String stemFilePath;
    StemFileDescriptor entry;          // what the stem cache recorded for the file
    int trackChannels = 2;             // the track's: a stem of it holds at most max (2, these)
    bool isReversed = false;           // the track plays reversed: so does the stem
};

using ChopExportTrackSources = std::array<ChopExportTrackSource, numTracks>;
