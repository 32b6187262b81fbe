#include "PictureOverlay.h"

#include <cmath>

void copyPictureOnto (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, float scale,
                      juce::Point<float> phase, float opacity)
{
    if (! picture.isValid() || ! (scale > 0.0f) || bounds.isEmpty())
        return;

    // The renderer takes a whole-pixel offset from the fill's offset in 1/256 steps, truncated:
    // a hair past the pixel keeps a rounding error below it from falling back to resampling.
    constexpr float hair = 1.0f / 1024.0f;
    const juce::Graphics::ScopedSaveState state (g);
    g.setFillType (juce::FillType (picture, juce::AffineTransform::translation (hair - phase.x, hair - phase.y)
                                                .scaled (1.0f / scale)
                                                .translated ((float) bounds.getX(), (float) bounds.getY())));
    g.setOpacity (opacity);
    g.fillRect (bounds);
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
