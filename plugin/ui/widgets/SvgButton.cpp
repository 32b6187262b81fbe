/*
 * Copies a drawable, sizes the button from it and paints it, with a label on top unless the button
 * is busy. Mouse handlers check the public flags on each event before they run the owner's
 * callbacks, and painting reads the same flags afresh. The enabled state, cursor and spinner
 * visibility are set from those flags only in the constructor, so an owner that changes a flag
 * later updates them itself.
 */
#include "SvgButton.h"

#include "platform/linux/DesktopKeys.h"

#include <cmath>

namespace
{
// Maps the drawable's bounds through its own transform, giving the size it really draws at: 20 x
// 10 content scaled by two yields 40 x 20.
juce::Rectangle<float> transformedBounds (const juce::Drawable& drawable)
{
    return drawable.getDrawableBounds().transformedBy (drawable.getTransform());
}
}

SvgButton::SvgButton (const juce::String& name, const juce::String& labelText, const juce::Drawable& image,
                      const juce::Font& labelFont, const juce::Colour& labelColour, float fontHeight,
                      float x, float y, float paddingToAdd, bool isDisabled, std::function<void()> clickAction)
    : juce::Button (name),
      normalImage (image.createCopy()),
      font (labelFont.withHeight (fontHeight)),
      text (labelText),
      onClick (std::move (clickAction)),
      textColour (labelColour),
      disabled (isDisabled),
      padding (paddingToAdd)
{
    const auto size = transformedBounds (*normalImage);
    // The casts truncate: an image 24.6 wide with a padding of 4 makes a button 28 wide.
    setBounds ((int) x, (int) y, (int) (size.getWidth() + padding), (int) (size.getHeight() + padding));
    setEnabled (! disabled);

    // Adding the spinner also shows it, so the visibility call has to come second to hide it again
    // while not busy.
    addAndMakeVisible (spinner);
    spinner.setVisible (busy);

    setMouseCursor (isUsable() && handCursor ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

SvgButton::~SvgButton() = default;

void SvgButton::setImages (const juce::Drawable& normal, const juce::Drawable* hover)
{
    normalImage = normal.createCopy();
    hoverImage = hover != nullptr ? hover->createCopy() : nullptr;

    if (hover == nullptr && hoverTint.getAlpha() != 0)
    {
        hoverImage = normalImage->createCopy();
        // Recolours a separate copy, so the normal image keeps its white. The tint is fixed at
        // this moment; changing hoverTint later needs another call.
        hoverImage->replaceColour (juce::Colours::white, hoverTint);
    }

    repaint();
}

void SvgButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);

    // Only busy is tested, so the disabled flag does not by itself silence the hover callbacks.
    if (! busy && onMouseEnter != nullptr)
        onMouseEnter();
}

void SvgButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);

    if (! busy && onMouseExit != nullptr)
        onMouseExit();
}

void SvgButton::mouseDown (const juce::MouseEvent& e)
{
    // A secondary press never reaches juce::Button, so it can never click.
    if (DesktopKeys::isSecondaryClick (e.mods))
    {
        if (isUsable() && onRightClick != nullptr)
        {
            const auto callback = onRightClick;   // it may delete this button
            callback (e);
        }

        return;
    }

    juce::Button::mouseDown (e);
}

void SvgButton::clicked()
{
    // Turns null if the callback deletes this button; without the check after the call, the hover
    // code below would read freed members.
    juce::Component::SafePointer<SvgButton> alive (this);

    if (isUsable() && onClick != nullptr)
    {
        const auto callback = onClick;   // it may delete this button
        callback();

        if (alive == nullptr)
            return;
    }

    // The hover feedback (a hint text, say) follows the state the click left behind.
    if (isUsable() && onMouseEnter != nullptr && isMouseOver (true))
        onMouseEnter();
}

void SvgButton::resized()
{
    // The spinner is a centred square, half the shorter side: a 60 x 22 button gives side 11 at
    // (24, 5) after truncation.
    const auto side = (float) juce::jmin (getWidth(), getHeight()) * 0.5f;
    spinner.setBounds ((int) (((float) getWidth() - side) * 0.5f), (int) (((float) getHeight() - side) * 0.5f),
                       (int) side, (int) side);
}

void SvgButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // While busy the normal image is still drawn, even under the pointer; only the hover image and
    // the label are dropped.
    const auto* drawable = highlighted && ! busy && hoverImage != nullptr ? hoverImage.get() : normalImage.get();

    if (drawable != nullptr)
    {
        if (supersample)
            drawSupersampled (g, *drawable);
        else
            drawable->draw (g, 1.0f, getTransform());
    }

    if (busy || text.isEmpty())
        return;

    // Replaces whatever alpha textColour carries; 0xb2 is 178 of 255, about 70 %.
    g.setColour (textColour.withAlpha ((juce::uint8) (disabled ? 0xb2 : 0xff)));
    g.setFont (font);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void SvgButton::drawSupersampled (juce::Graphics& g, const juce::Drawable& drawable) const
{
    constexpr int factor = 3;
    const auto bounds = transformedBounds (drawable);

    // Keeps a zero-sized image from being created and the scale below from dividing by zero.
    if (getWidth() <= 0 || getHeight() <= 0 || bounds.isEmpty())
        return;

    // The drawable fills the whole button, padding included, drawn at three times the resolution.
    juce::Image image (juce::Image::ARGB, factor * getWidth(), factor * getHeight(), true);
    const auto imageWidth = (float) image.getWidth(), imageHeight = (float) image.getHeight();
    // The smaller ratio fits both directions. A 40 x 20 button gives a 120 x 60 image; a 20 x 20
    // drawable then scales by min(6, 3) = 3 to 60 x 60, and centring shifts it right by 30.
    const auto scale = juce::jmin (imageWidth / bounds.getWidth(), imageHeight / bounds.getHeight());
    const auto offset = centreDrawable ? juce::Point<float> ((imageWidth - bounds.getWidth() * scale) / 2.0f,
                                                             (imageHeight - bounds.getHeight() * scale) / 2.0f)
                                       : juce::Point<float>();
    {
        // The inner scope ends this context before the image is drawn to the screen.
        juce::Graphics ig (image);
        // Subtracting the scaled origin cancels any offset in the drawable's bounds, so its
        // top-left corner lands exactly on the chosen offset.
        drawable.draw (ig, 1.0f, juce::AffineTransform::scale (scale)
                                     .translated (offset.x - bounds.getX() * scale, offset.y - bounds.getY() * scale));
    }

    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) getWidth() / imageWidth,
                                                                 (float) getHeight() / imageHeight));
}
