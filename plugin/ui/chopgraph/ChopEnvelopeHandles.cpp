#include "ChopEnvelopeHandles.h"

#include "ChopEnvelopeGain.h"

#include <algorithm>

namespace ChopEnvelopeHandles
{
    namespace
    {
        constexpr auto maxStage = SavedChopEnvelope::maxStageSeconds;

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

    float decayHandleSeconds (const SavedChopEnvelope& e, float chopSeconds) noexcept
    {
        if (e.decay > 0.0f || chopSeconds <= 0.0f)
            return e.decay;

        return std::min (std::max (chopSeconds - e.attack - e.release, 0.0f) / 2.0f, maxStage);
    }

    float startValue (int handle, const SavedChopEnvelope& e, float chopSeconds, float defaultFadeOutSeconds) noexcept
    {
        switch (handle)
        {
            case attack:       return e.attack;
            case decaySustain: return decayHandleSeconds (e, chopSeconds);
            case release:      return e.release;
            default:           return effectiveChopFadeOut (e, chopSeconds, defaultFadeOutSeconds);
        }
    }

    SavedChopEnvelope drag (int handle, const SavedChopEnvelope& atPress, float v, float dt, float dLevel, float chopSeconds) noexcept
    {
        auto e = atPress;

        switch (handle)
        {
            case attack:
                e.attack = std::clamp (v + dt, 0.0f, stageLimit (chopSeconds, e.decay, e.release));
                break;
            case decaySustain:
                // A zero decay's handle sits in the free middle; it keeps its zero until the
                // pointer moves sideways, so that a drag back to where it began changes nothing.
                if (dt != 0.0f)
                    e.decay = std::clamp (v + dt, 0.0f, stageLimit (chopSeconds, e.attack, e.release));

                e.sustain = std::clamp (atPress.sustain + dLevel, 0.0f, 1.0f);
                break;
            case release:
                // Moving right shortens the release, which ends at the chop's end.
                e.release = std::clamp (v - dt, 0.0f, stageLimit (chopSeconds, e.attack, e.decay));
                break;
            case fadeOut:
                e.fadeOut = std::clamp (v - dt, 0.0f, std::min (std::max (chopSeconds / 2.0f, 0.0f), SavedChopEnvelope::maxFadeSeconds));
                break;
            default:
                break;
        }

        return e;
    }

    juce::String formatMilliseconds (float seconds)
    {
        const auto ms = (double) seconds * 1000.0;
        return juce::String (ms, ms < 10.0 ? 1 : 0) + " ms";
    }

    juce::String formatHandleReadout (int handle, const SavedChopEnvelope& e, float chopSeconds, float defaultFadeOutSeconds)
    {
        switch (handle)
        {
            case attack:       return "Attack: " + formatMilliseconds (e.attack);
            case decaySustain: return "Decay: " + formatMilliseconds (e.decay) + ", Sustain: " + general ((double) e.sustain * 100.0) + "%";
            case release:      return "Release: " + formatMilliseconds (e.release);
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
