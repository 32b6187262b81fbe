/*
 * Gives automation lanes their value ranges and brings their points into a canonical form: finite,
 * in range, ordered by position and spanning 0 to 100. Snapping rounds the values and then runs
 * the same normalisation, which sorts through the position sort. Equality compares only the points
 * in use.
 */
#include "AutomationLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Into lower..upper; infinities go to their end and not-a-number to the lower bound.
    float clampFinite (float value, float lower, float upper) noexcept
    {
        // std::clamp would hand a NaN back unchanged, since every comparison with it is false.
        if (std::isnan (value))
            return lower;

        return std::clamp (value, lower, upper);
    }
}

LaneRange automationLaneRange (int lane, bool fullRange) noexcept
{
    // Both bounds double, so lane 3 goes from -12..6 to -24..12.
    const auto scale = fullRange ? 2.0f : 1.0f;

    switch (lane)
    {
        case 2:  return { -60.0f * scale, 60.0f * scale };
        case 3:  return { -12.0f * scale, 6.0f * scale };
        default: return { -12.0f * scale, 12.0f * scale };
    }
}

AutomationLane& savedChopLane (SavedChop& chop, int lane) noexcept
{
    switch (lane)
    {
        case 1:  return chop.pitchLane;
        case 2:  return chop.tempoLane;
        case 3:  return chop.volumeLane;
        default: return chop.speedLane;
    }
}

void sortAutomationPointsByPosition (AutomationPoint* begin, AutomationPoint* end) noexcept
{
    // Clamping comes before the sort because a NaN position would break the strict ordering the
    // comparison must provide.
    for (auto* point = begin; point != end; ++point)
        point->positionNormalized = clampFinite (point->positionNormalized, 0.0f, 100.0f);

    // Stable, so points sharing a position, such as the two sides of a vertical step, keep their
    // order.
    std::stable_sort (begin, end, [] (const AutomationPoint& a, const AutomationPoint& b)
    {
        return a.positionNormalized < b.positionNormalized;
    });
}

void normaliseAutomationLane (AutomationLane& lane, LaneRange range) noexcept
{
    // One point spans nothing, so a lane with fewer than two becomes an empty one.
    if (lane.count < 2)
    {
        lane = {};
        return;
    }

    lane.count = std::min (lane.count, AutomationLane::capacity);
    const auto first = lane.points.begin();
    const auto last = first + lane.count;

    for (auto point = first; point != last; ++point)
    {
        point->positionNormalized = clampFinite (point->positionNormalized, 0.0f, 100.0f);
        point->value = clampFinite (point->value, range.minValue, range.maxValue);
        point->tension = clampFinite (point->tension, -1.0f, 1.0f);
    }

    sortAutomationPointsByPosition (&*first, &*first + lane.count);
    // Pinned only after sorting, when first and last are known: positions 20, 50, 90 become 0, 50,
    // 100.
    first->positionNormalized = 0.0f;
    (last - 1)->positionNormalized = 100.0f;
    // Resets the unused slots so that no stale points stay behind the count.
    std::fill (last, lane.points.end(), AutomationPoint {});
}

void snapAutomationLane (AutomationLane& lane, float minValue, float maxValue) noexcept
{
    // Rounding precedes the clamp, so a value rounded past a bound is brought back to it; halves
    // round away from zero, 2.5 to 3.
    for (int i = 0; i < std::min (lane.count, AutomationLane::capacity); ++i)
        lane.points[(size_t) i].value = std::round (lane.points[(size_t) i].value);

    normaliseAutomationLane (lane, { minValue, maxValue });
}

bool automationLanesEqual (const AutomationLane& a, const AutomationLane& b) noexcept
{
    if (a.count != b.count)
        return false;

    // The clamped count keeps the comparison inside the array even when the stored count is out of
    // range.
    return std::equal (a.points.begin(), a.points.begin() + std::clamp (a.count, 0, AutomationLane::capacity), b.points.begin(),
                       [] (const AutomationPoint& x, const AutomationPoint& y)
                       {
                           return x.positionNormalized == y.positionNormalized && x.value == y.value && x.tension == y.tension;
                       });
}
