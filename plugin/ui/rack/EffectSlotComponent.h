#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsRackSection;

// One effect type's slot in the rack's row: its short name and an on/off dot. A click selects the
// effect, a click on the dot also switches it on or off, and a sideways drag moves it in the chain
// (the section keeps the drag and draws its feedback).
//
// Threads: the message thread.
class EffectSlotComponent : public juce::Component
{
public:
    static constexpr int dotWidth = 24;        // the right-most pixels a press toggles from
    static constexpr float dragThreshold = 6.0f;

    EffectSlotComponent (EffectsRackSection& owner, int type);

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Marks set by the section's refresh; each repaints when it changes.
    void setEnabledMark (bool on);
    void setSelectedMark (bool on);
    bool hasEnabledMark() const noexcept  { return enabled; }
    bool hasSelectedMark() const noexcept { return selected; }

    int getType() const noexcept { return type; }

    // The body's colour lightened by 0.08, as a hovered slot or tile shows it.
    static juce::Colour hovered (juce::Colour body);

private:
    EffectsRackSection& owner;
    const int type;
    bool enabled = false, selected = false, hover = false;
    juce::Point<float> mouseDownPosition;
    bool dragStarted = false, downOnDot = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSlotComponent)
};
