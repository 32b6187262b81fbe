#pragma once

#include "EngineCore.h"
#include "VoiceSet.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>
#include <functional>

class FreeBins;
class SessionModel;
class TrackVoiceRenderer;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// Which stems the tracks play: the per-block normalisation of each track's requested stem mode and
// the release of a track's stem audio when it stops being the active one (the engine's
// switchActiveTrack). Audio thread only.
class StemPlaybackModes
{
public:
    // Reads the requested modes from `session`; releases stem buffers of `tracks` into `freeBins`,
    // detaching the poly voices that crossfade from them, and reports the release in `status`. A
    // switch crossfades the track voice's playback before a retrigger through `renderer`.
    StemPlaybackModes (const EngineCore& engineCore, const VoiceSet& voiceSet, TrackVoiceRenderer& renderer,
                       FreeBins& bins) noexcept
        : session (engineCore.session), status (engineCore.status), shape (engineCore.shape), tracks (voiceSet.tracks),
          trackVoice (voiceSet.trackVoice), polyVoices (voiceSet.polyVoices), activeTrack (voiceSet.activeTrack),
          trackVoiceRenderer (renderer), freeBins (bins)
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

    // Makes `code` what the track plays when both it and the playing code have a buffer: the
    // playing audio and the wanted buffer change places (no sample is copied), the voices fade the
    // old audio out over 30 ms and, on the shown track while it plays, so does its playhead, as
    // does the track voice's playback before a retrigger while it sounds there. The caller makes
    // sure the wanted buffer holds audio of the playing length and direction.
    void applyStemPlaybackMode (int track, int code) noexcept;

    // Every block, per track: drops a combination nobody wants or plays any more, then plays the
    // wanted selection once its buffer is ready in the track's direction. A buffer in the other
    // direction goes to `reorientWanted`, a combination not built yet to `combinationWanted`.
    void serveStemSelections() noexcept;

    // The buffer that holds `code` for the track: 0..4 their own, a combination 5 while it is the
    // one waiting there; -1 for none.
    static int bufferOf (const TrackRealtimeState& state, int code) noexcept;

    // Set by the engine (audio thread): after the track's playing audio or only its stem buffers
    // changed, and the requests
    // for a stem buffer's reorientation and for a combination's build.
    std::function<void (int track)> playingAudioChanged;
    std::function<void (int track)> stemBuffersChanged;
    std::function<void (int track, int buffer)> reorientWanted;
    std::function<void (int track, int code)> combinationWanted;

private:
    bool trackAudioJobRuns (int track) const noexcept;
    bool voiceFadesFrom (const juce::AudioBuffer<float>& buffer) const noexcept;
    bool trackVoiceFadesFrom (int track, const juce::AudioBuffer<float>& buffer) const noexcept;
    bool trackVoiceSwitchFades (int track) const noexcept;
    void releaseStemBuffer (TrackRealtimeState& state, int buffer) noexcept;

    const SessionModel& session;
    SessionStatus& status;
    const EngineProcessors::Shape& shape;
    std::array<TrackRealtimeState, numTracks>& tracks;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    const int& activeTrack;
    TrackVoiceRenderer& trackVoiceRenderer;
    FreeBins& freeBins;
};
