#pragma once

#include "ui/widgets/HandCursorButton.h"

#include <functional>
#include <memory>

// The panels' text button: a rounded box with a label and an optional icon, translucent by
// default, solid when latched (filled), or drawn in four custom colours. Buttons can be joined into
// a row (segment). Passive: owners set the members, position the button and repaint it.
class TavikControlButton : public HandCursorButton
{
public:
    // Place in a joined row; a row's inner edges are square and not inset.
    enum Segment
    {
        standalone = 0,
        leftEnd = 1,
        middle = 2,
        rightEnd = 3
    };

    // Where a button of a given size draws its parts.
    struct Layout
    {
        juce::Rectangle<float> box;
        float corner = 0.0f;
        bool roundLeft = true, roundRight = true;
        juce::Rectangle<float> iconArea;   // empty without an icon
        juce::Rectangle<float> textArea;
    };

    static Layout layoutFor (int width, int height, int segment, float cornerRadius, bool hasIcon, bool hasText);

    TavikControlButton (const juce::String& text, juce::Colour colour);
    ~TavikControlButton() override;

    std::function<void (bool)> onHighlightChanged;
    std::function<void (const juce::MouseEvent&)> onRightClick;
    juce::String text;
    juce::Colour colour;
    juce::Colour textColour { 0xffffffff };
    bool filled = false;
    int lastMouseMods = 0;   // modifier flags of the latest press, for the owner's click handler
    bool lastHighlighted = false;
    std::unique_ptr<juce::Drawable> icon;
    std::unique_ptr<juce::Drawable> iconOff;
    std::unique_ptr<juce::Drawable> iconOn;
    bool useStateIcons = false;
    bool useCustomColours = false;
    juce::Colour customFill { 0xff000000 };
    juce::Colour customDownFill { 0xffffffff };
    juce::Colour customText { 0xffffffff };
    juce::Colour customDownText { 0xff000000 };
    int segment = standalone;
    bool showPressed = true;
    float cornerRadius = 3.0f;
    float kerning = 0.0f;
    bool useCustomHighlight = false;
    juce::Colour customHighlight { 0xffffffff };

    void mouseDown (const juce::MouseEvent& e) override;

protected:
    // The pointer's coming and going is reported as the button's state changes, so an owner hears
    // of it also while nothing repaints the button.
    void buttonStateChanged() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Colour boxColour (bool pressed, bool highlighted) const;
    const juce::Drawable* iconFor (bool pressed, bool highlighted) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavikControlButton)
};
