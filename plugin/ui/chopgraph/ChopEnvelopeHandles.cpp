#include "ChopEnvelopeHandles.h"

#include "ChopEnvelopeGain.h"

#include <algorithm>

namespace ChopEnvelopeHandles
{
    namespace
    {
        constexpr auto maxStage = ChopEnvelopeParameters::maxStageSeconds;

        // What the other two stages leave of the chop, at most 5 s.
        float stageLimit (float chopSeconds, float other1, float other2) noexcept
        {
            return std::min (std::max (chopSeconds - other1 - other2, 0.0f), maxStage);
        }

        // Percent in the stream's general form: at most six significant digits, no trailing zeros.
        juce::String general (double value)
        {
            return juce::String (value, 0);
        }
    }

    float decayHandleSeconds (const ChopEnvelopeParameters& e, float chopSeconds) noexcept
    {
        if (e.decaySeconds > 0.0f || chopSeconds <= 0.0f)
            return e.decaySeconds;

        return std::min (std::max (chopSeconds - e.attackSeconds - e.releaseSeconds, 0.0f) / 2.0f, maxStage);
    }

    float startValue (int handle, const ChopEnvelopeParameters& e, float chopSeconds, float defaultFadeOutSeconds) noexcept
    {
        switch (handle)
        {
            case attack:       return e.attackSeconds;
            case decaySustain: return decayHandleSeconds (e, chopSeconds);
            case release:      return e.releaseSeconds;
            default:           return effectiveChopFadeOut (e, chopSeconds, defaultFadeOutSeconds);
        }
    }

    ChopEnvelopeParameters drag (int handle, const ChopEnvelopeParameters& atPress, float v, float dt, float dLevel, float chopSeconds) noexcept
    {
        auto e = atPress;

        switch (handle)
        {
            case attack:
                e.attackSeconds = std::clamp (v + dt, 0.0f, stageLimit (chopSeconds, e.decaySeconds, e.releaseSeconds));
                break;
            case decaySustain:
                // A zero decay's handle sits in the free middle; it keeps its zero until the
                // pointer moves sideways, so that a drag back to where it began changes nothing.
                if (dt != 0.0f)
                    e.decaySeconds = std::clamp (v + dt, 0.0f, stageLimit (chopSeconds, e.attackSeconds, e.releaseSeconds));

                e.sustainLevel = std::clamp (atPress.sustainLevel + dLevel, 0.0f, 1.0f);
                break;
            case release:
                // Moving right shortens the release, which ends at the chop's end.
                e.releaseSeconds = std::clamp (v - dt, 0.0f, stageLimit (chopSeconds, e.attackSeconds, e.decaySeconds));
                break;
            case fadeOut:
                e.fadeOutSeconds = std::clamp (v - dt, 0.0f, std::min (std::max (chopSeconds / 2.0f, 0.0f), ChopEnvelopeParameters::maxFadeSeconds));
                break;
            default:
                break;
        }

        return e;
    }

    // Tenths below 10 ms, whole milliseconds above, as the other lengths of the plug-in read.
    juce::String formatMilliseconds (float seconds)
    {
        const auto ms = (double) seconds * 1000.0;
        return (ms < 10.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms";
    }

    juce::String formatHandleReadout (int handle, const ChopEnvelopeParameters& e, float chopSeconds, float defaultFadeOutSeconds)
    {
        switch (handle)
        {
            case attack:       return "Attack: " + formatMilliseconds (e.attackSeconds);
            case decaySustain: return "Decay: " + formatMilliseconds (e.decaySeconds) + ", Sustain: " + general ((double) e.sustainLevel * 100.0) + "%";
            case release:      return "Release: " + formatMilliseconds (e.releaseSeconds);
            case fadeOut:      return "Fade Out: " + formatMilliseconds (effectiveChopFadeOut (e, chopSeconds, defaultFadeOutSeconds));
            default:           return {};
        }
    }

    juce::String idleHint()
    {
        return "Drag the attack, decay, and release handles to shape this chop; drag the strip below for its fade out "
               "(lengths are source time, so speed scales them)";
    }
}
