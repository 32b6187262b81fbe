#include "TavikSlider.h"

#include "platform/linux/DesktopKeys.h"

#include <cmath>

TavikSlider::TavikSlider (juce::Slider::SliderStyle style)
    : juce::Slider (style, juce::Slider::NoTextBox)
{
    // Absolute drags; holding Shift or the primary modifier turns a drag into a fine velocity drag.
    setVelocityModeParameters (1.0, 1, 0.0, true,
                               (juce::ModifierKeys::Flags) (juce::ModifierKeys::shiftModifier | DesktopKeys::primaryModifier));
}

TavikSlider::~TavikSlider() = default;

void TavikSlider::passOn (const juce::MouseEvent& e, const std::function<void()>& callback,
                          const std::function<void()>& sliderHandling)
{
    // The right button only ever reports its press.
    if (e.mods.isRightButtonDown())
        return;

    if (callback != nullptr)
        callback();

    sliderHandling();
}

void TavikSlider::mouseEnter (const juce::MouseEvent& e)
{
    passOn (e, onMouseEnter, [&] { juce::Slider::mouseEnter (e); });
}

void TavikSlider::mouseExit (const juce::MouseEvent& e)
{
    passOn (e, onMouseExit, [&] { juce::Slider::mouseExit (e); });
}

void TavikSlider::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown != nullptr)
        onMouseDown (e);

    // No popup menu and no drag for the right button.
    if (e.mods.isRightButtonDown())
        return;

    mouseIsDown = true;
    juce::Slider::mouseDown (e);
}

// The drag is reported after the slider has moved, so what its owner shows is the new value.
void TavikSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    juce::Slider::mouseDrag (e);

    if (onMouseDrag != nullptr)
        onMouseDrag();
}

void TavikSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        mouseIsDown = false;

    passOn (e, onMouseUp, [&] { juce::Slider::mouseUp (e); });
}

juce::MouseCursor TavikSlider::getMouseCursor()
{
    return mouseIsDown ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor;
}

double TavikSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    if (! snapToWholeNumbers || getInterval() != 0.0)
        return attemptedValue;

    const auto whole = std::round (attemptedValue);
    return std::abs (attemptedValue - whole) <= 0.05 ? whole : attemptedValue;
}
