/*
 * Paints a progress bar at several widths and progress values and compares its pixels with a black
 * frame, a black fill and a white remainder.
 */
#include "support/ViewImages.h"

#include "ui/widgets/JuceDialogProgressBar.h"

#include <gtest/gtest.h>

TEST (JuceDialogProgressBarTest, FramedWhiteBoxFilledBlackUpToTheProgress)
{
    const juce::Colour white { 0xffffffff }, black { 0xff000000 };

    // filledTo: the first column past the fill (columns 1 .. filledTo - 1 are filled).
    struct Row { const char* name; int width; double progress; int filledTo; };
    // The fill ends at width times progress, counted from the left edge and not from inside the
    // frame. Half of 300 gives 150, so columns 1 to 149 are black, while 1/300 gives column 1 and
    // fills nothing.
    const Row rows[] = {
        { "empty", 300, 0.0, 1 },
        { "half", 300, 0.5, 150 },
        { "full", 300, 1.0, 300 },
        { "one column's worth fills nothing", 300, 1.0 / 300.0, 1 },
        { "two columns' worth fill column 1", 300, 2.0 / 300.0, 2 },
        { "below zero is clamped", 300, -0.5, 1 },
        { "above one is clamped", 300, 1.5, 300 },
        { "narrow bar", 20, 0.5, 10 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The bar gets a local variable declared before it, so the value outlives the bar.
        auto progress = row.progress;
        JuceDialogProgressBar bar (progress);
        bar.setBounds (0, 0, row.width, 15);
        const auto image = paintView (bar);

        for (int x = 0; x < row.width; ++x)
        {
            const auto frame = x == 0 || x == row.width - 1;
            const auto filled = x >= 1 && x < row.filledTo;
            const auto expected = frame || filled ? black : white;
            ASSERT_EQ (image.getPixelAt (x, 7), expected) << "column " << x;
            ASSERT_EQ (image.getPixelAt (x, 0), black) << "top frame, column " << x;
            ASSERT_EQ (image.getPixelAt (x, 14), black) << "bottom frame, column " << x;
        }
    }
}
