#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsRackSection;

// The "+ Add" tile at the end of the rack's row: opens and closes the effect picker.
//
// Threads: the message thread.
class AddEffectTile : public juce::Component
{
public:
    explicit AddEffectTile (EffectsRackSection& owner);

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Mirrors the picker's state; repaints when it changes.
    void setOpenMark (bool open);
    bool hasOpenMark() const noexcept { return open; }

private:
    EffectsRackSection& owner;
    bool open = false, hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddEffectTile)
};
