#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark rounded plate both chop graphs sit on, under their layers.
void paintChopGraphPlate (juce::Graphics& g, juce::Rectangle<int> bounds);
