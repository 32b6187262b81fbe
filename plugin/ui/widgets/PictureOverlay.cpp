#include "PictureOverlay.h"

#include <cmath>

namespace
{
    // The renderer copies without resampling when a copy's offset lies less than an eighth of a
    // pixel past a whole pixel (in 1/256 steps, truncated): a hair past it keeps a rounding error
    // in the offset, or in the phase's 1/256 steps, from falling short of the pixel.
    constexpr float hair = 1.0f / 32.0f;

    // Far below a pixel, above the float error of a position on the screen.
    constexpr float slack = 1.0f / 64.0f;
}

void copyPictureOnto (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, float scale,
                      juce::Point<float> phase, float opacity)
{
    if (! picture.isValid() || ! (scale > 0.0f) || bounds.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setFillType (juce::FillType (picture, juce::AffineTransform::translation (hair - phase.x, hair - phase.y)
                                                .scaled (1.0f / scale)
                                                .translated ((float) bounds.getX(), (float) bounds.getY())));
    g.setOpacity (opacity);
    g.fillRect (bounds);
}

// The clip's bounds are the run's columns, rounded out from the pixels the clip holds: an edge
// inside the picture lies less than a column outside the clip's first or last pixel, so rounding
// it in (with slack for the float error) finds that pixel. At the picture's own edges the clip holds
// the pixel the edge cuts, as the framework clips a component to the pixels it touches.
void copyPictureRunOnto (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, float scale,
                         juce::Point<float> phase, float opacity)
{
    const auto clip = g.getClipBounds().getIntersection (bounds);

    if (! picture.isValid() || ! (scale > 0.0f) || clip.isEmpty())
        return;

    const auto inward = [scale] (int from, int to, int boundsFrom, int boundsTo, float offset, int size)
    {
        const auto lo = from == boundsFrom ? 0 : (int) std::ceil ((float) (from - boundsFrom) * scale + offset - slack);
        const auto hi = to == boundsTo ? size : (int) std::floor ((float) (to - boundsFrom) * scale + offset + slack);
        return juce::Range<int> (std::max (lo, 0), std::min (hi, size));
    };

    const auto columns = inward (clip.getX(), clip.getRight(), bounds.getX(), bounds.getRight(), phase.x, picture.getWidth());
    const auto rows = inward (clip.getY(), clip.getBottom(), bounds.getY(), bounds.getBottom(), phase.y, picture.getHeight());

    if (columns.isEmpty() || rows.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (opacity);
    g.drawImageTransformed (picture.getClippedImage ({ columns.getStart(), rows.getStart(), columns.getLength(), rows.getLength() }),
                            juce::AffineTransform::translation ((float) columns.getStart() - phase.x + hair, (float) rows.getStart() - phase.y + hair)
                                .scaled (1.0f / scale)
                                .translated ((float) bounds.getX(), (float) bounds.getY()));
}

juce::Point<float> screenPixelPhase (const juce::Component& component, juce::Graphics& g)
{
    return windowPixelPhase (component, g).value_or (juce::Point<float>());
}

std::optional<juce::Point<float>> windowPixelPhase (const juce::Component& component, juce::Graphics& g)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return std::nullopt;

    // A paint at another scale than the window's is a picture of the component made elsewhere
    // (a snapshot), drawn from its corner.
    const auto windowScale = juce::Component::getApproximateScaleFactorForComponent (&component) * (float) peer->getPlatformScaleFactor();

    if (std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() / windowScale - 1.0f) > 0.001f)
        return std::nullopt;

    const auto corner = peer->getComponent().getLocalPoint (&component, juce::Point<float>()) * (float) peer->getPlatformScaleFactor();
    // In the renderer's 1/256 pixel steps, so a corner a rounding error off a whole pixel is on it.
    const auto phase = [] (float v) { const auto steps = std::lround (v * 256.0f); return (float) (((steps % 256) + 256) % 256) / 256.0f; };
    return juce::Point<float> { phase (corner.x), phase (corner.y) };
}
