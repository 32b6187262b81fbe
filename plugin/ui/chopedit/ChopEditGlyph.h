#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The six small vector pictures of the chop edit panel's tiles and header buttons.
enum ChopEditGlyph
{
    envelopeGlyph = 0,
    loopGlyph = 1,
    holdGlyph = 2,
    reverseGlyph = 3,
    overlapGlyph = 4,
    settingsGlyph = 5
};

// Draws the glyph into the box in the ink; a number outside 0..5 draws nothing.
void paintChopEditGlyph (int glyph, juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> box);

// The body every chop edit button paints: the component less a 1-pixel margin, never negative.
juce::Rectangle<float> chopEditButtonBody (const juce::Component& button) noexcept;

// The colour with its alpha scaled by k (at most opaque).
juce::Colour scaleChopEditAlpha (juce::Colour colour, float k) noexcept;
