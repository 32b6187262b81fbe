/*
 * Pure arithmetic for the performance page: both functions turn a size and what is shown into
 * rectangles and keep no state, so equal input gives an equal layout.
 */
#include "PerformanceLayout.h"

#include <algorithm>

namespace PerformanceLayout
{
juce::Rectangle<int> bandBounds (int width, int height, int shownTracks, int slot)
{
    const auto space = std::max (0, height - 210);
    const auto n = std::max (1, shownTracks);
    auto h = 110.0f, g = 24.0f;

    // The gap gives way first, then the height: 3 tracks at height 500 have a space of 290, so the
    // gap falls to 6 and the band to 92. Requiring two tracks keeps n - 1 from being zero.
    if (shownTracks >= 2 && (float) space < 110.0f * (float) n + 24.0f * (float) (n - 1))
    {
        g = juce::jlimit (6.0f, 24.0f, ((float) space - 110.0f * (float) n) / (float) (n - 1));
        h = juce::jlimit (56.0f, 110.0f, ((float) space - g * (float) (n - 1)) / (float) n);
    }

    const auto bandHeight = (int) h, gap = (int) g;
    const auto offset = std::max (0, ((1 - n) * gap + height - n * bandHeight - 210) / 2);
    return { 20, 114 + offset + slot * (bandHeight + gap), width - 40, bandHeight };
}

std::array<juce::Rectangle<int>, numButtons> buttonRow (int width, const std::array<bool, numButtons>& shown)
{
    const auto inBank = [] (int i) { return i >= bankPrevious; };
    std::array<int, numButtons> left {};
    int x = 0, previous = -1;

    for (int i = 0; i < numButtons; ++i)
    {
        if (! shown[(size_t) i])
            continue;

        // The bank control's parts are joined; everything else keeps 10 apart.
        if (previous >= 0 && ! (inBank (i) && inBank (previous)))
            x += 10;

        left[(size_t) i] = x;
        x += buttonWidths[(size_t) i];
        previous = i;
    }

    // x is now the full row width: 130 + 10 + 150 makes 290, so in a width of 1000 the row starts
    // at 355.
    const auto start = (width - x) / 2;
    std::array<juce::Rectangle<int>, numButtons> bounds {};

    for (int i = 0; i < numButtons; ++i)
        if (shown[(size_t) i])
            bounds[(size_t) i] = { start + left[(size_t) i], 84, buttonWidths[(size_t) i], 30 };

    return bounds;
}
}
