#pragma once

#include "ui/widgets/ChopGlyphButton.h"

// The chop frame button: a square frame whose sides are solid and whose top and bottom are
// dotted, a frame of an exact length laid over the waveform.
class ChopFrameGlyphButton : public ChopGlyphButton
{
public:
    using ChopGlyphButton::ChopGlyphButton;

    // The frame's square: as tall as the glyph area, centred across it.
    static juce::Rectangle<float> frameSquare (juce::Rectangle<float> area) noexcept;

private:
    void paintGlyph (juce::Graphics& g, juce::Rectangle<float> area) const override;
};
