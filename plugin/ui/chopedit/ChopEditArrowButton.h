#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The +1 and -1 steppers beside the chop edit panel's offset knobs: a small rounded body with a
// white triangle pointing up or down, solid while the pointer is over it. Like the kit's buttons
// it learns that the pointer came or went when it is painted, and tells onHoverChange.
class ChopEditArrowButton : public juce::Button
{
public:
    ChopEditArrowButton (bool pointsUp, juce::Colour colour);

    // The triangle's corners in a button of that size (tip first when it points up).
    static std::array<juce::Point<float>, 3> triangle (bool pointsUp, int width, int height) noexcept;

    std::function<void (bool)> onHoverChange;
    const bool pointsUp;
    const juce::Colour colour;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool lastHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEditArrowButton)
};
