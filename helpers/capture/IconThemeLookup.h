#pragma once

#include <juce_core/juce_core.h>

namespace TavikCapture
{
// Finds an application's icon file by its name in the freedesktop icon theme: the fallback theme
// "hicolor" under the user's and the system's data folders (XDG_DATA_HOME, XDG_DATA_DIRS), then
// the pixmaps folder. Sizes from 32 pixels up come first, then scalable ones, then smaller ones.
// A name that is an absolute path to a file is that file. Empty when nothing is found.
juce::File findApplicationIcon (const juce::String& iconName);
}
