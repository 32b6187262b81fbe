#pragma once

#include <atomic>

// Progress of the reel recorder's audio capture: written by the audio callback at the end of each
// block, read by the reel recorder.
struct ReelCaptureStatus
{
    std::atomic<int> capturedSamples { 0 };
    std::atomic<int> audioXruns { 0 };
    std::atomic<bool> sampleRateChanged { false };
    std::atomic<bool> captureComplete { false };

    void reset()
    {
        capturedSamples = 0;
        audioXruns = 0;
        sampleRateChanged = false;
        captureComplete = false;
    }
};
