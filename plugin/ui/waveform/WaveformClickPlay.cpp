/*
 * Turns a press on the waveform into one engine request, and the release into the request that
 * ends it. A press chooses in order: the saved chop clicked, a seek if the track has no markers, a
 * saved chop matching the clicked segment, the free gap, and last the plain chop. It records what
 * is held in the shared screen state, which release reads to pick the matching request; the
 * returned handle matters only for a plain chop.
 */
#include "WaveformClickPlay.h"

#include "WaveformComponent.h"

#include "commands/ChopKeyMap.h"
#include "commands/ChopPointQueries.h"

namespace
{
    void post (const ViewContext& context, EngineRequest::Kind kind, int track, int index, double value = 0.0, double value2 = 0.0)
    {
        context.requests.post ({ kind, track, index, false, value, value2 });
    }

    // Records the held chop for release and passes the caller's handle straight back.
    int playSavedChop (const ViewContext& context, int track, int savedIndex, int handle)
    {
        context.screen.heldPlaybackTrack = track;
        context.screen.heldPlaybackSavedChop = savedIndex;
        context.screen.heldPlaybackGapSpan = false;
        post (context, EngineRequest::Kind::triggerSavedChop, track, savedIndex);
        return handle;
    }

    void holdNothing (const ViewContext& context)
    {
        context.screen.heldPlaybackTrack = -1;
        context.screen.heldPlaybackSavedChop = -1;
        context.screen.heldPlaybackGapSpan = false;
    }
}

WaveformClickPlay::Segment WaveformClickPlay::segmentAt (const std::vector<double>& positions, double percent)
{
    const auto c = (int) positions.size();

    if (c == 0)
        return {};

    int before = -1;

    // Relies on ascending positions: it stops at the first marker beyond the click.
    while (before + 1 < c && positions[(size_t) (before + 1)] <= percent)
        ++before;

    const auto lead = ChopKeyMap::leadingChops (positions);
    // With markers at 25 and 50 and a click at 10, a lead of 1 gives chop 0 from 0 to 25; a lead
    // of 0 moves the click to chop 0 from 25 to 50.
    const auto s = juce::jlimit (0, c - 1 + lead, before + lead);
    const auto k = s - lead;
    return { s, k >= 0 ? positions[(size_t) k] : 0.0, k + 1 < c ? positions[(size_t) (k + 1)] : 100.0 };
}

int WaveformClickPlay::press (const ViewContext& context, int track, float pos, int savedIndex, float gapStart, float gapEnd)
{
    const auto& saved = context.session.getTrack (track).savedChops.get();
    const auto n = juce::jlimit (0, (int) saved.chops.size(), saved.count);
    // An index outside the stored chops counts as no saved chop clicked.
    auto clicked = savedIndex >= 0 && savedIndex < n ? savedIndex : -1;
    const auto positions = getActiveChopPositions (context.session, track);
    const auto percent = (double) juce::jlimit (0.0f, 1.0f, pos) * 100.0;

    if (positions.empty())
    {
        if (clicked >= 0)
            return playSavedChop (context, track, clicked, -1);

        // A track without markers: the click moves its playhead.
        holdNothing (context);
        post (context, EngineRequest::Kind::seek, track, 0, percent);
        context.status.playbackStopped = false;
        return -1;
    }

    const auto segment = segmentAt (positions, percent);

    // A saved chop that covers exactly the clicked chop plays as that saved chop.
    for (int k = 0; k < n && clicked < 0; ++k)
        if (juce::approximatelyEqual (saved.chops[(size_t) k].startPercent, segment.start)
            && juce::approximatelyEqual (saved.chops[(size_t) k].endPercent, segment.end))
            clicked = k;

    if (clicked >= 0)
        return playSavedChop (context, track, clicked, segment.chop);

    holdNothing (context);

    // A negative start or an empty range means no gap was clicked.
    if (gapStart >= 0.0f && gapStart < gapEnd)
    {
        const auto a = juce::jlimit (0.0, 100.0, (double) gapStart * 100.0), e = juce::jlimit (0.0, 100.0, (double) gapEnd * 100.0);
        // Must follow holdNothing, which clears this flag.
        context.screen.heldPlaybackGapSpan = true;
        post (context, EngineRequest::Kind::triggerGapSpan, track, 0, a, e);
        context.hint().setStatus ("Playing the free gap: " + juce::String (e - a, 2) + "% of the track");
        return -2;
    }

    post (context, EngineRequest::Kind::triggerChop, track, segment.chop);
    return segment.chop;
}

void WaveformClickPlay::release (const ViewContext& context, int playHandle)
{
    auto& screen = context.screen;

    // Tested first, because a held gap also leaves the saved chop at -1 and would otherwise be
    // released as a plain chop.
    if (screen.heldPlaybackGapSpan)
    {
        screen.heldPlaybackGapSpan = false;
        post (context, EngineRequest::Kind::releaseGapSpan, 0, 0);
    }
    else if (screen.heldPlaybackSavedChop < 0)
    {
        // A press that only moved the playhead also ends here, with handle -1.
        post (context, EngineRequest::Kind::releaseChop, 0, playHandle);
    }
    else
    {
        // Posted before the held state is cleared, since the track and index come from it.
        post (context, EngineRequest::Kind::releaseSavedChop, screen.heldPlaybackTrack, screen.heldPlaybackSavedChop);
        holdNothing (context);
    }
}

// The callbacks keep their own copies of the context and the track number.
void WaveformClickPlay::connect (WaveformComponent& waveform, const ViewContext& context)
{
    const auto track = waveform.getTrack();
    waveform.onPlayPressed = [context, track] (float pos, int savedIndex, float gapStart, float gapEnd)
    {
        return press (context, track, pos, savedIndex, gapStart, gapEnd);
    };
    waveform.onPlayReleased = [context] (int playHandle) { release (context, playHandle); };
}
