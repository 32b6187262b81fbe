#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Lays a picture over `bounds`, `pixelsPerUnit` of its pixels to one unit of the component across
// and down (the scale it was drawn at), the component's top left corner at picture pixel `origin`
// (the screen pixel phase it was drawn at, see screenPixelPhase; zero for a picture drawn from its
// corner). Only the picture's columns and rows under the area being repainted are copied, with
// one pixel either side for the resampler's neighbours: a playhead's step repaints a strip a few
// columns wide, and the waveform's lower layers copy that strip of their pictures, not the whole
// page clipped to it. A picture drawn at the screen's scale and phase is copied pixel for pixel.
//
// Threads: the message thread.
void layPictureOver (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, juce::Point<float> pixelsPerUnit,
                     juce::Point<float> origin = {});

// Where a component's top left corner falls inside a pixel of the window it shows in (0 <= x, y < 1),
// at that window's scale, its own transforms and its ancestors' included; zero off screen or when g
// paints at another scale than the window's (a snapshot drawn from the corner). A picture
// drawn with this offset lies on the window's pixels as the component's own drawing would: a
// scaled window puts a component's corner between pixels, and a picture drawn from its corner
// would be resampled on every copy, blurring it by a fraction of a pixel.
//
// Threads: the message thread.
juce::Point<float> screenPixelPhase (const juce::Component& component, juce::Graphics& g);
