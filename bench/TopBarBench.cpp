// The top bar's refresh, 30 times a second on the message thread: a poll that finds nothing
// changed (the usual case; it rebuilds no text's drawing and repaints nothing) and one that finds
// every track's outline to rebuild; and a whole repaint of the bar at 100 and 200 %, nine tracks
// holding audio. Goal: the idle poll well under 0.1 ms.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=TopBar

#include "support/ViewContextRig.h"

#include "ui/topbar/TopBarSection.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
struct LoadedBar
{
    LoadedBar()
    {
        rig.status->isStandalone = true;
        rig.session->activePage = 3;

        for (int t = 0; t < numTracks; ++t)
        {
            std::vector<WaveformPeak> peaks;

            for (int i = 0; i < 4000; ++i)
            {
                const auto level = 0.1f + 0.85f * std::exp (-(float) (i % 88) / 14.0f);
                peaks.push_back ({ -level, level });
            }

            rig.peaks.set (t, peaks, 48000 * 60);
            rig.engineFrame.trackHasAudio[(size_t) t] = true;
            rig.engineFrame.audioGeneration[(size_t) t] = 1;
            rig.session->getTrack (t).displayName.set ("Track " + juce::String (t));
        }

        rig.publish();
        rig.tick.tick();
        bar = std::make_unique<TopBarSection> (rig.context);
        bar->setBounds (0, 0, 1484, TopBarSection::height);
        bar->setVisible (true);
        bar->refresh();
    }

    ViewContextRig rig;
    std::unique_ptr<TopBarSection> bar;
};

void TopBarIdleRefresh (benchmark::State& state)
{
    LoadedBar loaded;

    for (auto _ : state)
        loaded.bar->refresh();
}

void TopBarRefreshRebuildingEveryOutline (benchmark::State& state)
{
    LoadedBar loaded;
    auto& jobs = loaded.rig.status->jobs;

    for (auto _ : state)
    {
        // A track duplicate that ends makes every outline rebuild on the next poll.
        jobs.trackDuplicateRunning = true;
        loaded.bar->refresh();
        jobs.trackDuplicateRunning = false;
        loaded.bar->refresh();
    }
}

void TopBarPaint (benchmark::State& state)
{
    LoadedBar loaded;
    const auto scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1484 * scale), juce::roundToInt (64 * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        loaded.bar->paintEntireComponent (g, false);
    }
}
}

BENCHMARK (TopBarIdleRefresh)->Unit (benchmark::kMicrosecond);
BENCHMARK (TopBarRefreshRebuildingEveryOutline)->Unit (benchmark::kMicrosecond);
BENCHMARK (TopBarPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
