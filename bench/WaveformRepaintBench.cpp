// A full repaint of a track page's waveform: peaks over the whole 1,408-px strip, eight lanes of
// saved chops, 64 chop markers and eight voices playing with their progress, painted at 100, 200 and
// 400 % scale into an image, the peak layer's buffer redrawn each time. Goal: under 8 ms at 200 %.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=WaveformRepaint

#include "ui/waveform/SavedChopLanes.h"
#include "ui/waveform/WaveformRenderStack.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
std::unique_ptr<WaveformRenderStack> busyStack()
{
    constexpr int width = 1408, height = 137, columns = width - 5;
    std::deque<WaveformPeak> peaks;

    for (int i = 0; i < columns; ++i)
    {
        const auto level = 0.1f + 0.85f * std::exp (-(float) (i % 88) / 14.0f);
        peaks.push_back ({ -level, level * 0.9f });
    }

    auto stack = createWaveformRenderStack (std::move (peaks), columns, 3);
    stack->setBounds (0, 0, width, height);
    stack->setVisible (true);

    // Eight chops stacked over each other, so they take eight lanes, and a few beside them.
    std::vector<SavedChopBox> boxes;

    for (int i = 0; i < 8; ++i)
        boxes.push_back ({ 0.05f + 0.01f * (float) i, 0.45f - 0.01f * (float) i, i, 0, 1 });

    for (int i = 0; i < 8; ++i)
        boxes.push_back ({ 0.5f + 0.06f * (float) i, 0.55f + 0.06f * (float) i, 8 + i, 0, 1 });

    packSavedChopLanes (boxes);
    stack->setSavedChopBoxes (boxes);

    std::vector<ChopMarker> markers;

    for (int i = 0; i < 64; ++i)
        markers.push_back ({ (float) i / 64.0f, i % 9 == 0, i % 17 == 0 });

    stack->setChopMarkers (markers);

    std::array<VoicePlayhead, 8> voices {};
    std::array<PlayingRange, 8> ranges {};

    for (size_t v = 0; v < 8; ++v)
    {
        voices[v] = { boxes[v].start, boxes[v].end, (int) v, false, -1, false, 0, 1, true };
        ranges[v] = { boxes[v].start, boxes[v].start + (boxes[v].end - boxes[v].start) * 0.6f, true };
    }

    stack->setVoicePlayheads (voices);
    stack->setPlayingRanges (ranges);
    return stack;
}

void waveformRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    auto stack = busyStack();
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) stack->getWidth() * scale),
                       (int) std::ceil ((float) stack->getHeight() * scale), true);

    for (auto _ : state)
    {
        stack->getDisplay().repaint();   // the peak layer's buffer is redrawn too
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        stack->paintEntireComponent (g, true);
    }
}
}

BENCHMARK (waveformRepaint)->Name ("WaveformRepaint/scalePercent")->Arg (100)->Arg (200)->Arg (400)->Unit (benchmark::kMillisecond);
