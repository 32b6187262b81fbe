/*
 * Turns one row of the layout table into pixels for the current screen size, relying on a
 * compile-time check that a Place indexes its own row.
 */
#include "ScreenLayout.h"

namespace
{
    int edge (int value, int extent) noexcept        { return value < 0 ? extent + value : value; }
    // Unlike in edge, zero is relative too: on a 1484 wide screen 0 gives 1484 and -76 gives 1408.
    int extentOf (int value, int extent) noexcept    { return value <= 0 ? extent + value : value; }

    constexpr bool rowsInPlaceOrder()
    {
        for (size_t i = 0; i < ScreenLayout::table.size(); ++i)
            if ((size_t) ScreenLayout::table[i].place != i)
                return false;

        return true;
    }

    static_assert (rowsInPlaceOrder(), "the table lists every place once, in the order of Place");
}

juce::Rectangle<int> ScreenLayout::bounds (Place place, int screenWidth, int screenHeight)
{
    const auto& row = table[(size_t) place];
    return { edge (row.x, screenWidth), edge (row.y, screenHeight),
             std::max (0, extentOf (row.width, screenWidth)), std::max (0, extentOf (row.height, screenHeight)) };
}
