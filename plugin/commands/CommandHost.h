#pragma once

#include "core/WaveformPeak.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// What the editing commands need of the running plug-in beyond the session model and the engine's
// requests (CommandContext): the engine's track audio jobs and audio reads, and where the plug-in
// runs. The processor's EngineCommandHost implements it over the engine; tests give a stand-in.
//
// Threads: every call comes from the message thread.
class CommandHost
{
public:
    virtual ~CommandHost() = default;

    // True inside the standalone application, false inside a host.
    virtual bool isStandaloneApplication() const = 0;

    // Peaks of a range of the track's installed audio (see computeRangePeaks).
    virtual std::vector<WaveformPeak> computeTrackRangePeaks (int track, int numPeaks, float startPercent, float endPercent) = 0;

    // The engine's track audio jobs: false when refused (onAccepted not called), else onAccepted
    // has run. A duplicate whose audio part an import overtook calls onOvertaken later, on the
    // message thread, before its running flag clears.
    virtual bool duplicateTrackAudio (int source, int target, std::function<void()> onAccepted,
                                      std::function<void()> onOvertaken) = 0;
    virtual bool deleteTrackAudio (int track, std::function<void()> onAccepted) = 0;

    // Queues the import of a file onto a track (clamped to 0..8), behind a running import; false
    // when the engine's task ring dropped it.
    virtual bool queueImport (const juce::String& path, int track) = 0;
};
