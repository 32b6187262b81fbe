#pragma once

#include "support/ManualClock.h"
#include "support/ViewContextRig.h"

#include "ui/metronome/MetronomeWidget.h"
#include "ui/widgets/EmbeddedTypefaces.h"

#include <memory>

// A metronome strip at the top bar's size over a view context without a processor, on a clock the
// test moves, with the session's defaults. The host (or the standalone application) is chosen before the strip is built.
struct MetronomeRig
{
    explicit MetronomeRig (bool standalone = false, int width = MetronomeWidget::narrowWidth)
    {
        rig.session->resetToDefaultState();   // the built-in drum presets
        rig.status->isStandalone = standalone;
        rig.commandHost.standalone = standalone;
        strip = std::make_unique<MetronomeWidget> (rig.context, font, font, clock);
        strip->setBounds (0, 0, width, MetronomeWidget::stripHeight);
        strip->setVisible (true);
        strip->onLayoutChanged = [this] { ++layoutChanges; strip->setSize (strip->getPreferredWidth(), MetronomeWidget::stripHeight); };
        strip->refresh();
    }

    SessionModel& session() { return *rig.session; }
    SessionStatus& status() { return *rig.status; }

    // The drum machine's step as the engine's next frame tells it, read by the next tick.
    void showDrumStep (int step)
    {
        rig.engineFrame.drumStep = (std::int8_t) step;
        rig.publish();
        rig.tick.tick();
    }
    const Model::DrumMachine& machine() { return rig.session->drumMachine.get(); }

    // Selects the preset entry of that index as a command would.
    void selectPreset (int index)
    {
        rig.commands.drums.stepDrumPreset (index - machine().activeIndex);
        strip->refresh();
    }

    juce::Point<float> centreOf (juce::Rectangle<int> area) const { return area.getCentre().toFloat(); }

    juce::Font font = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont();
    ViewContextRig rig;
    ManualClock clock { 10000.0 };
    std::unique_ptr<MetronomeWidget> strip;
    int layoutChanges = 0;
};
