/*
 * Picks colours from the fixed tables by index and derives variants of a given colour. An index
 * out of range still yields a colour, because the lookups clamp it or fall back.
 */
#include "UiPalette.h"

#include <algorithm>
#include <cmath>

namespace UiPalette
{
const ColourScheme& trackScheme (int track) noexcept
{
    return trackColourSchemes[(size_t) std::clamp (track, 0, numTracks - 1)];
}

juce::Colour laneColour (int lane) noexcept
{
    constexpr size_t tempoLane = 2;
    return laneColours[lane >= 0 && lane < (int) laneColours.size() ? (size_t) lane : tempoLane];
}

juce::Colour pageTabColour (int page) noexcept
{
    if (page == 0)
        return chopRed;

    // Page 1 reads entry 0; page 12 is clamped to 9 and reads entry 8.
    return trackColours[(size_t) (std::clamp (page, 1, numTracks) - 1)];
}

juce::ColourGradient rainbow (juce::Point<float> start, juce::Point<float> end, float alphaFactor)
{
    struct Stop
    {
        double position;
        juce::uint32 argb;
        bool faded;   // drawn at alpha x the caller's factor; the two end stops are transparent
    };

    // Each end stop repeats its neighbour's colour, so the rainbow fades out without changing hue.
    static constexpr Stop stops[] = {
        { 0.0,  0xff00aaff, false }, { 0.26, 0xff00aaff, true }, { 0.40, 0xffe1e1fe, true },
        { 0.54, 0xffffcb5c, true },  { 0.68, 0xffff4400, true }, { 0.82, 0xfff384ff, true },
        { 1.0,  0xfff384ff, false }
    };

    juce::ColourGradient gradient;
    gradient.point1 = start;
    gradient.point2 = end;
    gradient.isRadial = false;

    for (const auto& stop : stops)
    {
        const auto colour = juce::Colour (stop.argb);
        gradient.addColour (stop.position, stop.faded ? withAlphaScaled (colour, alphaFactor)
                                                      : colour.withAlpha ((juce::uint8) 0));
    }

    return gradient;
}

juce::Colour withAlphaScaled (juce::Colour colour, float factor) noexcept
{
    // Alpha 255 at factor 0.5 is 127.5, which rounds to 128; a negative factor gives 0.
    const auto alpha = std::clamp ((int) std::lround ((float) colour.getAlpha() * factor), 0, 255);
    return colour.withAlpha ((juce::uint8) alpha);
}

juce::Colour hoverShade (juce::Colour colour) noexcept
{
    // Cream's largest channel is 234, brightness 0.92, so it darkens; the first track's is 199, or
    // 0.78, so it lightens.
    return colour.getBrightness() > 0.9f ? colour.darker (0.2f) : colour.brighter (0.2f);
}
}
