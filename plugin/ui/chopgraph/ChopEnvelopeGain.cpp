/*
 * Computes a chop's gain at a given time by multiplying two parts: the attack, decay, sustain and
 * release stages, and a fade out at the end. The stages are worked out in whole milliseconds, the
 * fade in seconds.
 */
#include "ChopEnvelopeGain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    // Seconds to whole milliseconds, ties to even.
    std::int64_t milliseconds (float seconds) noexcept
    {
        return (std::int64_t) std::nearbyint ((double) seconds * 1000.0);
    }

    float stageGain (const ChopEnvelopeParameters& e, float chopSeconds, float timeSeconds) noexcept
    {
        // With no stage times and full sustain the stages change nothing.
        if (e.attackSeconds <= 0.0f && e.decaySeconds <= 0.0f && e.releaseSeconds <= 0.0f && e.sustainLevel >= 1.0f)
            return 1.0f;

        const auto length = std::max<std::int64_t> (milliseconds (chopSeconds), 1);
        const auto t = std::clamp<std::int64_t> (milliseconds (timeSeconds), 0, length);
        auto a = std::max<std::int64_t> (milliseconds (e.attackSeconds), 0);
        auto d = std::max<std::int64_t> (milliseconds (e.decaySeconds), 0);
        auto r = std::max<std::int64_t> (milliseconds (e.releaseSeconds), 0);

        if (const auto sum = a + d + r; sum > length)
        {
            // Stages of 500, 500 and 1000 ms in a 1000 ms chop become 250, 250 and 500. Integer
            // division rounds down, so their sum never exceeds the chop.
            a = length * a / sum;
            d = length * d / sum;
            r = length * r / sum;
        }

        // Time zero is silent with an attack and at full gain without one, whatever the sustain
        // level.
        if (t < 1)
            return a < 1 ? 1.0f : 0.0f;

        if (t < a)
            return (float) t / (float) a;

        // Reached only with t at or past a, so passing this test means d is above zero and can be
        // divided by.
        if (t < a + d)
            return (e.sustainLevel - 1.0f) * (float) (t - a) / (float) d + 1.0f;

        // Falls from the sustain level to 0 exactly at the chop's end.
        if (r > 0 && t >= length - r)
            return e.sustainLevel * (float) (length - t) / (float) r;

        return e.sustainLevel;
    }
}

float effectiveChopFadeOut (const ChopEnvelopeParameters& envelope, float chopSeconds, float defaultFadeOutSeconds) noexcept
{
    const auto fade = envelope.fadeOutSeconds < 0.0f ? defaultFadeOutSeconds : envelope.fadeOutSeconds;
    return std::clamp (fade, 0.0f, std::max (chopSeconds / 2.0f, 0.0f));
}

float chopEnvelopeGainAt (const ChopEnvelopeParameters& envelope, float chopSeconds, float defaultFadeOutSeconds, float timeSeconds) noexcept
{
    // A chop without length has nothing to shape.
    if (chopSeconds <= 0.0f)
        return 1.0f;

    auto gain = stageGain (envelope, chopSeconds, timeSeconds);
    const auto fade = effectiveChopFadeOut (envelope, chopSeconds, defaultFadeOutSeconds);

    if (fade > 0.0f && timeSeconds > chopSeconds - fade)
        gain *= std::clamp ((chopSeconds - timeSeconds) / fade, 0.0f, 1.0f);

    return std::clamp (gain, 0.0f, 1.0f);
}
