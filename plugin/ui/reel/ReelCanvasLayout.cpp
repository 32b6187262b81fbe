/*
 * Works out the reel canvas's rectangles from its size, the title's line count and the number of
 * rows, from top to bottom, and words the watermark. compute places the fixed blocks and then lets
 * fitRows choose row height and gap; the row and name rectangles are derived from those on
 * request.
 */
#include "ReelCanvasLayout.h"

#include <cmath>

namespace
{
    constexpr int logoWidth = 156, logoHeight = 23, logoY = 64;
    constexpr int titleY = 107, titleLineHeight = 30;

    // Gives up gap first, then height. Four rows want 110 * 4 + 46 * 3 = 578: with 560 the gap
    // falls to 40 and the height stays 110, while with 500 the gap stops at 26 and the height
    // becomes 105.5. Fewer than two rows keep the defaults.
    void fitRows (ReelCanvasLayout& layout, int rows)
    {
        using L = ReelCanvasLayout;
        const auto n = (float) rows;
        const auto room = (float) layout.content.getHeight();

        if (rows < 2 || room >= L::fullRowHeight * n + L::fullRowGap * (n - 1.0f))
            return;

        const auto gap = juce::jlimit (L::leastRowGap, L::fullRowGap, (room - L::fullRowHeight * n) / (n - 1.0f));
        auto height = juce::jlimit (L::leastRowHeight, L::fullRowHeight, (room - gap * (n - 1.0f)) / n);

        // Rows at their least that still do not fit take what there is.
        if (room < height * n + gap * (n - 1.0f))
            height = juce::jmax (0.0f, (room - gap * (n - 1.0f)) / n);

        layout.rowGap = gap;
        layout.rowHeight = height;
    }
}

ReelCanvasLayout ReelCanvasLayout::compute (int width, int height, int titleLines, int rows)
{
    ReelCanvasLayout layout;
    const auto a = textWidth (width);
    const auto t = titleLineHeight * juce::jmax (1, titleLines);

    layout.logo = { (float) ((width - logoWidth) / 2), (float) logoY, (float) logoWidth, (float) logoHeight };
    layout.title = { sideMargin, titleY, a, t };
    layout.watermark = { sideMargin, t + 113, a, 18 };
    // Ends 24 pixels above the canvas's bottom: a one-line title on a height of 960 gives y = 213
    // and height 723, so the bottom is 936.
    layout.content = { sideMargin, t + 183, a, juce::jmax (0, height - t - 207) };
    fitRows (layout, rows);
    return layout;
}

juce::Rectangle<int> ReelCanvasLayout::rowBounds (int row) const
{
    // Both parts are cut to whole pixels before multiplying, so the steps are equal and rounding
    // cannot push the last row out of the content area.
    return { content.getX(), content.getY() + row * ((int) rowHeight + (int) rowGap),
             content.getWidth(), juce::jmax (0, (int) rowHeight) };
}

juce::Rectangle<int> ReelCanvasLayout::nameBounds (int row) const
{
    return rowBounds (row).withY (rowBounds (row).getY() - nameAboveRow).withHeight (nameHeight);
}

juce::Rectangle<int> ReelCanvasLayout::emptyBounds() const
{
    return content.withHeight (juce::jmax (0, (int) rowHeight));
}

namespace ReelCanvasTexts
{
juce::String watermark (const juce::String& producerTag)
{
    const auto handle = producerTag.removeCharacters ("@").trim();
    const juce::String line ("Made in Tavik Sampler");
    return handle.isEmpty() ? line : line + " by @" + handle;
}

int countLines (const juce::GlyphArrangement& glyphs)
{
    auto lines = 1;
    const juce::PositionedGlyph* previous = nullptr;

    for (const auto& glyph : glyphs)
    {
        // The half pixel keeps rounding differences within one line from counting as a new line.
        if (previous != nullptr && glyph.getBaselineY() > previous->getBaselineY() + 0.5f)
            ++lines;

        previous = &glyph;
    }

    return lines;
}
}
