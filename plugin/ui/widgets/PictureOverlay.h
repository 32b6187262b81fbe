#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Copies a picture drawn at g's pixel scale and at `phase` (see screenPixelPhase) onto every pixel of
// `bounds` under g's clip. It is laid as a tiled fill of one rectangle, which the renderer cuts to
// the clip's own rectangles: no coverage table is built per copy, however many strips the clip
// holds, and a picture on the window's pixel grid is copied pixel for pixel (a snapshot made at
// another offset resamples it). The picture covers the pixels `bounds` touches, edges included.
//
// Threads: the message thread.
void copyPictureOnto (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, float scale,
                      juce::Point<float> phase, float opacity = 1.0f);

// Copies the part of a picture under g's clip, which is one run of a repaint's columns (ClipRuns),
// for a picture that lies on g's pixels: drawn at g's scale and at the phase of `bounds`' corner
// in g's pixels (windowPixelPhase). Only the pixels the run's own columns cover are copied, so the
// renderer, which cuts a copy's area against the clip pixel row by pixel row, finds nothing to cut:
// a plain copy of a few columns, cheaper than a tiled fill's read of every pixel.
//
// Threads: the message thread.
void copyPictureRunOnto (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, float scale,
                         juce::Point<float> phase, float opacity = 1.0f);

// Where a component's top left corner falls inside a pixel of the window it shows in (0 <= x, y < 1),
// at that window's scale, its own transforms and its ancestors' included; none off screen or when g
// paints at another scale than the window's (a snapshot, drawn from anywhere).
//
// Threads: the message thread.
std::optional<juce::Point<float>> windowPixelPhase (const juce::Component& component, juce::Graphics& g);

// The window pixel phase, zero where there is none (a snapshot drawn from the corner). A picture
// drawn with this offset lies on the window's pixels as the component's own drawing would: a
// scaled window puts a component's corner between pixels, and a picture drawn from its corner
// would be resampled on every copy, blurring it by a fraction of a pixel.
//
// Threads: the message thread.
juce::Point<float> screenPixelPhase (const juce::Component& component, juce::Graphics& g);
