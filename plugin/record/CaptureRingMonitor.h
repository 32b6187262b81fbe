#pragma once

#include "CaptureInputSink.h"

#include "core/ExternalRecordStatus.h"
#include "shared/PcmRing.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

// Carries the captured application's audio from the shared PCM ring into the engine's input FIFO
// while a ring is mapped, whether or not a take records, so that the user hears it. The ring is
// read through its own position word (monitorIndex); the helper never waits for it, so a monitor
// that falls more than half a ring behind jumps to 60 ms behind the newest audio instead.
//
// Threads: start and stop on the message thread; the "Browser Monitor Thread" copies every 3 ms
// and is the only writer of monitorIndex and of the sink. The buffers are sized at construction:
// nothing is allocated while it runs.
class CaptureRingMonitor
{
public:
    static constexpr int scratchFrames = 96000;
    static constexpr int passIntervalMs = 3;
    static constexpr int leadMilliseconds = 60;

    struct Ring
    {
        TavikCaptureIpc::PcmRingHeader* header = nullptr;
        std::uint32_t capacity = 0;
        std::uint32_t channels = 0;
        std::uint32_t dataOffset = 0;
    };

    CaptureRingMonitor (ExternalRecordStatus& status, CaptureInputSink& sink);
    ~CaptureRingMonitor();

    // Stops a running monitor, then reads the given (checked) ring on a new thread.
    void start (const Ring& ring);

    // Afterwards no thread reads the ring and the monitor is inactive.
    void stop();

    bool isSynced() const noexcept         { return synced.load(); }
    int getResyncCount() const noexcept    { return resyncCount.load(); }

private:
    class MonitorThread;

    void runPass();
    void align();
    void copyFrames (std::uint32_t from, std::uint32_t frames);
    void setInactive();

    ExternalRecordStatus& status;
    CaptureInputSink& sink;
    Ring ring;
    std::uint32_t seenFormatGeneration = 0;
    int seenSampleRate = 0;
    std::atomic<bool> synced { false };
    std::atomic<int> resyncCount { 0 };
    std::vector<float> planar[2];
    std::unique_ptr<MonitorThread> thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureRingMonitor)
};
