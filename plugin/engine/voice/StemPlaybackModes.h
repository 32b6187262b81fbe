#pragma once

#include "EngineCore.h"
#include "VoiceSet.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>

class FreeBins;
class SessionModel;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;

// Which stems the tracks play: the per-block normalisation of each track's requested stem mode and
// the release of a track's stem audio when it stops being the active one (the engine's
// switchActiveTrack). Audio thread only.
class StemPlaybackModes
{
public:
    // Reads the requested modes from `session`; releases stem buffers of `tracks` into `freeBins`,
    // detaching the poly voices that crossfade from them, and reports the release in `status`.
    StemPlaybackModes (const EngineCore& engineCore, const VoiceSet& voiceSet, FreeBins& bins) noexcept
        : session (engineCore.session), status (engineCore.status), tracks (voiceSet.tracks), polyVoices (voiceSet.polyVoices),
          freeBins (bins)
    {
    }

    // 0..4 stay; 16 + a mask of one stem gives that stem's code, of two or three stems stays;
    // no stem, all four stems and every other code mean the full mix (0).
    static int normaliseStemMode (int code) noexcept;

    // A code that plays stems rather than the full mix.
    static bool selectsStems (int code) noexcept { return normaliseStemMode (code) != 0; }

    // Every block: stores each track's normalised requested mode. Applying stems waits for the
    // stem audio, which arrives with the stem jobs.
    void updateRequestedModes() noexcept;

    // Hands the stem buffers of a track that stopped being the active one to the free bins. The
    // full mix is kept while a stem plays in its place (it is the only copy of it), and no voice is
    // left crossfading from a released buffer.
    void discardTrackStemBuffers (int track) noexcept;

private:
    const SessionModel& session;
    SessionStatus& status;
    std::array<TrackRealtimeState, numTracks>& tracks;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    FreeBins& freeBins;
};
