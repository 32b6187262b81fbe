#pragma once

#include "core/WaveformPeak.h"

#include <vector>

// The tracks' waveform peaks for the views: built off the audio thread by imports and the engine's
// audio swaps. The processor implements it over its display caches; a view copies what it draws.
//
// Threads: the message thread.
class PeakService
{
public:
    virtual ~PeakService() = default;

    // Whether the track's peaks were built, and a copy of them (empty until then).
    virtual bool hasPeaks (int track) const = 0;
    virtual std::vector<WaveformPeak> copyPeaks (int track) const = 0;
};
