/*
 * Converts the area being repainted into picture pixels, cuts out that part, and draws it scaled
 * back to its place.
 */
#include "PictureOverlay.h"

#include <cmath>

void layPictureOver (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, juce::Point<float> pixelsPerUnit)
{
    const auto clip = g.getClipBounds().getIntersection (bounds);
    const auto sx = pixelsPerUnit.x, sy = pixelsPerUnit.y;

    // Written as a negated test so that a NaN scale is refused too; the scales are divisors below.
    if (clip.isEmpty() || ! picture.isValid() || ! (sx > 0.0f && sy > 0.0f))
        return;

    // With bounds at x 100, a scale of 2 and a clip from 110 to 114, columns 19 up to 29 are
    // copied, the extra pixel included.
    const auto left = std::max (0, (int) std::floor ((float) (clip.getX() - bounds.getX()) * sx) - 1);
    const auto top = std::max (0, (int) std::floor ((float) (clip.getY() - bounds.getY()) * sy) - 1);
    const auto right = std::min (picture.getWidth(), (int) std::ceil ((float) (clip.getRight() - bounds.getX()) * sx) + 1);
    const auto bottom = std::min (picture.getHeight(), (int) std::ceil ((float) (clip.getBottom() - bounds.getY()) * sy) + 1);

    if (right <= left || bottom <= top)
        return;

    g.drawImageTransformed (picture.getClippedImage ({ left, top, right - left, bottom - top }),
                            juce::AffineTransform::translation ((float) left, (float) top)
                                .scaled (1.0f / sx, 1.0f / sy)
                                .translated ((float) bounds.getX(), (float) bounds.getY()));
}
