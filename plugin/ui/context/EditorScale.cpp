/*
 * Works out which scales suit a display, in functions that keep no state. A display list goes
 * through chooseUserArea and then inEditorUnits, and the area that comes out is what fits,
 * largestFittingScale and defaultScale measure the design canvas against. An absent area passes
 * along the whole chain and means no limit.
 */
#include "EditorScale.h"

#include <cmath>

namespace EditorScale
{
int roundToStep (double percent)
{
    // 125 is 12.5 tens and gives 120, 135 is 13.5 and gives 140; 45 goes to 40 and is then raised
    // to 50.
    const auto tens = std::nearbyint (percent / 10.0);   // the default rounding mode sends halves to even
    return (int) juce::jlimit (double (minPercent), double (maxPercent), tens * 10.0);
}

int parseStoredScale (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto* p = trimmed.toRawUTF8();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;

    // The cap is applied at each digit, so a very long number cannot overflow. Reading stops at
    // the first other character: "150%" gives 150.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<juce::int64> (value * 10 + (*p - '0'), 1000000);

    if (negative || value < 1)
        return 0;

    return roundToStep ((double) value);
}

std::optional<juce::Rectangle<int>> chooseUserArea (const juce::Array<juce::Displays::Display>& displays,
                                                    juce::Rectangle<int> editorOnScreen, bool editorIsOnScreen)
{
    const juce::Displays::Display* chosen = nullptr;

    if (editorIsOnScreen && ! editorOnScreen.isEmpty())
    {
        // Starting below zero lets a display with no overlap be chosen, so an editor outside all
        // of them gets the last one in the list.
        juce::int64 largest = -1;

        for (const auto& display : displays)
        {
            const auto overlap = display.totalArea.getIntersection (editorOnScreen);
            const auto area = (juce::int64) overlap.getWidth() * overlap.getHeight();

            if (area >= largest)
            {
                largest = area;
                chosen = &display;
            }
        }
    }
    else
    {
        for (const auto& display : displays)
            if (display.isMain)
            {
                chosen = &display;
                break;
            }
    }

    if (chosen == nullptr)
        return std::nullopt;

    return chosen->userArea;
}

std::optional<juce::Rectangle<int>> inEditorUnits (const std::optional<juce::Rectangle<int>>& userArea, float hostScale)
{
    if (! userArea.has_value() || hostScale <= 0.0f || hostScale == 1.0f)
        return userArea;

    // An area 3840 wide under a host factor of 2 counts as 1920.
    return (userArea->toFloat() / hostScale).toNearestInt();
}

bool fits (const std::optional<juce::Rectangle<int>>& userArea, float scale)
{
    if (! userArea.has_value())
        return true;

    // At scale 1 the area must be at least 1564 by 928.
    return (float) designWidth * scale + (float) displayMargin <= (float) userArea->getWidth()
        && (float) designHeight * scale + (float) displayMargin <= (float) userArea->getHeight();
}

int largestFittingScale (const std::optional<juce::Rectangle<int>>& userArea)
{
    // The search stops at 60 because 50 is the floor, returned whether or not it fits.
    for (int percent = maxPercent; percent >= 60; percent -= 10)
        if (fits (userArea, (float) percent / 100.0f))
            return percent;

    return minPercent;
}

int defaultScale (const std::optional<juce::Rectangle<int>>& userArea)
{
    if (! userArea.has_value())
        return 100;

    const float share = 0.83f;
    const auto ratio = std::min (share * (float) userArea->getWidth() / (float) designWidth,
                                 share * (float) userArea->getHeight() / (float) designHeight);
    // For an area of 1920 by 1040 the height decides: 0.83 * 1040 / 848 is about 1.02, which gives
    // 10 tens and so 100.
    const auto tens = (int) std::nearbyint (ratio * 10.0f);

    if (tens < 5)
        return minPercent;

    return std::min (10 * tens, largestFittingScale (userArea));
}

juce::Point<int> windowSize (int percent)
{
    return { (int) std::nearbyint (designWidth * percent / 100.0),
             (int) std::nearbyint (designHeight * percent / 100.0) };
}
}
