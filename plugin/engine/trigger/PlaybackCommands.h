#pragma once

#include "engine/voice/EngineCore.h"

#include <array>
#include <atomic>
#include <cstddef>

#include "engine/voice/EngineProcessors.h"
#include "TriggerInputs.h"
#include "engine/voice/VoiceSet.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

class ActiveTrackControl;
class SessionModel;
class TrackVoiceRenderer;
struct KeyMapCopies;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// What the views' and the editing commands' requests (EngineRequest records, posted to the
// engine's requests) do to playback: move the playhead, play, release and stop chops.
//
// Threads: the bodies (run*) run on the audio thread, where the engine's block entry serves each
// request with one of them at the start of the next block, before the block's triggers are
// consumed; they write the trigger inputs, voices and playheads without locks or allocation.
// activeTrackMirror is written by the audio thread at every block start and read by the views.
class PlaybackCommands
{
public:
    // The bodies write the trigger inputs, the poly voices, the track voice's stop and the gap
    // spans of `status`; they read the tracks' chop tables and playheads, the polyphony switches of
    // `session`, the key map's page and bank and the rate of `shape`; they stop and seek the active
    // track's playback through `activeTrackControl` and `trackVoiceRenderer`.
    PlaybackCommands (const EngineCore& engineCore, const VoiceSet& voiceSet, const KeyMapCopies& keyMapCopies,
                      TriggerInputs& triggerInputs, TrackVoiceRenderer& voiceRenderer, ActiveTrackControl& activeControl) noexcept
        : session (engineCore.session), status (engineCore.status), tracks (voiceSet.tracks), activeTrack (voiceSet.activeTrack),
          trackVoice (voiceSet.trackVoice), polyVoices (voiceSet.polyVoices), shape (engineCore.shape), keyMap (keyMapCopies),
          triggers (triggerInputs), trackVoiceRenderer (voiceRenderer), activeTrackControl (activeControl)
    {
    }

    //==============================================================================
    // The rules the commands follow, pure functions of their arguments.

    // Codes the view commands build (bits 0-7 index, 8-11 track, bit 12 saved flag, 13-19 frame).
    static TriggerCode chopCode (int track, int chopIndex) noexcept;
    static TriggerCode savedChopCode (int track, int savedChopIndex) noexcept;
    static TriggerCode frameSpanCode (int track, int frameIndex) noexcept;
    static TriggerCode gapSpanCode (int track) noexcept;

    // The code's track (9..15 read as 8) and its index byte (0xFC, 0xFD, 0xFE read as -4, -3, -2).
    static int codeTrack (TriggerCode code) noexcept;
    static int codeIndex (TriggerCode code) noexcept;

    // The sample a seek to `percent` of a track `length` samples long lands on: not finite -> 0,
    // below 0 -> 0, above 100 -> length, else rounded half away from zero.
    static int seekTarget (float percent, int length) noexcept;

    // The key of a chop on a track page: saved chops take the first savedCount keys from 60, the
    // chops follow. -1 when the page does not show the track or the key would pass 127.
    static int chopKey (int chopIndex, int codeTrack, int page, int savedCount) noexcept;

    // The key of a saved chop. On the performance page (page < 1) savedBelow counts the saved chops
    // of the tracks before the code's track and the bank picks 64 of them; on a track page only the
    // shown track's first 68 saved chops have keys.
    static int savedChopKey (int decodedIndex, int codeTrack, int page, int bank, int savedBelow) noexcept;

    //==============================================================================
    // Audio thread: the request bodies, one for each kind of request that moves playback.
    void runSeek (float percent) noexcept;
    void runKillSavedChopPlayback (int track, int savedChopIndex) noexcept;
    void runTriggerChop (int track, int chopIndex) noexcept;
    void runTriggerSavedChop (int track, int savedChopIndex) noexcept;
    void runTriggerFrameSpan (int track, int frameIndex) noexcept;
    void runTriggerGapSpan (int track, double startPercent, double endPercent) noexcept;
    void runReleaseChop (int chopIndex) noexcept;
    void runReleaseSavedChop (int track, int savedChopIndex) noexcept;
    void runReleaseFrameSpan (bool immediate) noexcept;
    void runReleaseGapSpan() noexcept;

    // Audio thread, block start: publishes the active track for the views.
    void publishMirrors() noexcept;

    // The active track's playhead in percent of its length, 0..100 (0 without audio), for the status
    // frame the block publishes.
    float getActiveTrackPlayheadPercent() const noexcept;

    std::atomic<int> activeTrackMirror { 0 };

private:
    // The shared last step of every trigger: the note-on list when the track or the performance
    // page overlaps (a 33rd entry before a block is dropped), else the pending slot.
    void postTrigger (TriggerCode code, int key, bool exploreTakesPendingSlot) noexcept;
    void appendNoteOff (int key) noexcept;
    int savedChopCount (int track) const noexcept;
    int savedChopsBelow (int track) const noexcept;
    int shownTrack() const noexcept;

    const SessionModel& session;
    SessionStatus& status;
    const std::array<TrackRealtimeState, numTracks>& tracks;
    const int& activeTrack;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    const EngineProcessors::Shape& shape;
    const KeyMapCopies& keyMap;
    TriggerInputs& triggers;
    TrackVoiceRenderer& trackVoiceRenderer;
    ActiveTrackControl& activeTrackControl;
};
