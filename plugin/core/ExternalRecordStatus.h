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

    // The capture client's view of its session (the client writes, the panel reads), and the
    // outcome of the last take (the capture manager writes).
    std::atomic<bool> captureConnected { false };            // a session was accepted by the helper
    std::atomic<bool> captureStarting { false };             // the client is connecting
    std::atomic<int> captureErrorCode { 0 };                 // TavikCaptureIpc::CaptureError and the client's own 1, 3, 6
    std::atomic<int> lastCaptureAuthorization { 0 };         // the helper's permission, wire value
    std::atomic<int> captureSecondsRecorded { 0 };
    std::atomic<int> captureDroppedBlocks { 0 };             // blocks the helper refused during the last take
    std::atomic<int> captureMonitorOverruns { 0 };           // times the monitor fell half a ring behind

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
        captureConnected = false;
        captureStarting = false;
        captureErrorCode = 0;
        lastCaptureAuthorization = 0;
        captureSecondsRecorded = 0;
        captureDroppedBlocks = 0;
        captureMonitorOverruns = 0;
        monitorEnabled = true;
        monitorGain = 1.0f;
        monitorFillMs = 0;
        monitorUnderruns = 0;
        monitorDriftPpm = 0;
    }
};
