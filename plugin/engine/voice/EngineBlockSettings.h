#pragma once

#include <array>

// The processor's values that triggering and rendering read, copied once at block start so that a
// block sees one consistent set. Audio thread only.
struct EngineBlockSettings
{
    int activePage = 1;   // 0 the performance page, 1..9 the track pages
    int shownTrack = 0;
    bool performanceOverlap = false;
    bool forceMidiHold = true;
    bool disableGainReduction = false;
    bool disableLimiter = false;
    bool exploreActive = false;
    bool activeUseReverb = false;   // the active track's reverb switch
    int activeReverbType = 1;       // 1 the plain reverb unit, otherwise the filtered one

    float chopFadeInSeconds = 0.0f;
    float chopFadeOutSeconds = 0.005f;
    float declickFadeSeconds = 0.015f;
    float loopCrossfadeSeconds = 0.003f;
    float retriggerCrossfadeSeconds = 0.005f;

    bool exportRunning = false;
    bool exportCancelRequested = false;
    bool importRunning = false;
    bool importCancelRequested = false;
    bool fastResampleOnImport = false;   // the import converts with the fast quality
    bool resampleRunning = false;
    bool reversalRunning = false;
    bool reimportsPending = false;   // a restore's re-imports are queued or running
    bool performanceHostStopped = false;

    std::array<int, 9> triggerModes { 2, 2, 2, 2, 2, 2, 2, 2, 2 };

    // An export, import or resample runs (or is being cancelled): the poly path stands still.
    bool isBusy() const noexcept
    {
        return exportRunning || exportCancelRequested || importRunning || importCancelRequested || resampleRunning;
    }

    // Triggers are dropped meanwhile.
    bool blocksTriggers() const noexcept
    {
        return importRunning || resampleRunning || reversalRunning || performanceHostStopped;
    }
};
