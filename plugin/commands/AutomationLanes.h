#pragma once

#include "core/SavedChops.h"

// The rules every automation lane of a saved chop obeys: at least two points sorted by position,
// the first at 0 and the last at 100 percent of the chop, values inside the lane's range, tensions
// inside -1..1.

struct LaneRange
{
    float minValue;
    float maxValue;
};

// Lanes 0..3 are speed, pitch, tempo and volume; the chop's full-range switch widens each range.
LaneRange automationLaneRange (int lane, bool fullRange) noexcept;
AutomationLane& savedChopLane (SavedChop&, int lane) noexcept;

// Ascending position. A position that is not finite is first mapped into 0..100 (not a number to
// 0), so the order is always a strict weak one.
void sortAutomationPointsByPosition (AutomationPoint* begin, AutomationPoint* end) noexcept;

// Clamps every point into the range, sorts and pins the ends; a lane of fewer than two points
// becomes the default lane, one of more than 16 keeps its 16.
void normaliseAutomationLane (AutomationLane&, LaneRange) noexcept;

// The same after rounding every value to a whole number (halves away from zero).
void snapAutomationLane (AutomationLane&, float minValue, float maxValue) noexcept;

bool automationLanesEqual (const AutomationLane& a, const AutomationLane& b) noexcept;
