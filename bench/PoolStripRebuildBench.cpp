// A pool strip's rebuild, as an edge drag on the waveform asks for one every 100 ms: every tile
// deleted and made again, with its thumbnail's peaks read from the min/max pyramid of a 10-minute
// stereo track at 48 kHz (as the engine's peak service reads them), for a pool of 19 chops and the
// save tile (20 tiles) or a full pool of 20; and the same rebuild followed by painting the strip at
// 100 % and 200 %, which the rebuild's repaint costs on the next frame. Goal: well under 10 ms at
// 200 %, a tenth of the drag's update period.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=poolStrip

#include "support/ViewContextRig.h"

#include "audio/PeakPyramid.h"
#include "engine/jobs/TrackRangePeaks.h"

#include "ui/pool/ChopPoolStrip.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Range peaks of one long track through its pyramid; the other queries are the rig's.
struct PyramidPeaks : ViewContextRig::StubPeaks
{
    PyramidPeaks()
    {
        constexpr int rate = 48000, samples = 10 * 60 * rate;
        audio.setSize (2, samples);
        juce::uint32 noise = 12345;

        for (int c = 0; c < 2; ++c)
        {
            auto* data = audio.getWritePointer (c);

            for (int s = 0; s < samples; ++s)
            {
                noise = noise * 1664525u + 1013904223u;
                const auto envelope = std::exp (-(float) (s % (rate / 2)) / (float) (rate / 16));
                data[s] = envelope * ((float) (noise >> 9) / 8388608.0f - 1.0f) * 0.8f;
            }
        }

        pyramid = PeakPyramid::build (audio);
    }

    std::vector<WaveformPeak> rangePeaks (int, int numPeaks, float startPercent, float endPercent) const override
    {
        return computeRangePeaks (audio, numPeaks, startPercent, endPercent, &pyramid);
    }

    juce::AudioBuffer<float> audio;
    PeakPyramid pyramid;
};

const PyramidPeaks& longTrack()
{
    static const PyramidPeaks peaks;
    return peaks;
}

struct PoolStripRig
{
    explicit PoolStripRig (int chops)
    {
        Model::SavedChops pool;
        pool.count = chops;

        for (int i = 0; i < chops; ++i)
        {
            pool.chops[(size_t) i].startPercent = i * 5.0;
            pool.chops[(size_t) i].endPercent = i * 5.0 + 4.0 + (i % 3);
            pool.chops[(size_t) i].setName (("Chop " + juce::String (i + 1)).toRawUTF8());
        }

        rig.session->getTrack (0).savedChops.store (pool);
        strip.setBounds (0, 0, 1444, 113);
        strip.setVisible (true);
        strip.refresh();
    }

    // The drag moves the edge shared by chops 4 and 5 a little further each time.
    void rebuild()
    {
        edge = edge > 26.0f ? 24.0f : edge + 0.1f;
        strip.setEdgeDragPreview (25.0f, edge);
        strip.refresh();
    }

    ViewContextRig rig;
    ViewContext context { *rig.session, *rig.status, rig.commands, *rig.requests, rig.tick.frame(), const_cast<PyramidPeaks&> (longTrack()),
                          rig.status->dialogs, rig.screen, rig.tick, rig.editorServices };
    ChopPoolStrip strip { context, 0, false };
    float edge = 24.0f;
};

// Argument: the chops in the pool.
void poolStripRebuild (benchmark::State& state)
{
    PoolStripRig pool ((int) state.range (0));

    for (auto _ : state)
        pool.rebuild();

    state.counters["tiles"] = pool.strip.getNumChildComponents();
}

// Arguments: the chops in the pool, the scale in percent.
void poolStripRebuildAndPaint (benchmark::State& state)
{
    PoolStripRig pool ((int) state.range (0));
    const auto scale = (float) state.range (1) / 100.0f;
    juce::Image image (juce::Image::ARGB, (int) (1444 * scale), (int) (113 * scale), true);

    for (auto _ : state)
    {
        pool.rebuild();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        pool.strip.paintEntireComponent (g, true);
    }
}
}

BENCHMARK (poolStripRebuild)->Arg (19)->Arg (20)->Unit (benchmark::kMicrosecond);
BENCHMARK (poolStripRebuildAndPaint)->Args ({ 19, 100 })->Args ({ 19, 200 })->Args ({ 20, 200 })->Unit (benchmark::kMicrosecond);
