#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the reel canvas puts its blocks, in the canvas's own pixels: the logo, the title (one line
// or two), the watermark line and the content area, whose rows (one per track with saved chops)
// shrink their gaps before themselves when they do not fit.
struct ReelCanvasLayout
{
    static constexpr int sideMargin = 16;
    static constexpr float fullRowHeight = 110.0f, fullRowGap = 46.0f;
    static constexpr float leastRowHeight = 48.0f, leastRowGap = 26.0f;
    static constexpr int nameAboveRow = 26, nameHeight = 16;

    juce::Rectangle<float> logo;
    juce::Rectangle<int> title, watermark, content;
    float rowHeight = fullRowHeight, rowGap = fullRowGap;

    // width x height: the canvas; titleLines: 0 or 1 for a one-line title; rows: tracks with chops.
    static ReelCanvasLayout compute (int width, int height, int titleLines, int rows);

    // The text blocks' width: the canvas less its margins, 0 on a canvas narrower than 33.
    static int textWidth (int width) noexcept   { return width < 33 ? 0 : width - 2 * sideMargin; }

    // The strip of the row-th track with chops, and the name above it.
    juce::Rectangle<int> rowBounds (int row) const;
    juce::Rectangle<int> nameBounds (int row) const;

    // The box of "No saved chops yet".
    juce::Rectangle<int> emptyBounds() const;
};

namespace ReelCanvasTexts
{
    // "Made in Tavik Sampler", and " by @handle" when the tag holds a handle: the tag's "@"s are
    // dropped and one put back in front, so "@@dj", "dj" and "d@j" all read "@dj".
    juce::String watermark (const juce::String& producerTag);

    // The lines of a fitted text: one more than the glyphs that start lower than the one before.
    int countLines (const juce::GlyphArrangement& glyphs);

    inline const juce::String noChops { "No saved chops yet" };
}
