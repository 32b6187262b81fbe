#pragma once

#include <atomic>
#include <cstdint>

// Counters of the render pass for the views and the diagnostics report. Written by the audio
// thread, read anywhere.
struct RenderStatistics
{
    std::atomic<int> mostSplitStepsInOneBlock { 0 };
    std::atomic<int64_t> forcedStepsTotal { 0 };
    std::atomic<int> racksRenderedLastBlock { 0 };
    std::atomic<int64_t> nonFiniteBlocks { 0 };   // blocks in which a stage produced a NaN or an infinity

    void reset() noexcept
    {
        mostSplitStepsInOneBlock = 0;
        forcedStepsTotal = 0;
        racksRenderedLastBlock = 0;
        nonFiniteBlocks = 0;
    }
};
