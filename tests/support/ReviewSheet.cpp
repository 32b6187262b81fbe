/*
 * Collects painted rows and lays them out as one image with a caption column and two image
 * columns. Each add paints straight away and keeps the images rather than the view, so a view may
 * change or go before write. Then write passes over the rows twice, once to measure the sheet and
 * once to draw it, and both passes must work out row heights the same way.
 */
#include "ReviewSheet.h"

#include "ViewImages.h"

#include <algorithm>

namespace
{
constexpr int margin = 12;
constexpr int captionWidth = 220;
constexpr int headerHeight = 24;

struct PaintedArea final : juce::Component
{
    std::function<void (juce::Graphics&)> painter;
    void paint (juce::Graphics& g) override   { painter (g); }
};
}

ReviewSheet::ReviewSheet (juce::String familyName, juce::Colour backgroundColour)
    : family (std::move (familyName)), background (backgroundColour)
{
}

void ReviewSheet::add (const juce::String& caption, juce::Component& view)
{
    rows.push_back ({ caption, paintView (view, 1.0f, background), paintView (view, 2.0f, background) });
}

void ReviewSheet::add (const juce::String& caption, int width, int height, std::function<void (juce::Graphics&)> painter)
{
    PaintedArea area;
    area.painter = std::move (painter);
    area.setSize (width, height);
    // The painting is finished when this returns, so the local component and whatever the painter
    // refers to need not live longer.
    add (caption, area);
}

juce::File ReviewSheet::write() const
{
    // The starting widths leave room for the column headings; with no rows the sheet is 448 by 36.
    int column1 = 60, column2 = 120, height = margin + headerHeight;

    for (const auto& row : rows)
    {
        column1 = std::max (column1, row.atScale1.getWidth());
        column2 = std::max (column2, row.atScale2.getWidth());
        // A row 40 pixels tall at scale 2 takes 52, and one of 10 takes 28, since the caption gets
        // at least 16.
        height += std::max (row.atScale2.getHeight(), 16) + margin;
    }

    const auto x1 = margin + captionWidth;
    const auto x2 = x1 + column1 + margin * 2;
    juce::Image sheet (juce::Image::ARGB, x2 + column2 + margin, height, true);
    juce::Graphics g (sheet);
    g.fillAll (background);

    const auto captionColour = juce::Colour (0xffd8d4cc);
    g.setColour (captionColour);
    g.setFont (14.0f);
    g.drawText (family, margin, margin, captionWidth, 16, juce::Justification::centredLeft);
    g.drawText ("scale 1", x1, margin, column1, 16, juce::Justification::centredLeft);
    g.drawText ("scale 2", x2, margin, column2, 16, juce::Justification::centredLeft);

    auto y = margin + headerHeight;

    for (const auto& row : rows)
    {
        g.setColour (captionColour);
        g.setFont (13.0f);
        g.drawFittedText (row.caption, margin, y, captionWidth - margin, std::max (row.atScale2.getHeight(), 16),
                          juce::Justification::topLeft, 3);
        g.drawImageAt (row.atScale1, x1, y);
        g.drawImageAt (row.atScale2, x2, y);
        y += std::max (row.atScale2.getHeight(), 16) + margin;
    }

    const auto file = getReviewFolder().getChildFile (family + ".png");
    return writePng (sheet, file) ? file : juce::File();
}
