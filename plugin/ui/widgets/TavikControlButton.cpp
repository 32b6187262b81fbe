/*
 * Computes a button's geometry from its size and segment, then paints box, icon and label into it.
 * Each paint picks the icon first, because its presence decides the layout, and derives everything
 * from the public members without caching, so a repaint is enough after changing one. Latched and
 * held-down buttons share one pressed look in custom colours and state icons. Presses and hover
 * changes go out through the owner's callbacks.
 */
#include "TavikControlButton.h"

#include "platform/linux/DesktopKeys.h"
#include "ui/widgets/HighlightChange.h"
#include "ui/widgets/UiPalette.h"

#include <cmath>

TavikControlButton::Layout TavikControlButton::layoutFor (int width, int height, int segment, float cornerRadius,
                                                          bool hasIcon, bool hasText)
{
    Layout layout;
    layout.roundLeft = segment == standalone || segment == leftEnd;
    layout.roundRight = segment == standalone || segment == rightEnd;

    // A row's inner edges meet their neighbours without a gap.
    auto box = juce::Rectangle<float> ((float) width, (float) height);
    box.removeFromTop (1.0f);
    box.removeFromBottom (1.0f);

    // Only an outer edge is inset by one pixel: the left one for standalone and leftEnd, the right
    // one for standalone and rightEnd.
    if (segment != middle && segment != rightEnd)
        box.removeFromLeft (1.0f);

    if (segment != leftEnd && segment != middle)
        box.removeFromRight (1.0f);

    layout.box = box;
    // Caps the radius at half the shorter side, so a small box cannot get corners larger than
    // itself.
    layout.corner = juce::jmin (juce::jmin (box.getWidth(), box.getHeight()) * 0.5f, cornerRadius);

    const auto areaHeight = (float) juce::jmax (height - 4, 0);
    auto areaWidth = (float) juce::jmax (width - 8, 0);
    // For 60 x 22 the inner area is 52 x 18 and the icon side 12.6. With a label, the icon sits at
    // (4, 4.7), 16 pixels are taken, and the text starts at x 20 with 36 left.
    const auto side = 0.7f * areaHeight;
    auto textX = 4.0f;

    if (hasIcon && hasText)
    {
        layout.iconArea = { 4.0f + (juce::jmin (areaWidth, side) - side) / 2.0f, 2.0f + (areaHeight - side) / 2.0f, side, side };
        // Limited to the available width, so the text area shrinks to zero but never goes
        // negative.
        const auto taken = juce::jmin (areaWidth, std::trunc (side + 4.0f));
        areaWidth -= taken;
        textX = taken + 4.0f;
    }
    else if (hasIcon)
    {
        layout.iconArea = { 4.0f + (areaWidth - side) / 2.0f, 2.0f + (areaHeight - side) / 2.0f, side, side };
    }

    layout.textArea = { textX, 2.0f, areaWidth, areaHeight };
    return layout;
}

TavikControlButton::TavikControlButton (const juce::String& labelText, juce::Colour boxColour)
    : HandCursorButton (labelText), text (labelText), colour (boxColour)
{
    setSize (60, 22);
}

TavikControlButton::~TavikControlButton() = default;

void TavikControlButton::mouseDown (const juce::MouseEvent& e)
{
    // Stored before the branch, so secondary presses are recorded too.
    lastMouseMods = e.mods.getRawFlags();

    // With a callback set, the press stays away from the base class and cannot become a click;
    // without one it is handled like an ordinary press.
    if (DesktopKeys::isSecondaryClick (e.mods) && onRightClick != nullptr)
    {
        const auto callback = onRightClick;   // it may delete this button
        callback (e);
        return;
    }

    juce::Button::mouseDown (e);
}

juce::Colour TavikControlButton::boxColour (bool pressed, bool highlighted) const
{
    // Pressed wins over highlighted, so a latched button keeps its colour under the pointer.
    if (pressed)
        return customDownFill;

    if (! highlighted)
        return customFill;

    if (useCustomHighlight)
        return customHighlight;

    // Shrinks each channel's distance to white by about 7 %: 0 becomes 18, while 255 stays 255.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * 0.9259259f); };
    return juce::Colour (lighten (customFill.getRed()), lighten (customFill.getGreen()), lighten (customFill.getBlue()),
                         customFill.getAlpha());
}

const juce::Drawable* TavikControlButton::iconFor (bool pressed, bool highlighted) const
{
    // A missing state icon falls through to the plain icon, which may itself be null.
    if (useStateIcons)
        if (const auto* stateIcon = (pressed || highlighted) ? iconOn.get() : iconOff.get())
            return stateIcon;

    return icon.get();
}

void TavikControlButton::buttonStateChanged()
{
    // Hovered and held down both count as highlighted, so pressing a button already under the
    // pointer leaves the reported value unchanged.
    reportHighlightChange (getState() != buttonNormal, lastHighlighted, onHighlightChanged);
}

void TavikControlButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto alphaFactor = isEnabled() ? 1.0f : 0.4f;
    // showPressed hides only the momentary press; a latched button looks pressed regardless.
    const auto pressed = filled || (down && showPressed);
    const auto* shownIcon = iconFor (pressed, highlighted);
    const auto layout = layoutFor (getWidth(), getHeight(), segment, cornerRadius, shownIcon != nullptr, text.isNotEmpty());

    juce::Path box;
    // The four flags run top-left, top-right, bottom-left, bottom-right, so each side's flag
    // appears twice.
    box.addRoundedRectangle (layout.box.getX(), layout.box.getY(), layout.box.getWidth(), layout.box.getHeight(),
                             layout.corner, layout.corner,
                             layout.roundLeft, layout.roundRight, layout.roundLeft, layout.roundRight);

    if (useCustomColours)
    {
        g.setColour (UiPalette::withAlphaScaled (boxColour (pressed, highlighted), alphaFactor));
        g.fillPath (box);
    }
    else if (filled)
    {
        g.setColour (UiPalette::withAlphaScaled (colour, alphaFactor));
        g.fillPath (box);
    }
    else
    {
        // Alphas are out of 255: the fill is about 15 %, or 30 % when highlighted, and the outline
        // 85 %. Disabled, 38 becomes 15. They replace the alpha of the colour itself.
        const auto alpha = [alphaFactor] (float a) { return (juce::uint8) std::lround (a * alphaFactor); };
        g.setColour (colour.withAlpha (alpha (highlighted ? 76.0f : 38.0f)));
        g.fillPath (box);
        g.setColour (colour.withAlpha (alpha (217.0f)));
        g.strokePath (box, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (shownIcon != nullptr)
        shownIcon->drawWithin (g, layout.iconArea, juce::RectanglePlacement::centred, alphaFactor);

    g.setColour (useCustomColours ? (pressed ? customDownText : customText) : textColour);
    g.setFont (juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (kerning));
    g.drawText (text, layout.textArea, juce::Justification::centred, false);
}
