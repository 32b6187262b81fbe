/*
 * Evaluates a chop's automation lanes and fills its fixed-size name. A lane lookup settles the
 * flat ends first, then finds the segment around the position and blends its two points, bent by
 * the left one's tension.
 */
#include "SavedChops.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

bool AutomationLane::isDefault() const noexcept
{
    const AutomationLane defaults;

    for (int i = 0; i < 2; ++i)
    {
        const auto& a = points[(std::size_t) i];
        const auto& b = defaults.points[(std::size_t) i];

        if (a.positionNormalized != b.positionNormalized || a.value != b.value || a.tension != b.tension)
            return false;
    }

    return count == defaults.count;
}

float AutomationLane::valueAt (float x) const noexcept
{
    x = juce::jlimit (0.0f, 100.0f, x);

    if (count < 1)
        return 0.0f;

    if (count == 1)
        return points[0].value;

    const auto n = juce::jmin (count, capacity);
    const auto* first = points.data();

    if (x <= first[0].positionNormalized)
        return first[0].value;

    if (x >= first[n - 1].positionNormalized)
        return first[n - 1].value;

    // Needs the points sorted by position. The end checks above leave a point on each side of x:
    // with points at 0, 50 and 100, x = 50 gives a = 50 and b = 100.
    const auto* b = std::upper_bound (first, first + n, x, [] (float value, const AutomationPoint& p) { return value < p.positionNormalized; });
    const auto& a = *(b - 1);

    if (b->positionNormalized - a.positionNormalized <= 0.0f)
        return b->value;

    auto u = (x - a.positionNormalized) / (b->positionNormalized - a.positionNormalized);

    // Tension near zero would divide 0 by 0, so u then stays linear; tension 0.5 turns u = 0.5
    // into about 0.18, a slow start.
    if (std::abs (a.tension) >= 0.0001f)
        u = (std::exp (6.0f * a.tension * u) - 1.0f) / (std::exp (6.0f * a.tension) - 1.0f);

    return a.value + (b->value - a.value) * u;
}

void SavedChop::setName (const char* utf8Text) noexcept
{
    // Clearing the whole buffer supplies the terminator, which the copy at the end leaves out.
    std::memset (name, 0, sizeof (name));

    if (utf8Text == nullptr)
        return;

    auto length = std::strlen (utf8Text);

    if (length > (std::size_t) nameCapacity - 1)
    {
        length = (std::size_t) nameCapacity - 1;

        // Never end inside a multi-byte character: back up over continuation bytes.
        while (length > 0 && (static_cast<unsigned char> (utf8Text[length]) & 0xc0) == 0x80)
            --length;
    }

    std::memcpy (name, utf8Text, length);
}
