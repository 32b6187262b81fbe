#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A glyph-only button of the chop edit panel's header (the envelope and toggles pages): a rounded
// body in its off colour, brightened under the pointer, or in its on colour while its page shows.
class ChopEditGlyphButton : public juce::Button
{
public:
    ChopEditGlyphButton (int glyph, juce::Colour offFill, juce::Colour onFill, juce::Colour offInk, juce::Colour onInk);

    // Where a button of that size draws the glyph.
    static juce::Rectangle<float> glyphBox (int glyph, int width, int height) noexcept;

    std::function<void (bool)> onHoverChange;
    const int glyph;
    const juce::Colour offFill, onFill, offInk, onInk;
    bool isOn = false;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool lastHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEditGlyphButton)
};
