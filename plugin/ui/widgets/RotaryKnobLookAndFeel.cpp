/*
 * Draws a rotary slider as a track arc, a value arc and a pointer line. geometryFor works out
 * angles and points, coloursFor picks the two colours, and drawRotarySlider strokes the result.
 * The hovered, dimmed and arcFromZero members are read at each paint, so a change shows on the
 * next one.
 */
#include "RotaryKnobLookAndFeel.h"

#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
// Angles run clockwise from twelve o'clock, as in JUCE's arcs, hence sine for x and minus cosine
// for y: angle 0 lies straight above the centre.
juce::Point<float> pointAt (juce::Point<float> centre, float angle, float distance)
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}
}

RotaryKnobLookAndFeel::RotaryKnobLookAndFeel() = default;
RotaryKnobLookAndFeel::~RotaryKnobLookAndFeel() = default;

RotaryKnobLookAndFeel::Geometry RotaryKnobLookAndFeel::geometryFor (int x, int y, int width, int height, float sliderPos,
                                                                    float startAngle, float endAngle, float fromProportion)
{
    // The six-pixel margin leaves room for the half of the arc's stroke that falls outside the
    // radius. A 60 by 40 area leaves 48 by 28, so the radius is 14.
    const auto areaWidth = (float) juce::jmax (width - 12, 0), areaHeight = (float) juce::jmax (height - 12, 0);

    Geometry geometry;
    geometry.centre = { (float) x + 6.0f + areaWidth / 2.0f, (float) y + 6.0f + areaHeight / 2.0f };
    geometry.radius = juce::jmin (areaWidth, areaHeight) / 2.0f;
    geometry.toAngle = startAngle + sliderPos * (endAngle - startAngle);
    geometry.fromAngle = startAngle + fromProportion * (endAngle - startAngle);
    geometry.pointerOuter = pointAt (geometry.centre, geometry.toAngle, geometry.radius - 4.0f);
    geometry.pointerInner = pointAt (geometry.centre, geometry.toAngle, 0.45f * geometry.radius);
    return geometry;
}

RotaryKnobLookAndFeel::Colours RotaryKnobLookAndFeel::coloursFor (const juce::Slider& slider) const
{
    const auto alphaFactor = dimmed ? 0.4f : 1.0f;

    Colours state;

    // Dimming wins over hovering. The false arguments keep the colour lookup from asking parent
    // components.
    if (hovered && ! dimmed)
        state = { UiPalette::peach.withAlpha ((juce::uint8) 0x4c), UiPalette::peach };
    else
        state = { slider.findColour (juce::Slider::rotarySliderOutlineColourId, false),
                  slider.findColour (juce::Slider::rotarySliderFillColourId, false) };

    return { UiPalette::withAlphaScaled (state.track, alphaFactor), UiPalette::withAlphaScaled (state.value, alphaFactor) };
}

void RotaryKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // On a linear range from -10 to 10, zero lies at 0.5, so the value arc grows from the middle
    // in either direction.
    const auto fromProportion = arcFromZero ? (float) slider.valueToProportionOfLength (0.0) : 0.0f;
    const auto geometry = geometryFor (x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, fromProportion);
    const auto dialColours = coloursFor (slider);
    const auto arcStroke = juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto strokeArc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (geometry.centre.x, geometry.centre.y, geometry.radius, geometry.radius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, arcStroke);
    };

    // The track goes first so that the value arc lies over it.
    strokeArc (rotaryStartAngle, rotaryEndAngle, dialColours.track);
    strokeArc (geometry.fromAngle, geometry.toAngle, dialColours.value);

    juce::Path pointer;
    pointer.startNewSubPath (geometry.pointerOuter);
    pointer.lineTo (geometry.pointerInner);
    g.setColour (dialColours.value);
    g.strokePath (pointer, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
