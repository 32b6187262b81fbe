#pragma once

#include "ui/widgets/HandCursorButton.h"

#include <functional>

// A simpler text button of the chop editor: the translucent rounded box of TavikControlButton,
// solid when filled, with hover callbacks. Disabling it does not change its look.
class BasicControlButton : public HandCursorButton
{
public:
    BasicControlButton (const juce::String& text, juce::Colour colour);
    ~BasicControlButton() override;

    juce::String text;
    juce::Colour colour;
    juce::Colour textColour { 0xffffffff };   // the label's colour while filled
    bool filled = false;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicControlButton)
};
