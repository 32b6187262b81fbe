#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Lays a picture over `bounds`, its top left corner at theirs, `pixelsPerUnit` of its pixels to one
// unit of the component across and down (the scale it was drawn at), copying only the picture's columns and rows under
// the area being repainted, with one pixel either side for the resampler's neighbours. A playhead's
// step repaints a strip a few columns wide: the waveform's lower layers then copy that strip of
// their pictures, not the whole page clipped to it.
//
// Threads: the message thread.
void layPictureOver (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, juce::Point<float> pixelsPerUnit);
