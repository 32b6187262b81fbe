/*
 * Checks the scale arithmetic on plain numbers and hand-made displays, with no editor or window.
 * The tests follow the way a scale is found: a percentage or stored text becomes a step of ten
 * from 50 to 400, the user area of the chosen display, divided by the host's factor, limits it,
 * and the step gives the window size from the 1484 x 848 canvas. An unknown area, std::nullopt,
 * sets no limit.
 */
#include "support/JucePrinters.h"
#include "ui/context/EditorScale.h"

#include <gtest/gtest.h>

namespace
{
juce::Displays::Display makeDisplay (juce::Rectangle<int> total, juce::Rectangle<int> user, bool isMain = false)
{
    juce::Displays::Display display;
    display.totalArea = total;
    display.userArea = user;
    display.isMain = isMain;
    display.scale = 1.0;
    return display;
}

TEST (EditorScale, RoundsToTheNearestTenWithHalvesToEvenAndClamps)
{
    struct Case { double percent; int expected; };
    // 125 is 12.5 steps and goes to the even 12, so 120, while 135 is 13.5 steps and goes to 14,
    // so 140. 44 rounds to 40 and is then raised to the lower bound, 50.
    const Case cases[] = { { 125, 120 }, { 135, 140 }, { 145, 140 }, { 44, 50 }, { 3, 50 }, { 1000, 400 }, { 400, 400 }, { 0, 50 }, { -20, 50 } };

    for (const auto& c : cases)
        EXPECT_EQ (EditorScale::roundToStep (c.percent), c.expected) << c.percent;
}

TEST (EditorScale, ReadsTheStoredTextAsAutoOrARoundedStep)
{
    struct Case { const char* text; int expected; };
    // A result of 0 means Auto. Zero and negative numbers therefore give Auto and are not raised
    // to 50 as roundToStep does, while "3" is a real choice and is raised. A number at the start
    // is enough, as in "150%", and one too large for an int still ends at 400.
    const Case cases[] = { { "125", 120 }, { "135", 140 }, { "3", 50 }, { "1000", 400 }, { " 200 ", 200 }, { "150%", 150 },
                           { "+90", 90 }, { "99999999999999", 400 },
                           { "0", 0 }, { "-120", 0 }, { "", 0 }, { "   ", 0 }, { "auto", 0 }, { "x120", 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (EditorScale::parseStoredScale (c.text), c.expected) << '"' << c.text << '"';
}

TEST (EditorScale, FitsTheDisplaysUserAreaWithAMargin)
{
    struct Case { int width, height, largest, automatic; };
    // At 1920 x 1055 a 120 % window would be 1781 x 1018, smaller than the area, so it is the
    // margin that keeps the answer at 110. At 800 x 600 a 60 % window is already 890 wide, which
    // leaves the lowest step. Auto is not a fixed step below the largest: the last row has 340
    // against 390.
    const Case cases[] = { { 1920, 1055, 110, 100 }, { 2560, 1415, 150, 140 }, { 1280, 775, 80, 70 }, { 800, 600, 50, 50 }, { 6000, 4000, 390, 340 } };

    for (const auto& c : cases)
    {
        const std::optional<juce::Rectangle<int>> area = juce::Rectangle<int> (0, 0, c.width, c.height);
        EXPECT_EQ (EditorScale::largestFittingScale (area), c.largest) << c.width << " x " << c.height;
        EXPECT_EQ (EditorScale::defaultScale (area), c.automatic) << c.width << " x " << c.height;
    }

    EXPECT_TRUE (EditorScale::fits (std::nullopt, 4.0f));
    EXPECT_EQ (EditorScale::largestFittingScale (std::nullopt), 400);
    EXPECT_EQ (EditorScale::defaultScale (std::nullopt), 100);
}

TEST (EditorScale, AHostFactorLeavesTheSameShareOfTheDisplay)
{
    // A display of twice the density that a host scales by 2 fits what the plain one fits at 1.
    struct Case { int width, height; float host; int largest, automatic; };
    // 3840 x 2110 at factor 2 is 1920 x 1055 in editor units, hence the first row's results. The
    // same 1920 x 1055 at factor 2 leaves only about 960 x 527, room for 50 %. A factor of 0
    // leaves the area undivided: the last row gives what 2560 x 1415 gives by itself.
    const Case cases[] = { { 1920, 1055, 1.0f, 110, 100 }, { 3840, 2110, 2.0f, 110, 100 }, { 2880, 1582, 1.5f, 110, 100 },
                           { 1920, 1055, 2.0f, 50, 50 }, { 2560, 1415, 0.0f, 150, 140 } };

    for (const auto& c : cases)
    {
        const auto area = EditorScale::inEditorUnits (juce::Rectangle<int> (0, 0, c.width, c.height), c.host);
        EXPECT_EQ (EditorScale::largestFittingScale (area), c.largest) << c.width << " x " << c.height << " at " << c.host;
        EXPECT_EQ (EditorScale::defaultScale (area), c.automatic) << c.width << " x " << c.height << " at " << c.host;
    }

    EXPECT_EQ (EditorScale::inEditorUnits (std::nullopt, 2.0f), std::nullopt);
}

TEST (EditorScale, SizesTheWindowFromTheDesignCanvas)
{
    // Each side is rounded to the nearest pixel by itself: 1484 x 1.1 = 1632.4 gives 1632, and 848
    // x 1.1 = 932.8 gives 933.
    EXPECT_EQ (EditorScale::windowSize (110), juce::Point<int> (1632, 933));
    EXPECT_EQ (EditorScale::windowSize (50), juce::Point<int> (742, 424));
    EXPECT_EQ (EditorScale::windowSize (100), juce::Point<int> (1484, 848));
}

TEST (EditorScale, ChoosesTheDisplayTheEditorOverlapsMost)
{
    const juce::Array<juce::Displays::Display> displays {
        makeDisplay ({ 0, 0, 1920, 1080 }, { 0, 0, 1920, 1055 }, true),
        makeDisplay ({ 1920, 0, 2560, 1440 }, { 1920, 0, 2560, 1415 }),
    };

    struct Case { const char* name; juce::Rectangle<int> editor; bool onScreen; std::optional<juce::Rectangle<int>> expected; };
    // In the third row the editor spans x 1178 to 2662 and has 742 columns on each display, and
    // the tie goes to the later one. Lying off both displays is a tie as well, at zero. In the
    // second row only 120 columns are on the main display, and being the main one does not help
    // it.
    const Case cases[] = {
        { "mostly on the first", { 100, 100, 1484, 848 }, true, displays[0].userArea },
        { "mostly on the second", { 1800, 100, 1484, 848 }, true, displays[1].userArea },
        { "equal overlap: the later one", { 1920 - 742, 100, 1484, 848 }, true, displays[1].userArea },
        { "off every display: the later one", { -5000, -5000, 100, 100 }, true, displays[1].userArea },
        { "not on screen: the main one", { 1800, 100, 1484, 848 }, false, displays[0].userArea },
        { "on screen without a size: the main one", { 1800, 100, 0, 0 }, true, displays[0].userArea },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorScale::chooseUserArea (displays, c.editor, c.onScreen), c.expected) << c.name;

    // With no display marked as main there is nothing to fall back on, so the answer is empty, not
    // the first display.
    const juce::Array<juce::Displays::Display> noMain { makeDisplay ({ 0, 0, 800, 600 }, { 0, 0, 800, 600 }) };
    EXPECT_EQ (EditorScale::chooseUserArea (noMain, {}, false), std::nullopt);
    EXPECT_EQ (EditorScale::chooseUserArea ({}, { 0, 0, 10, 10 }, true), std::nullopt);
}
}
