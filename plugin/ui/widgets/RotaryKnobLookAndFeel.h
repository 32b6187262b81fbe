#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a TavikRotaryKnob's dial: a track arc, a value arc and a pointer line; no thumb and no
// background. Peach while hovered, faded while dimmed.
class RotaryKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    RotaryKnobLookAndFeel();
    ~RotaryKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Where the dial's parts go. Angles in radians, clockwise from twelve o'clock.
    struct Geometry
    {
        juce::Point<float> centre;
        float radius = 0.0f;
        float fromAngle = 0.0f, toAngle = 0.0f;      // the value arc
        juce::Point<float> pointerOuter, pointerInner;
    };

    static Geometry geometryFor (int x, int y, int width, int height, float sliderPos,
                                 float startAngle, float endAngle, float fromProportion);

    struct Colours
    {
        juce::Colour track, value;
    };

    // The track and value colours for the knob's state, read from the slider unless hovered.
    Colours coloursFor (const juce::Slider& slider) const;

    bool arcFromZero = false;   // the value arc starts at the value 0 instead of the start angle
    bool dimmed = false;
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryKnobLookAndFeel)
};
