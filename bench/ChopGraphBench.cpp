// The chop graphs' costliest drawing, which every drag step of the envelope graph repaints: the
// chop's waveform in 360 columns, plain and shaped by a full envelope with its fade out, at 100 and
// 200 %.

#include "ui/chopgraph/ChopWaveformColumns.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void chopGraphWaveformColumns (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    std::vector<WaveformPeak> peaks (360);

    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const auto a = 0.3f + 0.6f * std::abs (std::sin ((float) i * 0.05f));
        peaks[i] = { -a, a * 0.9f };
    }

    const ChopEnvelopeParameters envelope { 0.25f, 0.4f, 0.55f, 0.5f, -1.0f, 0.3f };
    juce::Image image (juce::Image::ARGB, juce::roundToInt (372 * scale), juce::roundToInt (182 * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawChopWaveformColumns (g, peaks, envelope, juce::Colour (0xfff8ca96), { 6.0f, 6.0f }, { 360.0f, 156.0f }, 2.0f, 0.005f,
                                 0.16f, 0.75f);
    }
}
}

BENCHMARK (chopGraphWaveformColumns)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
