/*
 * Keeps shaded chop boxes and gap bands as a ready picture and copies it into each repaint. A
 * paint first compares the bounds, scale, phase and parts with those the picture was drawn for,
 * redraws it when one of them differs, then lays it over the clip runs. The picture and the four
 * values describing it change together, so a hit means the pixels match what was asked for.
 */
#include "BoxBackgroundPicture.h"

#include "ui/widgets/PictureOverlay.h"

#include <cmath>

void BoxBackgroundPicture::paint (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Point<float> phase, const SharedClipRuns& runs, const std::vector<Part>& parts)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (parts.empty() || bounds.isEmpty() || scale <= 0.0f)
        return;

    if (! shows (bounds, scale, phase, parts))
        redraw (bounds, scale, phase, parts);

    // The picture's pixels are the screen's pixels: copied, never resampled.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Images are drawn with the context's current opacity, so a translucent colour left by earlier
    // drawing would fade the picture.
    g.setOpacity (1.0f);
    runs.paint (g, bounds, [this, bounds, scale] (juce::Graphics& run) { layPictureOver (run, picture, bounds, { scale, scale }, picturePhase); });
}

// May be called at any time: the invalid picture makes the next paint with parts draw a new one.
void BoxBackgroundPicture::release()
{
    picture = {};
    shown.clear();
    pictureScale = 0.0f;
}

bool BoxBackgroundPicture::shows (juce::Rectangle<int> bounds, float scale, juce::Point<float> phase, const std::vector<Part>& parts) const noexcept
{
    // The floats are compared exactly on purpose, since even a small change of scale or phase
    // moves the boxes against the screen's pixels.
    return picture.isValid() && pictureBounds == bounds && pictureScale == scale && picturePhase == phase && shown == parts;
}

void BoxBackgroundPicture::redraw (juce::Rectangle<int> bounds, float scale, juce::Point<float> phase, const std::vector<Part>& parts)
{
    // The phase shifts the content right and down, so it adds to the size before rounding up: 100
    // units at scale 1.25 with phase 0.5 need 125.5, thus 126 pixels.
    const auto width = std::max (1, (int) std::ceil ((float) bounds.getWidth() * scale + phase.x));
    const auto height = std::max (1, (int) std::ceil ((float) bounds.getHeight() * scale + phase.y));

    // An image of the right size is reused, but must be cleared first, or the translucent parts
    // would build up over the previous drawing.
    if (picture.isValid() && picture.getWidth() == width && picture.getHeight() == height)
        picture.clear (picture.getBounds());
    else
        picture = juce::Image (juce::Image::ARGB, width, height, true);

    juce::Graphics pictureGraphics (picture);
    // Scaling comes first because the phase is in screen pixels: at scale 1.25 and phase 0.5, x =
    // 10 lands on 12.5 + 0.5 = 13.
    pictureGraphics.addTransform (juce::AffineTransform::scale (scale).translated (phase));

    for (const auto& part : parts)
        paintPart (pictureGraphics, part);

    shown = parts;
    pictureBounds = bounds;
    pictureScale = scale;
    picturePhase = phase;
}

void BoxBackgroundPicture::paintPart (juce::Graphics& g, const Part& part)
{
    if (part.look != Look::gapBand)
    {
        paintBoxBackground (g, part.area, part.look == Look::lit);
        return;
    }

    g.setColour (juce::Colour (0x30fa3e2du));
    g.fillRect (part.area);
}

// Four gradients from the edges inwards, brighter for a hovered or playing box.
void BoxBackgroundPicture::paintBoxBackground (juce::Graphics& g, juce::Rectangle<float> area, bool lit)
{
    if (area.getWidth() <= 0.0f)
        return;

    const juce::Colour edge (lit ? 0x8cfa3e2du : 0x4dfa3e2du), middle (lit ? 0x1ffa3e2du : 0x0dfa3e2du),
                       far (lit ? 0x0afa3e2du : 0x00fa3e2du);
    const auto corner = std::min (area.getWidth() * 0.4f, std::min (area.getHeight() * 0.4f, 3.0f));
    const std::pair<juce::Point<float>, juce::Point<float>> directions[] = {
        { area.getTopLeft(), area.getBottomLeft() }, { area.getBottomLeft(), area.getTopLeft() },
        { area.getTopLeft(), area.getTopRight() },   { area.getTopRight(), area.getTopLeft() },
    };

    for (const auto& [from, to] : directions)
    {
        juce::ColourGradient gradient (edge, from, far, to, false);
        gradient.addColour (0.35, middle);
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, corner);
    }
}
