#pragma once

#include "audio/WaveformPeakCache.h"

#include <vector>

// What the editing commands need of the running plug-in beyond the session model: the engine's
// queue and audio reads, and where the plug-in runs. The processor implements it; tests give a
// stand-in.
//
// Threads: every call comes from the message thread.
class CommandHost
{
public:
    virtual ~CommandHost() = default;

    // True inside the standalone application, false inside a host.
    virtual bool isStandaloneApplication() const = 0;

    // Hands a saved chop's trigger to the engine as given.
    virtual void queueTriggerSavedChop (int track, int savedChopIndex) = 0;

    // Peaks of a range of the track's installed audio (see computeRangePeaks).
    virtual std::vector<WaveformPeak> computeTrackRangePeaks (int track, int numPeaks, float startPercent, float endPercent) = 0;
};
