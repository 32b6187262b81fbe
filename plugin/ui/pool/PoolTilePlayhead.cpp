/*
 * Picks one playhead for a tile by scanning the polyphonic voices first and falling back to the
 * track voice only when none of them matches.
 */
#include "PoolTilePlayhead.h"

#include <juce_core/juce_core.h>

PoolTilePlayhead PoolTilePlayhead::choose (const EngineStatusFrame& frame, bool trackVoicePlays, int track, int savedChopIndex,
                                           float startPercent, float endPercent, bool reversed) noexcept
{
    const auto span = endPercent - startPercent;
    PoolTilePlayhead best;
    // Progress never exceeds 1, so the first matching voice always replaces this start value.
    auto leastProgress = 2.0f;

    if (span > 0.0f)
    {
        for (const auto& voice : frame.voices)
        {
            if (voice.track != track || ! voice.isSaved || voice.savedIndex != savedChopIndex || voice.positionPercent < 0.0f)
                continue;

            const auto f = juce::jlimit (0.0f, 1.0f, (voice.positionPercent - startPercent) / span);
            // For a chop from 20 to 60 %, position 30 gives f = 0.25. Played in reverse, that
            // voice has already covered 0.75 of the chop.
            const auto progress = reversed ? 1.0f - f : f;

            if (progress < leastProgress)
            {
                leastProgress = progress;
                best = { true, f };
            }
        }
    }

    if (best.visible)
        return best;

    const auto& last = frame.lastTriggered;

    // An empty chop still shows its playhead here, at fraction 0.
    if (trackVoicePlays && last.track == track && last.isSaved && last.savedIndex == savedChopIndex)
        return { true, span > 0.0f ? juce::jlimit (0.0f, 1.0f, (frame.activeTrackPlayheadPercent - startPercent) / span) : 0.0f };

    return {};
}
