#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A small rounded bar that shows a percentage as a filled part and a centred text whose colour
// turns over exactly where the fill ends, also in the middle of a letter. Passive: the owner sets
// the members and repaints; a new pill is hidden until its owner shows it.
class ProgressPill : public juce::Component
{
public:
    ProgressPill();
    ~ProgressPill() override;

    std::function<void()> onClick;                 // a completed left click inside the pill
    std::function<void (bool)> onHoverChanged;     // true when the pointer enters, false when it leaves
    juce::String text;
    int percent = 0;                               // 0..100
    juce::Colour backgroundColour { 0xff000000 };
    juce::Colour fillColour { 0xffffffff };
    juce::Colour textColour { 0xffffffff };        // over the unfilled body
    juce::Colour textOnFillColour { 0xff000000 };  // over the fill
    float cornerSize = 3.0f;

    // The fill's right edge for the pill's width and percentage.
    float fillEdge() const noexcept;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void drawText (juce::Graphics& g, juce::Rectangle<int> clip, juce::Colour colour) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressPill)
};
