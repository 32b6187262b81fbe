#pragma once

#include "engine/voice/EngineCore.h"
#include "engine/voice/TrackModelTables.h"
#include "engine/voice/TriggerSupport.h"
#include "engine/voice/VoiceSet.h"

#include "core/SavedChops.h"
#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>

class PolyVoiceRenderer;
class SessionModel;
class VoiceTimeStretcher;
struct EngineBlockSettings;
struct MonoChopSlice;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;
struct TriggerInputs;

// Keeps playing chops following their settings block by block: saved-chop edits reach the mono
// chop slice and the poly voices that play them, automation lanes and the live overrides set
// their speed, pitch, tempo and volume, and the active track's effective tempo and transposition
// are published for the views. Audio thread only; no allocation.
class LiveVoiceParameters
{
public:
    // Reads the tracks' settings from `session`, the overrides and the trigger modes from `status`
    // and `settings`, and the engine's active track; updates the slice of `tracks`, the track voice
    // and the poly voices (restarted through `polyRenderer`); asks the block entry for a hold-end
    // check through `triggers` and publishes the active track's tempo and transposition in `status`.
    LiveVoiceParameters (const EngineCore& engineCore, TriggerInputs& triggerInputs, const VoiceSet& voiceSet,
                         PolyVoiceRenderer& renderer) noexcept
        : session (engineCore.session), status (engineCore.status), settings (engineCore.settings), triggers (triggerInputs),
          tracks (voiceSet.tracks), trackVoice (voiceSet.trackVoice), polyVoices (voiceSet.polyVoices), polyRenderer (renderer),
          activeTrack (voiceSet.activeTrack)
    {
    }

    // A lane's value at x percent; without points 0 (0 dB for the volume lane). Tension bends a
    // segment exponentially; below 0.0001 it stays linear.
    static float laneValueAt (const AutomationLane& lane, float xPercent) noexcept;

    // 10^(dB/20) above -100 dB, else silence.
    static float gainFromDb (float db) noexcept;

    // After a track's saved-chop table was rebuilt: edge drags and setting changes reach the mono
    // slice and the poly voices that play the changed chops.
    void refreshSavedChopEdits (int track) noexcept;

    // Every block: automation and settings of the playing poly voices.
    void refreshPolyVoices() noexcept;

    // Every block: the active slice's automation and overrides, and the publication of the active
    // track's playback tempo and transposition.
    void refreshActiveSlice() noexcept;

    // Pitch and output-per-input ratio of a voice of `track` with the given offsets (the original
    // tempo falls back to 120 BPM when not positive).
    void effectiveStretchValues (int track, float speed, float pitch, float tempo, float& semitones, float& ratio) const noexcept;

    // Where a poly voice's sound is now: its read position moved back against its direction by
    // the stretcher's latency (unclamped).
    static int audiblePosition (const PolyVoice& voice) noexcept;

private:
    void pushToStretcher (VoiceTimeStretcher* stretcher, int track, float speed, float pitch, float tempo) noexcept;

    using SavedChopEntry = TrackModelTables::SavedChopEntry;

    // The steps of refreshSavedChopEdits.
    static int savedChopFrame (double percent, int length) noexcept;
    void refreshSliceFromSavedChop (int track) noexcept;
    void moveSliceEdges (TrackRealtimeState& state, const SavedChopEntry& chop) noexcept;
    static void copySavedChopSettings (MonoChopSlice& slice, const SavedChopEntry& chop) noexcept;
    static void crossfadeToFlippedSlice (TrackRealtimeState& state, bool reverse) noexcept;
    bool playsSavedChopOf (const PolyVoice& voice, int track) const noexcept;
    void refreshPolyVoiceFromSavedChop (PolyVoice& voice, int track) noexcept;
    void applySavedChopSettings (PolyVoice& voice, int track, const SavedChopEntry& chop) noexcept;
    void restartFlippedVoice (PolyVoice& voice, int track, int startFrame, int endFrame) noexcept;

    const SessionModel& session;
    SessionStatus& status;
    const EngineBlockSettings& settings;
    TriggerInputs& triggers;
    std::array<TrackRealtimeState, numTracks>& tracks;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    PolyVoiceRenderer& polyRenderer;
    const int& activeTrack;
};
