#pragma once

#include <juce_graphics/juce_graphics.h>

// The shade a control takes under the pointer: a bright colour darkens, any other brightens, both
// by a sixth of the way; alpha stays. The float arithmetic matches the framework's own
// darker (0.2f) / brighter (0.2f) bit for bit, so either may be used for the same result.
inline juce::Colour hoverShade (juce::Colour colour) noexcept
{
    const auto r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue();
    const auto brightest = (float) juce::jmax (r, g, b) / 255.0f;
    constexpr float amount = 0.8333333f;

    const auto shade = [brightest] (juce::uint8 c) -> juce::uint8
    {
        if (brightest > 0.9f)
            return (juce::uint8) (int) ((float) c * amount);

        return (juce::uint8) (int) (255.0f - (float) (255 - c) * amount);
    };

    return juce::Colour (shade (r), shade (g), shade (b), colour.getAlpha());
}
