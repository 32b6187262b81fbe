#pragma once

#include "ui/widgets/HandCursorButton.h"

#include <functional>
#include <memory>

// A 40 x 40 round icon button whose circle outline brightens on hover.
class CircleIconButton : public HandCursorButton
{
public:
    // The icon is parsed from the image data (SVG or a bitmap format); null data gives no icon.
    CircleIconButton (const void* svgData, size_t svgSize, float iconWidth, float iconHeight);
    ~CircleIconButton() override;

    // The size the icon is drawn at; a value of 0 or less takes the icon's own size on that axis.
    struct IconSize
    {
        float width = 0.0f, height = 0.0f;
    };

    // The rectangle the icon is drawn within, centred on the button's circle.
    juce::Rectangle<float> iconArea() const;

    std::function<void (bool)> onHighlightChanged;
    IconSize iconSize;
    juce::Point<float> iconOffset;
    bool lastHighlighted = false;
    bool showCircle = true;
    const void* svgData;
    size_t svgSize;
    std::unique_ptr<juce::Drawable> icon;


protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Rectangle<float> circleArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleIconButton)
};
