#pragma once

#include <atomic>

// External Record status that the processor keeps for the capture client, the monitor path and
// the External Record panel. Availability is written by boot; the take flags by the panel, the
// capture manager and the import follow-up; the rest by the capture objects.
struct ExternalRecordStatus
{
    std::atomic<bool> captureCompanionAvailable { false };   // helper installed and system supported
    std::atomic<bool> captureSystemSupported { false };      // the system can capture per process
    std::atomic<bool> captureTakeRendering { false };        // a take has been handed to the import
    std::atomic<bool> captureTakeHeld { false };             // a finished take waits to be imported
    std::atomic<bool> captureMonitorActive { false };
    std::atomic<bool> captureRecording { false };
    std::atomic<bool> externalRecordOpen { false };          // the panel is open; blocks page changes

    // The monitor of the captured input: its switch and gain (the panel), and what the engine's
    // reader reports of it (the FIFO's fill, the blocks it ran short, the ratio trim).
    std::atomic<bool> monitorEnabled { true };
    std::atomic<float> monitorGain { 1.0f };
    std::atomic<int> monitorFillMs { 0 };
    std::atomic<int> monitorUnderruns { 0 };
    std::atomic<int> monitorDriftPpm { 0 };

    void reset()
    {
        captureTakeRendering = false;
        captureTakeHeld = false;
        captureMonitorActive = false;
        captureRecording = false;
        externalRecordOpen = false;
        monitorEnabled = true;
        monitorGain = 1.0f;
        monitorFillMs = 0;
        monitorUnderruns = 0;
        monitorDriftPpm = 0;
    }
};
