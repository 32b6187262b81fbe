#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// An invisible clickable area laid over something drawn by someone else, usually to show a hint
// while the pointer is over it and to react to a click.
class TransparentHotspot : public juce::Component
{
public:
    TransparentHotspot();
    ~TransparentHotspot() override;

    std::function<void()> onClick;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    bool showDebugFill = false;   // tints the area so a layout can be checked by eye

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentHotspot)
};
