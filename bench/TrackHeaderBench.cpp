// The track header's refresh, 30 times a second on the message thread while a track page shows:
// a poll that finds nothing changed (texts built and compared, nothing repainted), one whose
// separation progress moves the pill, and a whole repaint of the header at 100 and 200 %.
// Goal: the idle poll well under 0.1 ms.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=TrackHeader

#include "support/ViewContextRig.h"

#include "ui/header/TrackHeaderSection.h"

#include <benchmark/benchmark.h>

namespace
{
struct ShownHeader
{
    ShownHeader()
    {
        rig.session->activePage = 2;
        auto& track = rig.session->getTrack (1);
        track.displayName.set ("Dusty Break 92");
        track.originalTempo.originalTempo = 92.0f;
        track.stemMode.stemMode = 16 + 2 + 8;
        rig.status->stemEngineAvailable = true;
        rig.status->jobs.stemSeparationStatus[1] = 2;
        header = std::make_unique<TrackHeaderSection> (rig.context);
        header->setBounds (0, 0, 1484, 40);
        header->setVisible (true);
        header->refreshTrackInfo();
    }

    ViewContextRig rig;
    std::unique_ptr<TrackHeaderSection> header;
};

void TrackHeaderIdleRefresh (benchmark::State& state)
{
    ShownHeader shown;

    for (auto _ : state)
        shown.header->refreshTrackInfo();
}

void TrackHeaderRefreshMovingThePill (benchmark::State& state)
{
    ShownHeader shown;
    auto& jobs = shown.rig.status->jobs;
    jobs.stemSeparationStatus[1] = 1;
    jobs.stemsRequested[1] = true;
    int progress = 0;

    for (auto _ : state)
    {
        jobs.stemSeparationProgress[1] = (progress = (progress + 1) % 100);
        shown.header->refreshTrackInfo();
    }
}

void TrackHeaderPaint (benchmark::State& state)
{
    ShownHeader shown;
    const auto scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1484 * scale), juce::roundToInt (40 * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        shown.header->paintEntireComponent (g, false);
    }
}
}

BENCHMARK (TrackHeaderIdleRefresh)->Unit (benchmark::kMicrosecond);
BENCHMARK (TrackHeaderRefreshMovingThePill)->Unit (benchmark::kMicrosecond);
BENCHMARK (TrackHeaderPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
