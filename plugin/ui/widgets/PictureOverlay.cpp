#include "PictureOverlay.h"

#include <cmath>

void layPictureOver (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, juce::Point<float> pixelsPerUnit,
                     juce::Point<float> origin)
{
    const auto clip = g.getClipBounds().getIntersection (bounds);
    auto sx = pixelsPerUnit.x, sy = pixelsPerUnit.y;

    if (clip.isEmpty() || ! picture.isValid() || ! (sx > 0.0f && sy > 0.0f))
        return;

    // A picture drawn at the screen's own scale (its size rounded up to whole pixels) is copied
    // pixel for pixel, as one copy of the whole picture would be: a part of it is placed on the
    // whole picture's pixel grid, not where the rounded size's scale puts it a fraction off.
    const auto screenScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto screenPixels = [screenScale] (float s) { return std::abs (s / screenScale - 1.0f) < 0.002f; };

    if (screenPixels (sx) && screenPixels (sy))
        sx = sy = screenScale;

    const auto left = std::max (0, (int) std::floor ((float) (clip.getX() - bounds.getX()) * sx + origin.x) - 1);
    const auto top = std::max (0, (int) std::floor ((float) (clip.getY() - bounds.getY()) * sy + origin.y) - 1);
    const auto right = std::min (picture.getWidth(), (int) std::ceil ((float) (clip.getRight() - bounds.getX()) * sx + origin.x) + 1);
    const auto bottom = std::min (picture.getHeight(), (int) std::ceil ((float) (clip.getBottom() - bounds.getY()) * sy + origin.y) + 1);

    if (right <= left || bottom <= top)
        return;

    g.drawImageTransformed (picture.getClippedImage ({ left, top, right - left, bottom - top }),
                            juce::AffineTransform::translation ((float) left - origin.x, (float) top - origin.y)
                                .scaled (1.0f / sx, 1.0f / sy)
                                .translated ((float) bounds.getX(), (float) bounds.getY()));
}

juce::Point<float> screenPixelPhase (const juce::Component& component, juce::Graphics& g)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return {};

    // A paint at another scale than the window's is a picture of the component made elsewhere
    // (a snapshot), drawn from its corner.
    const auto windowScale = juce::Component::getApproximateScaleFactorForComponent (&component) * (float) peer->getPlatformScaleFactor();

    if (std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() / windowScale - 1.0f) > 0.001f)
        return {};

    const auto corner = peer->getComponent().getLocalPoint (&component, juce::Point<float>()) * (float) peer->getPlatformScaleFactor();
    // In the renderer's 1/256 pixel steps, so a corner a rounding error off a whole pixel is on it.
    const auto phase = [] (float v) { const auto steps = std::lround (v * 256.0f); return (float) (((steps % 256) + 256) % 256) / 256.0f; };
    return { phase (corner.x), phase (corner.y) };
}
