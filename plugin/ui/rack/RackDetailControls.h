#pragma once

#include "RackPages.h"

#include "core/RackParameterTable.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TavikRotaryKnob.h"

#include <functional>
#include <memory>
#include <vector>

// The detail area's controls of every page: the enable button, then each effect's knobs and
// switches, all made once and added to the owner, which shows the page of one effect at a time.
// The controls only report gestures; the owner edits the rack.
//
// Threads: the message thread.
class RackDetailControls
{
public:
    struct Callbacks
    {
        // A gesture is a press and its drag, a double-click or Alt-click reset, or one wheel notch.
        std::function<void (bool byWheel)> knobDragStarted;
        std::function<void (const RackPages::Knob&, float)> knobValueChanged;
        std::function<void (bool byWheel)> knobDragEnded;
        std::function<void (const RackPages::Switch&)> switchClicked;
        std::function<void()> enableClicked;
        std::function<void (const juce::String&)> showHint;
    };

    struct KnobControl
    {
        const RackPages::Knob* page;
        const RackEffectParameter* parameter;   // its settings; the EQ knobs' are band 0's, as every band's
        std::unique_ptr<TavikRotaryKnob> knob;
    };

    struct SwitchControl
    {
        const RackPages::Switch* page;
        std::unique_ptr<TavikControlButton> button;
    };

    RackDetailControls (juce::Component& owner, const juce::Font& font, Callbacks callbacks);

    // Places every control for the owner's width; titleWidth gives the width of an effect's title.
    void layOut (int width, const Model::EffectsRack& rack, const std::function<int (int)>& titleWidth);

    // Shows the page of `shownEffect` (-1: none) and mirrors the rack into every control, the EQ's
    // for the picked band, touching only what differs and sending nothing.
    void refresh (const Model::EffectsRack& rack, int shownEffect, int eqBand);

    TavikControlButton& getEnableButton() noexcept               { return *enableButton; }
    const std::vector<KnobControl>& getKnobs() const noexcept    { return knobs; }
    const std::vector<SwitchControl>& getSwitches() const noexcept { return switches; }

    // The panel's switch colours: filled peach while lit.
    static void applySwitchColours (TavikControlButton& button);

    // A switch's lit state: its toggle state and its filled face.
    static void setLit (TavikControlButton& button, bool lit);

private:
    void buildEnableButton();
    void buildKnob (const RackPages::Knob& page);
    void buildSwitch (const RackPages::Switch& page);
    void refreshKnob (KnobControl& k, const Model::EffectsRack& rack, int shownEffect, int eqBand);
    static void setDimmed (TavikRotaryKnob& knob, bool dimmed);

    juce::Component& owner;
    juce::Font font;
    Callbacks callbacks;
    std::unique_ptr<TavikControlButton> enableButton;
    std::vector<KnobControl> knobs;
    std::vector<SwitchControl> switches;
    bool gestureByWheel = false;   // the knob gesture under way came from the wheel, not a press

    JUCE_DECLARE_NON_COPYABLE (RackDetailControls)
};
