#pragma once

#include <atomic>

// The processor's reel status. The capture fields are written by the audio callback at the end of
// each block; the session fields by the reel session's start, stop and abort (message thread) and
// by its recording thread. The reel recorder card reads them all.
struct ReelCaptureStatus
{
    std::atomic<int> capturedSamples { 0 };
    std::atomic<int> audioXruns { 0 };
    std::atomic<bool> sampleRateChanged { false };
    std::atomic<bool> captureComplete { false };   // the maximum reel length was reached

    std::atomic<bool> recordingActive { false };
    std::atomic<bool> finalizing { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<int> exportProgress { 0 };          // 0..100
    std::atomic<int> droppedFrames { 0 };           // due frames that found no free slot
    std::atomic<int> errorCode { 0 };               // ReelErrorCode
    std::atomic<bool> savedUnshown { false };       // the saved reel could not be shown in a file manager
    std::atomic<float> capturePaintPeakMs { 0.0f };
    std::atomic<float> frameEncodePeakMs { 0.0f };

    void reset()
    {
        capturedSamples = 0;
        audioXruns = 0;
        sampleRateChanged = false;
        captureComplete = false;
        recordingActive = false;
        finalizing = false;
        cancelRequested = false;
        exportProgress = 0;
        droppedFrames = 0;
        errorCode = 0;
        savedUnshown = false;
        capturePaintPeakMs = 0.0f;
        frameEncodePeakMs = 0.0f;
    }
};
