#include "engine/block/CaptureMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The monitor's FIFO between two real threads: a writer in uneven chunks and the audio thread's
// copy into the staging buffer. Every frame arrives once and in order; small enough for the
// ThreadSanitizer build.

TEST (CaptureMonitorFifo, EveryFrameCrossesOnceInOrder)
{
    constexpr int total = 400000;
    CaptureMonitor monitor;
    monitor.prepare (48000.0, 512);
    monitor.announceFormat (48000);

    std::thread writer ([&monitor]
    {
        std::vector<float> chunk (997);
        int written = 0;

        for (int round = 0; written < total; ++round)
        {
            const auto size = std::min (total - written, 1 + (round * 389) % 997);

            for (int i = 0; i < size; ++i)
                chunk[(size_t) i] = (float) (written + i);

            const float* channels[] = { chunk.data() };
            written += monitor.writeInput (channels, 1, size);
            std::this_thread::yield();
        }
    });

    auto& staging = monitor.getStagingBuffer();
    int received = 0;
    int mismatches = 0;

    for (int round = 0; received < total; ++round)
    {
        monitor.copyCaptureInputToStaging (1 + (round * 613) % staging.getNumSamples());
        const auto filled = monitor.fillFrames.load();

        for (int i = 0; i < filled; ++i)
            for (int c = 0; c < 2; ++c)
                mismatches += staging.getSample (c, i) != (float) (received + i) ? 1 : 0;

        received += filled;
        monitor.fillFrames = 0;
        std::this_thread::yield();
    }

    writer.join();
    EXPECT_EQ (received, total);
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (monitor.getInputFill(), 0);
}
