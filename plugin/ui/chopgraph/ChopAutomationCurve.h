#pragma once

#include "commands/AutomationLanes.h"

#include <juce_graphics/juce_graphics.h>

// The edits and words of one automation lane as the automation graph draws and changes it: lanes
// 0..3 are speed, pitch, tempo adjustment and volume. Positions are percent of the chop.
namespace ChopAutomationCurve
{
    juce::Colour laneColour (int lane) noexcept;
    const char* unitText (int lane) noexcept;   // "st", "BPM", "dB"
    juce::String laneName (int lane);           // "speed" ... "volume"; empty outside 0..3

    // The lane buttons' and the CLEAR and FULL buttons' hover texts.
    juce::String laneButtonHint (int lane);
    juce::String clearHint (int selectedLane);
    juce::String fullRangeHint();

    // Rounded to a whole number (halves away from zero), then into the range.
    float snapValue (float value, LaneRange range) noexcept;

    // The value grid's step over a plot of plotHeight pixels: the first of 1, 2, 5, 10, 20 and 50
    // whose lines lie at least 8 px apart, else 100; 1 for an empty range or plot.
    float gridStep (LaneRange range, float plotHeight) noexcept;

    // Adds {position, value} after the points at or before it, kept 0.1 % inside its neighbours;
    // returns its index, or -1 when the lane is full, has fewer than two points or leaves no room.
    int insertPoint (AutomationLane& lane, float position, float value) noexcept;

    // Moves a point to the value and, unless it is the first or the last, to the position kept
    // 0.1 % inside its neighbours.
    void movePoint (AutomationLane& lane, int index, float position, float value) noexcept;

    // Removes an inner point; the first and the last stay. Returns whether one went.
    bool removeInnerPoint (AutomationLane& lane, int index) noexcept;

    // "+3.0 st @ 42%": the value with one decimal and its sign (+ for 0 too), the whole percent.
    juce::String formatPointReadout (int lane, float position, float value);

    // "42% of chop -> +3.0 st".
    juce::String pointHint (int lane, float position, float value);

    // The hint over empty space, naming the snap while it is on.
    juce::String emptySpaceHint (int lane, bool snap);
}
