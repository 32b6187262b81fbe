#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A toggle tile of the chop edit panel's toggles page: a glyph over one or two lines of bold
// text in a rounded body, in its on or off colours, dimmed to 35 % while unavailable. The owner
// writes isOn and isUnavailable and repaints; an unavailable tile still reports its clicks, which
// the owner ignores.
class ChopEditSettingTile : public juce::Button
{
public:
    ChopEditSettingTile (int glyph, const juce::String& label, juce::Colour offFill, juce::Colour onFill,
                         juce::Colour offInk, juce::Colour onInk);

    // Where a tile of that size draws its glyph and its text line i of n.
    static juce::Rectangle<float> glyphBox (int width, int height) noexcept;
    static juce::Rectangle<float> textLine (int width, int height, int line, int lineCount) noexcept;

    // The colours painted in that state.
    juce::Colour bodyColour (bool highlighted) const noexcept;
    juce::Colour inkColour() const noexcept;

    std::function<void (bool)> onHoverChange;
    const int glyph;
    const juce::StringArray lines;
    const juce::Colour offFill, onFill, offInk, onInk;
    bool isOn = false;
    bool isUnavailable = false;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    float opacity() const noexcept { return isUnavailable ? 0.35f : 1.0f; }

    bool lastHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEditSettingTile)
};
