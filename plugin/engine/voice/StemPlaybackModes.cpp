#include "StemPlaybackModes.h"

#include "FreeBins.h"
#include "PolyVoice.h"
#include "TrackRealtimeState.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/StemSelectionCode.h"

int StemPlaybackModes::normaliseStemMode (int code) noexcept
{
    return normaliseStemSelection (code);
}

void StemPlaybackModes::discardTrackStemBuffers (int track) noexcept
{
    auto& state = tracks[(size_t) juce::jlimit (0, numTracks - 1, track)];
    bool released = false;

    for (int s = 0; s < TrackRealtimeState::numStemBuffers; ++s)
    {
        auto& buffer = state.stemBuffers[(size_t) s];

        if (buffer.getNumSamples() == 0 || (s == 0 && state.stemPlaybackMode != 0))
            continue;

        for (auto& v : polyVoices)
            if (v.previousBuffer == &buffer)
            {
                v.previousBuffer = nullptr;
                v.crossfadeLength = v.crossfadeDone = 0;
            }

        if (state.crossfade.previousBuffer == &buffer)
            state.crossfade.clear();

        freeBins.parkOrRelease (buffer);
        released = true;
    }

    state.stemComboSet = -1;

    if (released)
    {
        state.stemGeneration.fetch_add (1);
        status.jobs.stemSeparationStatus[(size_t) track] = JobFlags::stemsReleased;
    }
}

void StemPlaybackModes::updateRequestedModes() noexcept
{
    for (int t = 0; t < numTracks; ++t)
        tracks[(size_t) t].requestedStemMode = normaliseStemMode (session.tracks[(size_t) t].stemMode.stemMode.load());
}
