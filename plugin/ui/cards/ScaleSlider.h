#pragma once

#include "ui/widgets/TavikSlider.h"

#include <functional>

// The window-scale slider: 50 to 400 % in steps of 10, back to Auto on a double-click. Choosing a
// scale resizes the whole editor while the pointer is still dragging, so the slider moves and
// grows under it: it therefore measures the drag in screen coordinates against the track length
// and the largest fitting scale taken at the press, and never offers more than fits the display.
// The framework slider's own mouse handling never runs, so it sends no value-change notifications.
class ScaleSlider : public TavikSlider
{
public:
    ScaleSlider();

    std::function<void (int)> onScaleChosen;           // each new percentage the user picks
    std::function<void()> onDoubleClick;
    std::function<int()> getLargestFittingScale;        // 400 when unset

    bool isDragging = false;
    bool clampedToFit = false;   // the last value was cut down to the largest fitting scale

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;

    // The percentage a value along the track gives with this largest fitting scale.
    static int percentForValue (double value, int largestFitting, bool& clamped);

private:
    void applyFraction (double fraction);
    juce::Point<float> toScreen (juce::Point<float> local) const;

    double dragStartFraction = 0.0;
    float dragStartScreenX = 0.0f;
    float trackScreenLength = 0.0f;
    int dragLargestFitting = 0;
    int lastValue = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleSlider)
};
