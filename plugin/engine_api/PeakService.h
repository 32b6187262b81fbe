#pragma once

#include "core/WaveformPeak.h"

#include <vector>

// The tracks' waveform peaks for the views: built off the audio thread by imports and the engine's
// audio swaps. The processor implements it over its display caches and the engine's range-peak
// pyramids; a view copies what it draws.
//
// Threads: the message thread.
class PeakService
{
public:
    virtual ~PeakService() = default;

    // Whether the track's peaks were built, and a copy of them (empty until then).
    virtual bool hasPeaks (int track) const = 0;
    virtual std::vector<WaveformPeak> copyPeaks (int track) const = 0;

    // Goes up by one each time the track's display peaks are replaced.
    virtual int peaksRevision (int track) const = 0;

    // numPeaks {min, max} over a range of the track's audio given in percent (empty without audio
    // or for an empty range); the same as a raw scan of the samples, read from the pyramid built
    // with the audio.
    virtual std::vector<WaveformPeak> rangePeaks (int track, int numPeaks, float startPercent, float endPercent) const = 0;

    // Length in samples of the track's audio, from the one record the engine publishes for it (the
    // buffer and its length together); 0 without audio.
    virtual int audioLength (int track) const = 0;
};
