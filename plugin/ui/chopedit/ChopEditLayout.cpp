/*
 * Turns the panel's size and a few state numbers into rectangles by plain arithmetic. Nothing is
 * stored, so the functions can be called in any order and as often as needed. The columns and
 * buttons keep fixed sizes, while the tiles, name fields and graphs follow the panel.
 */
#include "ChopEditLayout.h"

namespace ChopEditLayout
{
    int columnX (int parameter, bool advance, int w) noexcept
    {
        if (advance)
            return 14 + 94 * parameter;

        // 182 is two 88-pixel columns at a distance of 94. A width of 400 puts pitch at 109 and
        // tempo at 203.
        return (w - 182) / 2 + (parameter == 2 ? 94 : 0);
    }

    OffsetRow offsetRow (int parameter, bool advance, int w) noexcept
    {
        const auto x = columnX (parameter, advance, w);
        return { { x, 80, 88, 86 }, { x + 4, 168, 14, 22 }, { x + 20, 168, 48, 22 }, { x + 70, 168, 14, 22 },
                 { x + 2, 198, 84, 22 } };
    }

    juce::Rectangle<int> exploreSave (int columnLeft) noexcept   { return { columnLeft - 2, 198, 38, 22 }; }
    juce::Rectangle<int> exploreCancel (int columnLeft) noexcept { return { columnLeft + 38, 198, 52, 22 }; }

    juce::Rectangle<int> settingsToggle (int w) noexcept { return { w - 54, 12, 40, 22 }; }
    juce::Rectangle<int> envelopeToggle (int w) noexcept { return { w - 100, 12, 40, 22 }; }

    juce::Rectangle<int> tile (int slot, int w, int h) noexcept
    {
        // At 400 x 238, t is 68 and x0 is 52, so the tiles start at 52, 128, 204 and 280 with 52
        // pixels free on both sides.
        const auto t = (w - 60) / 5;
        const auto x0 = (w - 4 * t - 52) / 2 + 14;
        return { x0 + slot * (t + 8), (h - 152) / 2 + 44, t, 96 };
    }

    juce::Rectangle<int> nameText (int w) noexcept { return { 14, 12, std::max (60, w - 146), 22 }; }

    juce::Rectangle<int> renameButton (int w, int nameWidth) noexcept
    {
        // The pencil follows the name until the name fills its room. At w = 400 it stops at 274
        // and ends at 292, 8 pixels before the envelope toggle.
        return { std::min (std::max (60, w - 146), nameWidth) + 20, 14, 18, 18 };
    }

    // The field runs over the place of the page toggles, which are hidden during a rename. At w =
    // 400 it is 324 wide and the cancel button ends at 386.
    static int inputWidth (int w) noexcept { return std::max (150, w - 76); }

    juce::Rectangle<int> nameInput (int w) noexcept     { return { 9, 12, inputWidth (w), 22 }; }
    juce::Rectangle<int> renameConfirm (int w) noexcept { return { inputWidth (w) + 20, 14, 18, 18 }; }
    juce::Rectangle<int> renameCancel (int w) noexcept  { return { inputWidth (w) + 44, 14, 18, 18 }; }

    juce::Rectangle<int> modeButton (int mode) noexcept
    {
        constexpr int xs[] { 14, 84, 164 }, widths[] { 66, 76, 96 };
        const auto m = juce::jlimit (0, 2, mode);
        return { xs[m], 40, widths[m], 22 };
    }

    juce::Rectangle<int> laneButton (int lane) noexcept { return { 14 + 64 * juce::jlimit (0, 3, lane), 76, 60, 22 }; }
    juce::Rectangle<int> fullRangeButton (int w) noexcept { return { w - 74, 76, 60, 22 }; }

    juce::Rectangle<int> clearLaneButton (int w) noexcept
    {
        // Centred between the volume lane button and FULL.
        const auto right = laneButton (3).getRight(), full = fullRangeButton (w).getX();
        // At w = 400 the gap runs from 266 to 326, so the 52-pixel button starts at 270.
        return { right + (full - right - 52) / 2, 76, 52, 22 };
    }

    // Both graphs end 12 pixels above the bottom edge.
    juce::Rectangle<int> automationGraph (int w, int h) noexcept { return { 14, 104, w - 28, h - 116 }; }
    juce::Rectangle<int> envelopeGraph (int w, int h) noexcept   { return { 14, 44, w - 28, h - 56 }; }

    juce::Rectangle<float> emptyLogo (int w, int h) noexcept
    {
        return { (float) (w / 2 - 117), (float) (h / 2 - 17), 234.0f, 34.0f };
    }
}
