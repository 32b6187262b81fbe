#pragma once

#include <juce_core/juce_core.h>

namespace TavikCapture
{
// Finds an application's icon file by its name in the freedesktop icon theme: the fallback theme
// "hicolor" under the user's and the system's data folders (XDG_DATA_HOME, XDG_DATA_DIRS), then
// the pixmaps folder. Sizes from 32 pixels up come first, then scalable ones, then smaller ones.
// Empty when nothing is found, and for a name that is not a plain icon name: any program that plays
// sound names its own icon, so a path or a name reaching out of the theme's folders is refused
// rather than decoded.
juce::File findApplicationIcon (const juce::String& iconName);

// Letters, digits, '.', '_', '+' and '-', not starting with '.', at most maxIconNameLength long.
bool isPlainIconName (const juce::String& iconName);
inline constexpr int maxIconNameLength = 255;
}
