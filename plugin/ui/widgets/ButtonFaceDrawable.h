#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A plain push-button face, 26 pixels high: a rounded rectangle (corner 2) in the fill colour and,
// when outlineThickness is above 0, an outline of that thickness drawn inside the face's edge.
std::unique_ptr<juce::Drawable> createButtonFaceDrawable (juce::Colour fill, juce::Colour outline,
                                                          float width, float outlineThickness);
