#pragma once

#include "TrackCount.h"

#include <array>
#include <cstdint>

// What the engine knows of one track's audio that an export needs: whether audio is loaded, its
// length, the rate and depth of its source, and the stem audio it holds. The engine fills it on the
// message thread when an export is asked for; the export dialog and its dispatch read it.
struct ExportTrackFacts
{
    bool hasAudio = false;
    std::int64_t lengthFrames = 0;
    double sourceSampleRate = 0.0;        // the rate the audio is held at; 0 when unknown
    int sourceBitDepth = 16;              // 16 until an import sets it
    bool reversed = false;
    int heldStemSelection = 0;            // the normalised stem selection whose audio the engine holds
    std::int64_t stemBufferFrames = 0;    // frames of that stem audio
    double fileSampleRate = 0.0;          // the rate of the file the audio came from; 0 when unknown
};

struct ExportFacts
{
    std::array<ExportTrackFacts, numTracks> tracks {};
    double stemSampleRate = 0.0;          // rate of every stem the engine holds; 0 when none
};
