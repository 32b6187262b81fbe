/*
 * Keeps the owner's picture in an image of physical pixel size, redraws the parts outside
 * validArea and then lays the image over the target in runs. Invalidation shrinks validArea, while
 * releaseResources drops just the image, which the next paint notices by isNull.
 */
#include "ClipRunCachedImage.h"

#include "ClipRuns.h"
#include "PictureOverlay.h"

void ClipRunCachedImage::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto imageBounds = bounds * scale;

    if (image.isNull() || image.getBounds() != imageBounds)
    {
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                             std::max (1, imageBounds.getWidth()), std::max (1, imageBounds.getHeight()), ! owner.isOpaque());
        // The new image holds nothing of the owner yet, so no part may still count as valid.
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics imageGraphics (image);
        auto& context = imageGraphics.getInternalContext();
        context.addTransform (juce::AffineTransform::scale (scale));

        // The valid rectangles are in component units, so they are cut out after the scale is set;
        // before it they would cover the wrong pixels.
        for (const auto& valid : validArea)
            context.excludeClipRectangle (valid);

        if (! owner.isOpaque())
        {
            context.setFill (juce::Colours::transparentBlack);
            // Replaces the old pixels instead of blending, or a see-through owner would be painted
            // over its former picture.
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
        }

        owner.paintEntireComponent (imageGraphics, true);
    }

    validArea = bounds;

    // The image is painted with the owner's alpha ignored, so the alpha is applied here.
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    const juce::Point<float> pixelsPerUnit { (float) image.getWidth() / (float) bounds.getWidth(), (float) image.getHeight() / (float) bounds.getHeight() };
    paintInClipRuns (g, bounds, [this, bounds, pixelsPerUnit] (juce::Graphics& run) { layPictureOver (run, image, bounds, pixelsPerUnit); });
}
