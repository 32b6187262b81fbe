#pragma once

#include "commands/CommandHost.h"

#include "engine/block/RealtimeManager.h"

#include <memory>

// The editing commands' services over the engine that `engine` holds (the owner may replace it;
// every call goes to the current one).
//
// Threads: the message thread.
class EngineCommandHost : public CommandHost
{
public:
    EngineCommandHost (std::unique_ptr<RealtimeManager>& engineHolder, std::function<bool()> isStandaloneCheck)
        : engine (engineHolder), isStandalone (std::move (isStandaloneCheck))
    {
    }

    bool isStandaloneApplication() const override { return isStandalone(); }

    std::vector<WaveformPeak> computeTrackRangePeaks (int track, int numPeaks, float startPercent, float endPercent) override
    {
        return engine->computeTrackRangePeaks (track, numPeaks, startPercent, endPercent);
    }

    bool duplicateTrackAudio (int source, int target, std::function<void()> onAccepted, std::function<void()> onOvertaken) override
    {
        return engine->duplicateTrackAudio (source, target, std::move (onAccepted), std::move (onOvertaken));
    }

    bool deleteTrackAudio (int track, std::function<void()> onAccepted) override
    {
        return engine->deleteTrackAudio (track, std::move (onAccepted));
    }

    // Every import the editor starts replaces the track's chops.
    bool queueImport (const juce::String& path, int track) override { return engine->queueHandleFileDialogImport (path, track, false); }

private:
    std::unique_ptr<RealtimeManager>& engine;
    std::function<bool()> isStandalone;

    JUCE_DECLARE_NON_COPYABLE (EngineCommandHost)
};
