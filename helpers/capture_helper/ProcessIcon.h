#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace TavikCapture
{
// Draws the icon of the application with exactly this identifier (one that plays through the
// sound server now) at size x size pixels: blue, green, red, alpha per pixel, colours premultiplied
// by alpha, top row first. The icon comes from the icon theme by the name its streams give, else
// by its identifier. False, with pixels as they were, when there is no such application or icon.
bool renderProcessIcon (const juce::String& identifier, int size, std::vector<std::uint8_t>& pixels);

// The drawing alone, from an icon file (PNG or SVG), centred and scaled to fit.
bool renderIconFile (const juce::File& file, int size, std::vector<std::uint8_t>& pixels);
}
