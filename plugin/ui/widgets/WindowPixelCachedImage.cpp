/*
 * Keeps the owner's picture in an image of physical pixels and copies it to the screen, repainting
 * only what validArea does not cover. Each paint checks the image against the current size, scale
 * and phase, fills the gaps, then lays the picture unless the backdrop's excludeCovers returns
 * false.
 */
#include "WindowPixelCachedImage.h"

#include "OpaqueBackdrop.h"
#include "PictureOverlay.h"

#include <cmath>

void WindowPixelCachedImage::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto phase = screenPixelPhase (owner, g);
    const auto bounds = owner.getLocalBounds();
    // At scale 1.5 and phase 0.25, a width of 101 gives 151.75, so 152 pixels; the minimum of 1
    // keeps an empty component's image valid.
    const auto width = std::max (1, (int) std::ceil ((float) bounds.getWidth() * scale + phase.x));
    const auto height = std::max (1, (int) std::ceil ((float) bounds.getHeight() * scale + phase.y));

    if (image.isNull() || image.getWidth() != width || image.getHeight() != height || imageScale != scale || imagePhase != phase)
    {
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, width, height, ! owner.isOpaque());
        imageScale = scale;
        imagePhase = phase;
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics imageGraphics (image);
        auto& context = imageGraphics.getInternalContext();
        context.addTransform (juce::AffineTransform::scale (scale).translated (phase));

        for (const auto& valid : validArea)
            context.excludeClipRectangle (valid);

        if (! owner.isOpaque())
        {
            // Replacing instead of blending: transparent black blended over old pixels would leave
            // them showing.
            context.setFill (juce::Colours::transparentBlack);
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
        }

        owner.paintEntireComponent (imageGraphics, true);
    }

    validArea = bounds;

    // The covers' partly covered edge pixels stay in the clip (the renderer excludes whole pixels
    // only): they are laid here and painted over by the covers.
    if (backdrop != nullptr && ! backdrop->excludeCovers (g))
        return;

    copyPictureOnto (g, image, bounds, scale, phase, owner.getAlpha());
}
