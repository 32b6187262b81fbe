// One reel frame as a recording takes it: the recorder card's canvas (nine tracks of eight saved
// chops, the busiest reel there is) painted into a frame of the ring at 1080 x 1920 (HD) or
// 540 x 960, and that frame encoded as the recording thread's encoders write it (a JPEG at the
// session's quality, into a file). The frame budget at 30 frames a second is 33 ms: the goal is each
// part under it at the 99th percentile on one core. The counters are percentiles of 300 frames in
// milliseconds of the thread's own CPU time (cpu_p50_ms, cpu_p99_ms: what a frame costs, whatever
// else the machine runs) and of the wall clock (wall_p99_ms); run it pinned to one core:
//     taskset -c 3 build-dir/bench/tavik_bench --benchmark_filter=ReelFrame

#include "BenchSupport.h"

#include "support/ViewContextRig.h"

#include "export/ReelFrameEncodeJob.h"
#include "platform/linux/PrivateFiles.h"
#include "ui/reel/ReelCanvas.h"
#include "ui/reel/ReelRecorderLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
struct BusyReel
{
    BusyReel()
    {
        rig.session->activePage = 0;

        for (int t = 0; t < numTracks; ++t)
        {
            Model::SavedChops pool;
            pool.count = 8;

            for (int i = 0; i < pool.count; ++i)
            {
                pool.chops[(size_t) i].startPercent = 11.0 * i;
                pool.chops[(size_t) i].endPercent = 11.0 * i + 9.0;
            }

            pool.revision = rig.session->getTrack (t).savedChops.get().revision + 1;
            rig.session->getTrack (t).savedChops.store (pool);
            rig.session->getTrack (t).displayName.set ("Track " + juce::String (t + 1) + " Loop");
        }

        canvas = std::make_unique<ReelCanvas> (rig.context);
        canvas->setBounds (ReelRecorderLayout::compute (1484, 790, numTracks).preview);
        canvas->setVisible (true);

        // The canvas and its strips build their tiles over the tick's first refreshes.
        for (int i = 0; i < 6; ++i)
            rig.tick.tick();
    }

    void paintFrame (juce::Image& frame) const   { canvas->paintFrame (frame); }

    ViewContextRig rig;
    std::unique_ptr<ReelCanvas> canvas;
};

// Each frame's CPU and wall times, in milliseconds.
struct FrameTimes
{
    template <typename Work>
    void measure (Work&& work)
    {
        const auto cpuStart = threadSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        work();
        wall.push_back (juce::Time::getMillisecondCounterHiRes() - wallStart);
        cpu.push_back (1000.0 * (threadSeconds() - cpuStart));
    }

    void report (benchmark::State& state)
    {
        if (cpu.empty())
            return;

        state.counters["cpu_p50_ms"] = percentile (cpu, 0.50);
        state.counters["cpu_p99_ms"] = percentile (cpu, 0.99);
        state.counters["wall_p99_ms"] = percentile (wall, 0.99);
    }

    static double percentile (std::vector<double>& millis, double p)
    {
        std::sort (millis.begin(), millis.end());
        return millis[std::min (millis.size() - 1, (size_t) (p * (double) millis.size()))];
    }

    std::vector<double> cpu, wall;
};

juce::Image frameOf (bool hd)
{
    return { juce::Image::ARGB, hd ? 1080 : 540, hd ? 1920 : 960, true };   // as the frame ring holds them
}

void ReelFramePaint (benchmark::State& state)
{
    BusyReel reel;
    auto frame = frameOf (state.range (0) != 0);
    FrameTimes times;

    for (auto _ : state)
        times.measure ([&] { reel.paintFrame (frame); });

    times.report (state);
}

void ReelFrameEncode (benchmark::State& state)
{
    const auto hd = state.range (0) != 0;
    BusyReel reel;
    auto frame = frameOf (hd);
    reel.paintFrame (frame);
    const PrivateTemporaryFolder folder ("TavikReelFrameBench_");
    const auto file = folder.getFolder().getChildFile ("frame.jpg");
    FrameTimes times;

    for (auto _ : state)
        times.measure ([&] { benchmark::DoNotOptimize (ReelFrameEncodeJob::writeJpeg (frame, file, hd ? 0.92f : 0.85f)); });

    times.report (state);
}
}

BENCHMARK (ReelFramePaint)->Arg (1)->Arg (0)->ArgName ("hd")->Iterations (300)->Unit (benchmark::kMillisecond);
BENCHMARK (ReelFrameEncode)->Arg (1)->Arg (0)->ArgName ("hd")->Iterations (300)->Unit (benchmark::kMillisecond);
