#pragma once

#include "ui/widgets/ChopGlyphButton.h"

// The chop mode toggle: a small waveform, two loud hits with a quiet gap between, and a marker
// standing on the first hit (Transient) or in the middle of the gap (Spacey).
class ChopModeGlyphButton : public ChopGlyphButton
{
public:
    static constexpr int transient = 0;
    static constexpr int spacey = 1;

    ChopModeGlyphButton (const juce::String& name, juce::Colour background, juce::Colour glyph);

    // The mode the glyph shows; repaints only on a change. Any value but Spacey shows Transient.
    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    // Where the marker stands across the glyph area, as a fraction of its width.
    static float markerFraction (int mode) noexcept { return mode == spacey ? 0.5f : 0.1f; }

private:
    void paintGlyph (juce::Graphics& g, juce::Rectangle<float> area) const override;

    int mode = transient;
};
