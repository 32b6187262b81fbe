/*
 * Holds the point arithmetic and the wording for one automation lane, as free functions without
 * state of their own. The editing functions change the lane passed in and keep its points in
 * rising position, with the first and last fixed in place. Bad indexes and full lanes are refused
 * without a change, so a caller can pass on a failed hit test directly.
 */
#include "ChopAutomationCurve.h"

#include <algorithm>
#include <cmath>

namespace ChopAutomationCurve
{
    namespace
    {
        constexpr float gap = 0.1f;   // percent kept between neighbouring points

        juce::String signedValue (float value)
        {
            value += 0.0f;   // no "-0.0"
            return (value >= 0.0f ? "+" : "") + juce::String (value, 1);
        }

        juce::String wholePercent (float position)
        {
            // Adding a half before truncating rounds to the nearest percent for positions from
            // zero up: 41.5 gives 42%.
            return juce::String ((int) (position + 0.5f)) + "%";
        }

        const char* unitWord (int lane) noexcept
        {
            switch (lane)
            {
                case 2:  return "BPM";
                case 3:  return "decibels";
                default: return "semitones";
            }
        }
    }

    juce::Colour laneColour (int lane) noexcept
    {
        static const juce::Colour colours[] { juce::Colour (0xff3888f7), juce::Colour (0xffef4444),
                                              juce::Colour (0xfff59e0b), juce::Colour (0xff22c55e) };
        return colours[juce::jlimit (0, 3, lane)];
    }

    const char* unitText (int lane) noexcept
    {
        return lane == 2 ? "BPM" : (lane == 3 ? "dB" : "st");
    }

    juce::String laneName (int lane)
    {
        // The index is checked rather than clamped, so an unknown lane gets an empty name, while
        // laneColour falls back to the nearest lane's colour.
        static const char* names[] { "speed", "pitch", "tempo adjustment", "volume" };
        return juce::isPositiveAndBelow (lane, 4) ? juce::String (names[lane]) : juce::String();
    }

    juce::String laneButtonHint (int lane)
    {
        return "Edit this chop's " + laneName (lane) + " curve (" + unitWord (lane) + " over the chop's playback)";
    }

    juce::String clearHint (int selectedLane)
    {
        return "Clear this chop's " + laneName (selectedLane) + " curve back to flat";
    }

    juce::String fullRangeHint()
    {
        return "Draw this chop's automation over the full range (24 semitones, 120 BPM, 24 decibels) instead of half of it";
    }

    float snapValue (float value, LaneRange range) noexcept
    {
        return std::clamp (std::round (value), range.minValue, range.maxValue);
    }

    float gridStep (LaneRange range, float plotHeight) noexcept
    {
        const auto span = range.maxValue - range.minValue;

        if (! (span > 0.0f && plotHeight > 0.0f))
            return 1.0f;

        // The smallest step that fits wins. With a span of 24 over 100 px, step 1 gives about 4.2
        // px and step 2 about 8.3 px, so the result is 2.
        for (const auto step : { 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f })
            if (step * plotHeight / span >= 8.0f)
                return step;

        return 100.0f;
    }

    int insertPoint (AutomationLane& lane, float position, float value) noexcept
    {
        const auto count = lane.count;

        if (count < 2 || count >= AutomationLane::capacity)
            return -1;

        auto& points = lane.points;
        auto j = 0;

        // Stops at the first point strictly beyond the position, so a new point at an occupied
        // position goes after the existing one.
        while (j < count && ! (points[(size_t) j].positionNormalized > position))
            ++j;

        // Slot 0 belongs to the first point, so a new point goes in after it at the earliest. With
        // points at 0, 50 and 100, adding at 50 gives j = 2 and limits 50.1 to 99.9, so it lands
        // at 50.1.
        j = std::max (j, 1);
        const auto lower = points[(size_t) j - 1].positionNormalized + gap;
        const auto upper = j == count ? 100.0f - gap : points[(size_t) j].positionNormalized - gap;

        // Neighbours at 40 and 40.15 give limits 40.1 and 40.05, which leave no room. Returning
        // here also keeps std::clamp below from getting reversed limits, which is undefined.
        if (lower > upper)
            return -1;

        // Moves the tail up one slot, from the back because the ranges overlap. The capacity check
        // above guarantees the extra slot.
        std::copy_backward (points.begin() + j, points.begin() + count, points.begin() + count + 1);
        points[(size_t) j] = { std::clamp (position, lower, upper), value, 0.0f };
        lane.count = count + 1;
        return j;
    }

    void movePoint (AutomationLane& lane, int index, float position, float value) noexcept
    {
        if (! juce::isPositiveAndBelow (index, std::min (lane.count, AutomationLane::capacity)))
            return;

        auto& point = lane.points[(size_t) index];
        point.value = value;

        // The value is already set by now, so end points move up and down but keep their position.
        if (index == 0 || index == lane.count - 1)
            return;

        const auto lower = lane.points[(size_t) index - 1].positionNormalized + gap;
        const auto upper = lane.points[(size_t) index + 1].positionNormalized - gap;
        // Written without std::clamp, since neighbours less than 0.2 apart make lower exceed
        // upper.
        point.positionNormalized = position < lower ? lower : std::min (position, upper);
    }

    bool removeInnerPoint (AutomationLane& lane, int index) noexcept
    {
        // An index of -1 fails here too, and a lane of two points has no index that passes.
        if (index < 1 || index > std::min (lane.count, AutomationLane::capacity) - 2)
            return false;

        std::copy (lane.points.begin() + index + 1, lane.points.begin() + lane.count, lane.points.begin() + index);
        --lane.count;
        // Clears the slot freed at the end, so no stale point stays behind the count.
        lane.points[(size_t) lane.count] = {};
        return true;
    }

    juce::String formatPointReadout (int lane, float position, float value)
    {
        return signedValue (value) + " " + unitText (lane) + " @ " + wholePercent (position);
    }

    juce::String pointHint (int lane, float position, float value)
    {
        return wholePercent (position) + " of chop -> " + signedValue (value) + " " + unitText (lane);
    }

    juce::String emptySpaceHint (int lane, bool snap)
    {
        juce::String text ("Drag points to shape the curve, click empty space to add, right-click a point to delete");

        if (snap)
            text << " (snapping to whole " << unitText (lane) << ")";

        return text;
    }
}
