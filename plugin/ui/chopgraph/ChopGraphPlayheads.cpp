#include "ChopGraphPlayheads.h"

#include <algorithm>

static_assert (numPolyVoices == 8, "a graph shows eight voice playheads and the track voice's");

ChopGraphPlayheads noChopGraphPlayheads() noexcept
{
    ChopGraphPlayheads none;
    none.fill (-1.0f);
    return none;
}

ChopGraphPlayheads collectChopPlayheads (const ViewContext& context, int track, int savedChopIndex, float startPercent,
                                         float endPercent, bool reversed)
{
    auto out = noChopGraphPlayheads();
    const auto span = endPercent - startPercent;

    if (savedChopIndex < 0 || span <= 0.0f)
        return out;

    const auto map = [&] (float percent)
    {
        const auto f = std::clamp ((percent - startPercent) / span, 0.0f, 1.0f);
        return reversed ? 1.0f - f : f;
    };

    const auto& frame = context.frame;
    auto anyVoice = false;

    for (size_t k = 0; k < frame.voices.size(); ++k)
    {
        const auto& voice = frame.voices[k];

        if (voice.track == track && voice.isSaved && voice.savedIndex == savedChopIndex && voice.positionPercent >= 0.0f)
        {
            out[k + 1] = map (voice.positionPercent);
            anyVoice = true;
        }
    }

    if (anyVoice)
        return out;

    // The track voice, while it sounds this chop as the last one started; once it played the chop
    // to its end, it rests at the graph's right edge, whichever way the chop plays.
    const auto& last = frame.lastTriggered;
    const auto p = frame.activeTrackPlayheadPercent;
    const auto lastIsThis = frame.activeTrack == track && last.track == track && last.isSaved && last.savedIndex == savedChopIndex;

    if (lastIsThis && frame.trackVoiceFinished)
        out[0] = 1.0f;
    else if (lastIsThis && context.trackVoicePlays (track) && p >= startPercent && p <= endPercent)
        out[0] = map (p);

    return out;
}
