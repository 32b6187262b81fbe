/*
 * Parses the image data once at construction and paints the result centred in a circle outline.
 * iconArea works its rectangle out from the current button size, iconSize and iconOffset, so a
 * change to these shows at the next paint.
 */
#include "CircleIconButton.h"

#include "ui/widgets/HighlightChange.h"

CircleIconButton::CircleIconButton (const void* data, size_t size, float iconWidth, float iconHeight)
    : HandCursorButton ({}),
      iconSize { iconWidth, iconHeight },
      svgData (data),
      svgSize (size),
      icon (data != nullptr ? juce::Drawable::createFromImageData (data, size) : nullptr)
{
    setSize (40, 40);
}

CircleIconButton::~CircleIconButton() = default;

juce::Rectangle<float> CircleIconButton::circleArea() const
{
    return { 1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0), (float) juce::jmax (getHeight() - 2, 0) };
}

juce::Rectangle<float> CircleIconButton::iconArea() const
{
    if (icon == nullptr)
        return {};

    // The picture's bounds are in its own coordinates; its transform is applied to get the size it
    // is shown at. An iconSize of 20 x 0 with a picture of 16 x 12 then gives an area of 20 x 12.
    const auto own = icon->getDrawableBounds().transformedBy (icon->getTransform());
    const auto width = iconSize.width > 0.0f ? iconSize.width : own.getWidth();
    const auto height = iconSize.height > 0.0f ? iconSize.height : own.getHeight();
    return juce::Rectangle<float> (width, height).withCentre (circleArea().getCentre() + iconOffset);
}

void CircleIconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    reportHighlightChange (highlighted, lastHighlighted, onHighlightChanged);

    if (showCircle)
    {
        // The colour literal has an alpha of zero, so it needs withAlpha to be seen at all: opaque
        // on hover, else about 70 %.
        g.setColour (juce::Colour (0x7f7f7f).withAlpha ((juce::uint8) (highlighted ? 0xff : 0xb2)));
        g.drawEllipse (circleArea(), 1.5f);
    }

    if (icon != nullptr)
        icon->drawWithin (g, iconArea(), juce::RectanglePlacement::centred, 1.0f);
}
