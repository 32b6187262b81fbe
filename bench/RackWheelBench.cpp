#include "BenchSupport.h"
#include "LoadedSession.h"

#include "processor/PluginProcessor.h"
#include "ui/rack/EffectsRackSection.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <memory>

namespace
{
// A run of wheel notches on the reverb's mix knob in the editor over the processor, as a host's
// editor runs it: each notch is heard at once, and the run ends in one undo step and one refresh
// of the processor's saved state. A run of one notch is what every notch cost before runs were
// coalesced. Argument 0: 1 for the loaded session, 0 for a session at its defaults; argument 1:
// the notches in a run. "per_notch" is the time per notch, the run's end included.
void rackWheelRun (benchmark::State& state)
{
    auto processor = std::make_unique<PluginProcessor>();

    if (state.range (0) != 0)
        fillLoadedSession (*processor);

    processor->activePage = 1;
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    auto& rack = dynamic_cast<RealtimeScreen*> (editor->getRootView().getMainScreen())->getEffectsRack();
    rack.selectEffect (Model::effectReverb);

    auto* knob = dynamic_cast<TavikRotaryKnob*> (rack.findChildWithID ("rackReverbMixKnob"));
    auto& slider = *knob->slider;
    slider.setValue (0.5, juce::dontSendNotification);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    juce::int64 eventMs = 1;
    float direction = 1.0f;

    const auto notches = (int) state.range (1);
    const auto revisionBefore = processor->tracks[0].effectsRack.get().revision;

    for (auto _ : state)
    {
        for (int n = 0; n < notches; ++n)
        {
            // A new event time each notch (the slider drops repeats of one event); runs go up and down in turn.
            const juce::Time when (++eventMs);
            const juce::MouseEvent event (mouse, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                          when, centre, when, 0, false);
            juce::MouseWheelDetails wheel { 0.0f, direction * 0.05f, false, false, false };
            slider.mouseWheelMove (event, wheel);
        }

        rack.endWheelRun();
        direction = -direction;
    }

    state.counters["per_notch"] = benchmark::Counter ((double) (state.iterations() * notches),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rack_stores_per_run"] = (double) (processor->tracks[0].effectsRack.get().revision - revisionBefore)
                                          / (double) state.iterations();
    editor.reset();
}
}

BENCHMARK (rackWheelRun)->Args ({ 1, 1 })->Args ({ 1, 10 })->Args ({ 0, 1 })->Args ({ 0, 10 })->Unit (benchmark::kMillisecond);
