#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The window scale's arithmetic: the design canvas, rounding to a step, and whether a scale fits a
// display's user area. Scales are whole percentages, multiples of 10 from 50 to 400.
namespace EditorScale
{
    inline constexpr int designWidth = 1484;
    inline constexpr int designHeight = 848;
    inline constexpr int minPercent = 50;
    inline constexpr int maxPercent = 400;
    inline constexpr int displayMargin = 80;   // room left for the host's frame on both axes

    // Nearest multiple of 10, halves to the even number of tens, then held to 50..400.
    int roundToStep (double percent);

    // The stored setting: 0 (Auto) for an empty text, one without a leading integer, or below 1;
    // otherwise its leading integer rounded to a step.
    int parseStoredScale (const juce::String& text);

    // The user area (logical pixels) of the display whose total area overlaps the editor's screen
    // rectangle most (the later one on a tie); the main display's when the editor is not on screen.
    // Nothing when there is no display to go by: then every scale fits and Auto is 100.
    std::optional<juce::Rectangle<int>> chooseUserArea (const juce::Array<juce::Displays::Display>& displays,
                                                        juce::Rectangle<int> editorOnScreen, bool editorIsOnScreen);

    // A user area in the editor's own units when the host draws the editor scaled by hostScale (a
    // HiDPI host's factor on top of the editor's own scale): the area divided by it, so that what
    // fits, and Auto, leave the same share of the display at every host factor.
    std::optional<juce::Rectangle<int>> inEditorUnits (const std::optional<juce::Rectangle<int>>& userArea, float hostScale);

    bool fits (const std::optional<juce::Rectangle<int>>& userArea, float scale);

    // The first of 400, 390 .. 60 that fits, else 50.
    int largestFittingScale (const std::optional<juce::Rectangle<int>>& userArea);

    // Auto: about 83 % of the display, in steps, never more than fits.
    int defaultScale (const std::optional<juce::Rectangle<int>>& userArea);

    // The window's size at a scale.
    juce::Point<int> windowSize (int percent);
}
