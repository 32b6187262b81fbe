#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The plug-in's slider: a juce::Slider with pointer callbacks, a hand cursor, snapping to whole
// numbers when it has no interval, and a velocity drag while Shift or the primary modifier is held.
// The right button reports its press and does nothing else.
class TavikSlider : public juce::Slider
{
public:
    explicit TavikSlider (juce::Slider::SliderStyle style);
    ~TavikSlider() override;

    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    std::function<void (const juce::MouseEvent&)> onMouseDown;   // every press, the right button's too
    std::function<void()> onMouseUp;
    std::function<void()> onMouseDrag;                           // after the drag has moved the value
    bool mouseIsDown = false;   // a button other than the right one is held
    bool snapToWholeNumbers = true;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

private:
    void passOn (const juce::MouseEvent& e, const std::function<void()>& callback,
                 const std::function<void()>& sliderHandling);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavikSlider)
};
