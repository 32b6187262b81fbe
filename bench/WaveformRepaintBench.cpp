// A full repaint of a track page's waveform: peaks over the whole 1,408-px strip, eight lanes of
// saved chops, 64 chop markers and eight voices playing with their progress, painted at 100, 200 and
// 400 % scale into an image, the peak layer asked to repaint each time (it draws again only the
// columns whose look changed, so here it copies its picture). Goal: under 8 ms at 200 %. Beside it:
// the repaint after new peaks (a zoom step: every bar drawn again) and each layer painted alone.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=WaveformRepaint

#include "support/BusyWaveform.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int waveformWidth = 1408, waveformHeight = 137, waveformColumns = waveformWidth - 5;

std::deque<WaveformPeak> busyPeaks()
{
    std::deque<WaveformPeak> peaks;

    for (int i = 0; i < waveformColumns; ++i)
    {
        const auto level = 0.1f + 0.85f * std::exp (-(float) (i % 88) / 14.0f);
        peaks.push_back ({ -level, level * 0.9f });
    }

    return peaks;
}

std::unique_ptr<WaveformRenderStack> busyStack()
{
    auto stack = createWaveformRenderStack (busyPeaks(), waveformColumns, 3);
    stack->setBounds (0, 0, waveformWidth, waveformHeight);
    stack->setVisible (true);
    showBusyTrack (*stack);
    return stack;
}

juce::Image imageAtScale (const juce::Component& view, float scale)
{
    return { juce::Image::ARGB, (int) std::ceil ((float) view.getWidth() * scale),
             (int) std::ceil ((float) view.getHeight() * scale), true };
}

// Paints one part of the stack per iteration into an image at the benchmark's scale.
template <typename PaintPart>
void paintRepeatedly (benchmark::State& state, PaintPart&& paintPart)
{
    const auto scale = (float) state.range (0) / 100.0f;
    auto stack = busyStack();
    auto image = imageAtScale (*stack, scale);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintPart (*stack, g);
    }
}

void waveformRepaint (benchmark::State& state)
{
    paintRepeatedly (state, [] (WaveformRenderStack& stack, juce::Graphics& g)
    {
        stack.getDisplay().repaint();
        stack.paintEntireComponent (g, true);
    });
}

// What a zoom or scroll step costs: new peaks for the window, then the full repaint.
void waveformRepaintAfterNewPeaks (benchmark::State& state)
{
    const auto peaks = busyPeaks();

    paintRepeatedly (state, [&peaks] (WaveformRenderStack& stack, juce::Graphics& g)
    {
        stack.setPeaks (peaks, (int) peaks.size());
        stack.paintEntireComponent (g, true);
    });
}

// The layers one by one: the stack's own box backgrounds, then each of its three layers.
void boxBackgrounds (benchmark::State& state)
{
    paintRepeatedly (state, [] (WaveformRenderStack& stack, juce::Graphics& g) { stack.paint (g); });
}

void peakLayer (benchmark::State& state)
{
    paintRepeatedly (state, [] (WaveformRenderStack& stack, juce::Graphics& g)
    {
        stack.getDisplay().repaint();
        stack.getDisplay().paintEntireComponent (g, true);
    });
}

void highlightLayer (benchmark::State& state)
{
    paintRepeatedly (state, [] (WaveformRenderStack& stack, juce::Graphics& g) { stack.getHighlight().paintEntireComponent (g, true); });
}

void chopOverlay (benchmark::State& state)
{
    paintRepeatedly (state, [] (WaveformRenderStack& stack, juce::Graphics& g) { stack.getOverlay().paintEntireComponent (g, true); });
}
}

BENCHMARK (waveformRepaint)->Name ("WaveformRepaint/scalePercent")->Arg (100)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond);
BENCHMARK (waveformRepaintAfterNewPeaks)->Name ("WaveformRepaint/afterNewPeaks/scalePercent")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (boxBackgrounds)->Name ("WaveformRepaint/layer/boxBackgrounds/scalePercent")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (peakLayer)->Name ("WaveformRepaint/layer/peaks/scalePercent")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (highlightLayer)->Name ("WaveformRepaint/layer/highlight/scalePercent")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (chopOverlay)->Name ("WaveformRepaint/layer/chopOverlay/scalePercent")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
