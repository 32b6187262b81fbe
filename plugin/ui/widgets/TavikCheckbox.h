#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off control with a text label: a 16 x 16 box at the left edge, centred vertically, holding
// an 8 x 8 square while checked, and the label from x 24. A click toggles the button's state; the
// owner reacts through the button's own onClick / onStateChange. Draws itself without a
// look-and-feel; a disabled checkbox draws outline, square and label grey.
class TavikCheckbox : public juce::Button
{
public:
    static constexpr int boxSize = 16;
    static constexpr int checkInset = 4;
    static constexpr int checkSize = 8;
    static constexpr int labelX = 24;

    TavikCheckbox (const juce::String& label, const juce::Font& font);
    ~TavikCheckbox() override;

    void setTextColour (juce::Colour colour);
    void setBoxColours (juce::Colour fill, juce::Colour outline);
    void setCheckColour (juce::Colour colour);

    juce::String labelText;
    juce::Font labelFont;
    juce::Colour textColour { 0xff000000 };
    juce::Colour boxColour { 0xffffffff };
    juce::Colour outlineColour { 0xff000000 };
    juce::Colour checkColour { 0xff000000 };

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

protected:
    // Pressing looks like hovering: only the highlighted flag is read.
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavikCheckbox)
};
