#include "audio/FftwPlanner.h"
#include "audio/StretchFft.h"
#include "StretchTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSizes[] = { 40, 960, 2646, 5292, 5760 };

// Sizes a transform for a block and returns its analysis of a fixed noise block.
std::vector<StretchFft::Complex> analysisOf (int block)
{
    StretchFft fft;
    fft.setSize (block, block / 4);
    const auto input = StretchTestSignals::noise (block, (uint32_t) block);
    std::vector<StretchFft::Complex> spectrum ((size_t) fft.getBands());
    fft.analyse (input.data(), spectrum.data());
    return spectrum;
}
}

// Stretchers are configured on the message thread and on offline workers at once: their plans come
// from one planner, shared, and a transform made on any thread gives what one made alone gives.
TEST (FftwPlannerTest, PlansMadeOnManyThreadsAtOnceAreSharedAndTransformAlike)
{
    std::vector<std::vector<StretchFft::Complex>> alone;
    for (auto block : blockSizes)
        alone.push_back (analysisOf (block));

    constexpr int threadCount = 8;
    constexpr int sizeCount = (int) std::size (blockSizes);
    std::vector<std::vector<std::vector<StretchFft::Complex>>> results (threadCount);
    std::vector<fftwf_plan> plans (threadCount);
    std::atomic<int> waiting { threadCount };
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([&, t]
        {
            // Every thread starts planning at the same moment, each through the sizes in its own order.
            waiting.fetch_sub (1);
            while (waiting.load() > 0)
                std::this_thread::yield();

            plans[(size_t) t] = FftwPlanner::complexTransform (1536 + 2 * (t % 2), FFTW_FORWARD);
            results[(size_t) t].resize (sizeCount);
            for (int i = 0; i < sizeCount; ++i)
            {
                const int which = (i + t) % sizeCount;
                results[(size_t) t][(size_t) which] = analysisOf (blockSizes[which]);
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t)
    {
        EXPECT_EQ (plans[(size_t) t], FftwPlanner::complexTransform (1536 + 2 * (t % 2), FFTW_FORWARD)) << "thread " << t;
        for (int i = 0; i < sizeCount; ++i)
            EXPECT_EQ (results[(size_t) t][(size_t) i], alone[(size_t) i]) << "thread " << t << ", block " << blockSizes[i];
    }
}
