/*
 * Turns a press or drag along the track into a percent in whole tens, capped at the largest scale
 * that fits, and reports each new one through onScaleChosen. mouseDown fixes the start point,
 * track length and cap, and mouseDrag measures from them in screen coordinates, because a chosen
 * scale can resize the slider under the mouse.
 */
#include "ScaleSlider.h"

#include "ui/context/EditorScale.h"

#include <cmath>

ScaleSlider::ScaleSlider()
    : TavikSlider (juce::Slider::LinearHorizontal)
{
    setRange (EditorScale::minPercent, EditorScale::maxPercent, 10.0);
    setScrollWheelEnabled (false);
    snapToWholeNumbers = false;
}

// With a largest fit of 130, a value of 125 is 12.5 tens and goes to the even 12, so 120; 135 goes
// to 14 tens, and 140 is cut to 130 with clamped set.
int ScaleSlider::percentForValue (double value, int largestFitting, bool& clamped)
{
    const auto tens = (int) std::nearbyint (value / 10.0);   // halves to the even number of tens
    const auto candidate = 10 * tens;
    // Keeps the minimum available even when the largest fitting scale is below it.
    const auto limit = std::max (largestFitting, EditorScale::minPercent);

    clamped = candidate > limit;

    if (tens < 5)
        return EditorScale::minPercent;

    return std::min (candidate, limit);
}

void ScaleSlider::applyFraction (double fraction)
{
    const auto value = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, fraction));
    const auto percent = percentForValue (value, dragLargestFitting, clampedToFit);

    // Moves within the same ten stop here, so onScaleChosen is not called again for the same
    // percent.
    if (percent == lastValue)
        return;

    lastValue = percent;
    setValue (percent, juce::dontSendNotification);

    if (onScaleChosen != nullptr)
        onScaleChosen (percent);
}

juce::Point<float> ScaleSlider::toScreen (juce::Point<float> local) const
{
    return localPointToGlobal (local);
}

void ScaleSlider::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown != nullptr)
        onMouseDown (e);

    if (e.mods.isRightButtonDown())
        return;

    const auto left = (float) getPositionOfValue (getMinimum());
    const auto right = (float) getPositionOfValue (getMaximum());

    if (right <= left)
        return;

    trackScreenLength = toScreen ({ right, 0.0f }).x - toScreen ({ left, 0.0f }).x;

    if (trackScreenLength <= 0.0f)
        return;

    dragStartFraction = juce::jlimit (0.0, 1.0, (double) (e.position.x - left) / (double) (right - left));
    dragStartScreenX = toScreen (e.position).x;
    // Read once per press, so the cap stays put while the drag changes the window.
    dragLargestFitting = getLargestFittingScale != nullptr ? getLargestFittingScale() : EditorScale::maxPercent;
    lastValue = juce::roundToInt (getValue());
    // Set before the first value is applied, so a refresh triggered by onScaleChosen leaves the
    // thumb alone.
    isDragging = true;
    applyFraction (dragStartFraction);
}

void ScaleSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || ! isDragging)
        return;

    const auto screenX = e.eventComponent->localPointToGlobal (e.position).x;
    applyFraction ((double) ((screenX - dragStartScreenX) / trackScreenLength) + dragStartFraction);

    if (onMouseDrag != nullptr)
        onMouseDrag();
}

void ScaleSlider::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    isDragging = false;

    if (onMouseUp != nullptr)
        onMouseUp();
}

void ScaleSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (onDoubleClick != nullptr)
        onDoubleClick();
}

juce::MouseCursor ScaleSlider::getMouseCursor()
{
    return isDragging ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor;
}
