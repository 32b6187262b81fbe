/*
 * Paints components into images and examines the result pixel by pixel. An image from paintView is
 * read with pixelAt at the same scale, and the comparisons share one measure of distance, the
 * largest gap in any channel.
 */
#include "ViewImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

juce::Image paintView (juce::Component& view, float scale, juce::Colour background)
{
    // Rounded up to keep a partly covered edge: 101 wide at scale 1.5 is 151.5 and gives 152. A
    // view without size still gets one pixel.
    const auto width = std::max (1, (int) std::ceil ((float) view.getWidth() * scale));
    const auto height = std::max (1, (int) std::ceil ((float) view.getHeight() * scale));
    juce::Image image (juce::Image::ARGB, width, height, true);

    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    // True ignores the view's own alpha, so a faded view is painted at full strength.
    view.paintEntireComponent (g, true);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, int logicalX, int logicalY, float scale)
{
    // The half aims at the pixel's centre: logical 3 at scale 2 gives 7, the second of its image
    // pixels 6 and 7.
    const auto x = (int) std::floor (((float) logicalX + 0.5f) * scale);
    const auto y = (int) std::floor (((float) logicalY + 0.5f) * scale);
    return image.getPixelAt (x, y);
}

namespace
{
int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}
}

bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return channelDifference (a, b) <= tolerance;
}

ImageDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance)
{
    ImageDifference difference;
    difference.sameSize = a.getBounds() == b.getBounds();

    // The counts stay 0 here, so they mean nothing unless sameSize is true.
    if (! difference.sameSize)
        return difference;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto d = channelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y));
            difference.largestChannelDifference = std::max (difference.largestChannelDifference, d);

            if (d > tolerance)
                ++difference.differingPixels;
        }
    }

    return difference;
}

bool imageContainsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Clipped first, since a pixel outside the image reads as transparent black and could match
    // the colour.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursNear (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old one must go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
