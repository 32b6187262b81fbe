#pragma once

#include "ui/widgets/HandCursorButton.h"

#include <functional>

// A small square button of the chop column: a rounded box in its background colour and a glyph,
// drawn by the kind of button inside the box's inner area. Like the kit's other buttons it learns
// that the pointer came or went when it is painted, and tells onHoverChanged. Passive: the owner
// sets the colours and handles the clicks.
class ChopGlyphButton : public HandCursorButton
{
public:
    ChopGlyphButton (const juce::String& name, juce::Colour background, juce::Colour glyph);

    std::function<void (bool highlighted)> onHoverChanged;

    // Each repaints only when the colour changes.
    void setBackgroundColour (juce::Colour colour);
    void setGlyphColour (juce::Colour colour);

    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    juce::Colour getGlyphColour() const noexcept      { return glyphColour; }

    // The part of a box of that size the glyph is drawn in: the box inset by 14 % of its width on
    // each side and 26 % of its height at top and bottom.
    static juce::Rectangle<float> glyphArea (int width, int height) noexcept;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) final;
    virtual void paintGlyph (juce::Graphics& g, juce::Rectangle<float> area) const = 0;

private:
    juce::Colour backgroundColour;
    juce::Colour glyphColour;
    bool lastHighlighted = false;
};
