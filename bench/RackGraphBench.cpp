// The EQ curve: its response on the 128-point grid (eight biquad sections), a full paint at 100 and
// 200 %, and one drag step in the editor over the processor (the live store, the knobs and graphs
// brought in line) as the message thread pays it.
//
// Run on demand (the drag step opens the editor, which needs a display):
//   tests/support/with-display.sh build/bench/tavik_bench --benchmark_filter=eqCurve

#include "processor/PluginProcessor.h"
#include "ui/rack/EffectsRackSection.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Every band heard: shelves at both ends and six bells.
Model::EffectsRack shapedEq()
{
    Model::EffectsRack rack {};
    rack.EqLowBandType = 1;
    rack.EqHighBandType = 1;
    rack.EqBand0FreqHz = 120.0f;
    rack.EqBand7FreqHz = 9000.0f;

    for (size_t band = 0; band < 8; ++band)
        rack.*(Model::EffectsRack::eqBandGainDb[band]) = band % 2 == 0 ? 3.0f : -4.0f;

    return rack;
}

void eqCurveLevels (benchmark::State& state)
{
    const auto inputs = EqCurveDisplay::Inputs::of (shapedEq(), 3, 48000.0);

    for (auto _ : state)
        benchmark::DoNotOptimize (EqCurveDisplay::levels (inputs));
}

void eqCurvePaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    EqCurveDisplay curve ({}, [] (int) {});
    curve.setBounds (0, 0, 380, 150);
    curve.setInputs (EqCurveDisplay::Inputs::of (shapedEq(), 3, 48000.0));
    juce::Image image (juce::Image::ARGB, juce::roundToInt (380 * scale), juce::roundToInt (150 * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        curve.paintEntireComponent (g, false);
    }
}

void eqCurveDragStep (benchmark::State& state)
{
    auto processor = std::make_unique<PluginProcessor>();
    auto rack = shapedEq();
    rack.ShownKeys[Model::effectEq] = true;
    rack.SelectedEffectKey = Model::effectEq;
    processor->tracks[0].effectsRack.store (rack);
    processor->activePage = 1;
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    auto& section = dynamic_cast<RealtimeScreen*> (editor->getRootView().getMainScreen())->getEffectsRack();
    section.poll();

    auto& curve = section.getEqCurve();
    const auto from = curve.handlePosition (3);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto event = [&] (juce::Point<float> at)
    {
        return juce::MouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &curve, &curve,
                                 juce::Time(), from, juce::Time(), 1, at != from);
    };

    curve.mouseDown (event (from));
    float offset = 0.0f;

    for (auto _ : state)
    {
        offset = offset > 20.0f ? -20.0f : offset + 1.0f;
        curve.mouseDrag (event (from.translated (offset, -offset)));
    }

    curve.mouseUp (event (from));
    editor.reset();
}
}

BENCHMARK (eqCurveLevels)->Unit (benchmark::kMicrosecond);
BENCHMARK (eqCurvePaint)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (eqCurveDragStep)->Unit (benchmark::kMicrosecond);
