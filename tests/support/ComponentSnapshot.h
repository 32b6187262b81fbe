#pragma once

#include "TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Paints a component into an image (no display needed) and writes it as a PNG into the build's
// test-output folder for review. Returns the written file, or an empty file on failure.
juce::File writeComponentSnapshot (juce::Component& component, const juce::String& name);

