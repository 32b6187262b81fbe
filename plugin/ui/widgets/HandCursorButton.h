#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button that shows the pointing hand while the pointer is over it, and the normal cursor again
// when it leaves.
class HandCursorButton : public juce::Button
{
public:
    using juce::Button::Button;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
};
