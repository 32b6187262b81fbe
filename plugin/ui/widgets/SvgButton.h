#pragma once

#include "ui/widgets/SvgButtonSpinner.h"

#include <functional>
#include <memory>

// A button that draws a drawable (an icon, or a face from createButtonFaceDrawable), optionally a
// centred label over it, and a spinner instead of its content while busy. Passive: the owner sets
// the public state and repaints; busy and disabled only suppress input and change the drawing.
class SvgButton : public juce::Button
{
public:
    SvgButton (const juce::String& name, const juce::String& text, const juce::Drawable& image,
               const juce::Font& font, const juce::Colour& textColour, float fontHeight,
               float x, float y, float padding, bool disabled, std::function<void()> onClick);
    ~SvgButton() override;

    // Replaces the drawables. Without a hover drawable and with a visible hoverTint, the hover
    // image is the normal one with its opaque white turned into the tint.
    void setImages (const juce::Drawable& normal, const juce::Drawable* hover);

    std::unique_ptr<juce::Drawable> normalImage;
    std::unique_ptr<juce::Drawable> hoverImage;
    SvgButtonSpinner spinner;
    juce::Font font;
    juce::String text;
    std::function<void()> onClick;   // this button's own, called by clicked()
    std::function<void (const juce::MouseEvent&)> onRightClick;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    juce::Colour textColour;
    juce::Colour hoverTint { 0x00000000 };
    bool busy = false;
    bool disabled;
    bool handCursor = true;
    bool supersample = true;       // draw through an image at three times the button's size
    bool centreDrawable = false;   // centre the drawable in that image instead of top-left
    float padding;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;

protected:
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool isUsable() const noexcept   { return ! disabled && ! busy; }
    void drawSupersampled (juce::Graphics& g, const juce::Drawable& drawable) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgButton)
};
