#include "import/ImportSessionTest.h"

#include "support/DesktopWindowTest.h"
#include "support/GeneratedDrumLoops.h"

#include "core/EffectRegistry.h"
#include "platform/linux/DesktopKeys.h"
#include "ui/rack/EffectsRackSection.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

// The rack panel in the editor's window over the real engine, driven by the pointer through the
// window: what the panel sets is what the engine plays.

namespace
{
// What the tests wait for comes with the views' polls, late on a busy machine: 10 s of 50 ms settles
// is only the guard against a hang.
constexpr int hangGuardSettles = 200;

// The desktop side of the test: windows and the pointer.
struct Desktop : DesktopWindowTest
{
    void TestBody() override {}
    using DesktopWindowTest::SetUp;
    using DesktopWindowTest::TearDown;
    using DesktopWindowTest::showInWindow;
    using DesktopWindowTest::click;
    using DesktopWindowTest::drag;
    using DesktopWindowTest::settle;
    using DesktopWindowTest::pressKey;
    using DesktopWindowTest::settleUntil;
    using DesktopWindowTest::hangGuardMs;
};

class RackWindowTest : public ImportSessionTest
{
protected:
    void SetUp() override
    {
        ImportSessionTest::SetUp();
        desktop.SetUp();
        importLoop (GeneratedDrumLoops::make ({ "loop", 96.0, false, false, false, 3 }).audio, "loop", 0);

        processor->startupWindowOpen = false;   // no splash: the screen shows
        processor->activePage = 1;
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
        desktop.showInWindow (*editor);
        desktop.settle (500);   // the window manager has placed the window and the pointer has settled
    }

    void TearDown() override
    {
        desktop.TearDown();
        editor.reset();
    }

    EffectsRackSection& rack() { return dynamic_cast<RealtimeScreen*> (editor->getRootView().getMainScreen())->getEffectsRack(); }
    const Model::EffectsRack& stored() { return processor->tracks[0].effectsRack.get(); }

    // The loudness of what rings on after a chop's voice is stopped: the reverb's tail, measured
    // once the voice's release has ended and before anything else sounds.
    float tailLevel()
    {
        play (60, 12000);
        engine().getRequests().post ({ EngineRequest::Kind::killAllChops });
        const auto triggers = processor->voiceDisplay.triggerCounter.load();

        for (int i = 0; i < 24; ++i)   // the voice's release ramp
            runBlock();

        double sum = 0.0;
        const int blocks = 40;   // about 0.2 s

        for (int i = 0; i < blocks; ++i)
        {
            block.clear();
            runBlock();
            const auto rms = block.getRMSLevel (0, 0, blockSize);
            sum += (double) rms * rms;
        }

        EXPECT_EQ (processor->voiceDisplay.triggerCounter.load(), triggers) << "nothing else started meanwhile";

        // What is left rings out before the next measurement.
        for (int i = 0; i < 2000; ++i)
            runBlock();

        return (float) std::sqrt (sum / blocks);
    }

    Desktop desktop;
    std::unique_ptr<PluginProcessorEditor> editor;
};
}

TEST_F (RackWindowTest, TurningTheReverbsMixKnobChangesTheTailInTheEnginesOutput)
{
    const auto dry = tailLevel();

    // A click on the reverb slot's dot selects it and switches it on.
    auto& slot = rack().getSlot (Model::effectReverb);
    ASSERT_TRUE (slot.isShowing());
    desktop.click (slot, { slot.getWidth() - 18, 15 });
    desktop.settleUntil ([&] { return stored().ReverbEnabled && stored().SelectedEffectKey == (int) Model::effectReverb; }, Desktop::hangGuardMs);
    ASSERT_TRUE (stored().ReverbEnabled) << "selected " << stored().SelectedEffectKey << ", steps " << editor->getUndoManager().getUndoDescriptions().joinIntoString (", ");
    ASSERT_EQ (stored().SelectedEffectKey, (int) Model::effectReverb);

    const auto atDefaultMix = tailLevel();
    EXPECT_GT (atDefaultMix, dry * 1.2f) << "the reverb at 15 % rings on after the voice";

    auto* mix = dynamic_cast<TavikRotaryKnob*> (rack().findChildWithID ("rackReverbMixKnob"));
    ASSERT_NE (mix, nullptr);
    ASSERT_TRUE (mix->isShowing());
    auto& slider = *mix->slider;
    const auto centre = slider.getLocalBounds().getCentre();
    desktop.drag (slider, centre, centre.translated (0, -200), 12);
    desktop.settleUntil ([&] { return stored().ReverbMix > 0.4f && editor->getUndoManager().getUndoDescription() == "Edit Effect"; }, Desktop::hangGuardMs);

    EXPECT_GT (stored().ReverbMix, 0.4f);
    EXPECT_EQ (editor->getUndoManager().getUndoDescription(), "Edit Effect");

    const auto atHighMix = tailLevel();
    EXPECT_GT (atHighMix, atDefaultMix * 2.0f) << "the turned knob is heard in the tail";
    std::cout << "tail RMS: off " << dry << ", mix 15 % " << atDefaultMix << ", mix "
              << juce::roundToInt (stored().ReverbMix * 100.0f) << " % " << atHighMix << std::endl;
}

TEST_F (RackWindowTest, EveryOfferedEffectOpensItsKnobTurnsAndTheTurnIsUndone)
{
    // A loaded state may show every offered effect at once; the row narrows its slots for them.
    auto everyOffered = stored();

    for (int type = 0; type < Model::numEffectTypes; ++type)
        everyOffered.ShownKeys[(size_t) type] = EffectRegistry::isOfferable (type);

    processor->tracks[0].effectsRack.store (everyOffered);

    for (int wait = 0; wait < hangGuardSettles && ! rack().getSlot (Model::effectBitCrush).isShowing(); ++wait)
        desktop.settle (50);

    int opened = 0;

    for (int type = 0; type < Model::numEffectTypes; ++type)
    {
        if (! EffectRegistry::isOfferable (type))
            continue;

        auto& slot = rack().getSlot (type);
        ASSERT_TRUE (slot.isShowing()) << EffectRegistry::getName (type);
        desktop.click (slot, { slot.getWidth() / 3, 15 });
        desktop.settleUntil ([&] { return stored().SelectedEffectKey == type; }, Desktop::hangGuardMs);
        ASSERT_EQ (stored().SelectedEffectKey, type) << EffectRegistry::getName (type);

        // The page's first knob that takes the pointer (a cut end band's gain does not).
        TavikRotaryKnob* knob = nullptr;
        const RackPages::Knob* page = nullptr;

        for (const auto& row : RackPages::knobs())
        {
            auto* k = dynamic_cast<TavikRotaryKnob*> (rack().findChildWithID (row.componentId));
            if (row.effect == type && k != nullptr && k->isShowing() && ! k->dimmed)
            {
                knob = k;
                page = &row;
                break;
            }
        }

        ASSERT_NE (knob, nullptr) << EffectRegistry::getName (type);
        const auto& parameter = RackPages::parameterFor (*page, rack().getSelectedEqBand());
        const auto before = parameter.valueIn (stored());
        const auto steps = editor->getUndoManager().getUndoDescriptions().size();

        auto& slider = *knob->slider;
        const auto centre = slider.getLocalBounds().getCentre();
        desktop.drag (slider, centre, centre.translated (0, before >= parameter.high ? 80 : -80), 8);
        desktop.settleUntil ([&]
        {
            return parameter.valueIn (stored()) != before && editor->getUndoManager().getUndoDescriptions().size() == steps + 1;
        }, Desktop::hangGuardMs);
        EXPECT_NE (parameter.valueIn (stored()), before) << knob->getComponentID();
        EXPECT_EQ (editor->getUndoManager().getUndoDescriptions().size(), steps + 1) << knob->getComponentID();
        EXPECT_EQ (editor->getUndoManager().getUndoDescription(), "Edit Effect") << knob->getComponentID();

        EXPECT_TRUE (desktop.pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0))) << knob->getComponentID();

        // The panel's poll (30 Hz) brings the knob back; a loaded machine may take a few.
        for (int wait = 0; wait < hangGuardSettles && std::abs (slider.getValue() - before) > 1e-6; ++wait)
            desktop.settle (50);

        EXPECT_DOUBLE_EQ (parameter.valueIn (stored()), before) << knob->getComponentID() << ": undone";
        EXPECT_NEAR (slider.getValue(), before, 1e-6) << knob->getComponentID() << ": the knob follows the undo";
        ++opened;
    }

    EXPECT_EQ (opened, 15);   // the air enhancer, formant shifter and noise are never offered
}

TEST_F (RackWindowTest, DraggingAnEqBandAndADelayCutInTheWindowIsOneStepEachAndUndone)
{
    auto shaped = stored();
    shaped.ShownKeys[Model::effectEq] = true;
    shaped.SelectedEffectKey = Model::effectEq;
    processor->tracks[0].effectsRack.store (shaped);

    auto& curve = rack().getEqCurve();

    for (int wait = 0; wait < hangGuardSettles && ! curve.isShowing(); ++wait)
        desktop.settle (50);

    ASSERT_TRUE (curve.isShowing());
    const auto steps = editor->getUndoManager().getUndoDescriptions().size();

    // Band 4 (index 3) up and to the right: its frequency and gain change, as one step.
    const auto handle = curve.handlePosition (3).roundToInt();
    desktop.drag (curve, handle, handle.translated (25, -30), 10);
    desktop.settleUntil ([&]
    {
        return rack().getSelectedEqBand() == 3 && stored().EqBand3FreqHz > 650.0f && stored().EqBand3GainDb > 5.0f
            && editor->getUndoManager().getUndoDescriptions().size() == steps + 1;
    }, Desktop::hangGuardMs);
    EXPECT_EQ (rack().getSelectedEqBand(), 3);
    EXPECT_GT (stored().EqBand3FreqHz, 650.0f);
    EXPECT_GT (stored().EqBand3GainDb, 5.0f);
    EXPECT_EQ (editor->getUndoManager().getUndoDescriptions().size(), steps + 1);
    EXPECT_EQ (editor->getUndoManager().getUndoDescription(), "Edit Effect");

    EXPECT_TRUE (desktop.pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0)));

    for (int wait = 0; wait < hangGuardSettles && curve.getInputs().gainDb[3] != 0.0f; ++wait)
        desktop.settle (50);

    EXPECT_EQ (stored().EqBand3FreqHz, 600.0f);
    EXPECT_EQ (stored().EqBand3GainDb, 0.0f);
    EXPECT_EQ (curve.getInputs().gainDb[3], 0.0f) << "the curve follows the undo";

    // The delay's low cut handle, dragged right.
    auto& slot = rack().getSlot (Model::effectDelay);
    desktop.click (slot, { slot.getWidth() / 3, 15 });
    auto& cuts = rack().getDelayCutGraph();
    desktop.settleUntil ([&] { return cuts.isShowing(); }, Desktop::hangGuardMs);
    ASSERT_TRUE (cuts.isShowing());

    const auto lowCut = cuts.handlePosition (CutGraph::Handle::lowCut).roundToInt();
    desktop.drag (cuts, lowCut, lowCut.translated (40, 0), 10);
    desktop.settleUntil ([&]
    {
        return stored().DelayLowCutHz > 250.0f && editor->getUndoManager().getUndoDescriptions().size() == steps + 1;
    }, Desktop::hangGuardMs);
    EXPECT_GT (stored().DelayLowCutHz, 250.0f);
    EXPECT_EQ (stored().DelayHighCutHz, 8000.0f);
    EXPECT_EQ (editor->getUndoManager().getUndoDescriptions().size(), steps + 1);
    EXPECT_EQ (editor->getUndoManager().getUndoDescription(), "Edit Effect");

    EXPECT_TRUE (desktop.pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0)));

    for (int wait = 0; wait < hangGuardSettles && cuts.getInputs().lowCutHz != 150.0f; ++wait)
        desktop.settle (50);

    EXPECT_EQ (stored().DelayLowCutHz, 150.0f);
    EXPECT_EQ (cuts.getInputs().lowCutHz, 150.0f) << "the graph follows the undo";
}
