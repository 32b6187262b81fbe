#pragma once

#include "engine/voice/EngineCore.h"

#include <array>
#include <atomic>
#include <cstddef>

#include "engine/voice/EngineProcessors.h"
#include "engine_api/EngineRequests.h"
#include "TriggerInputs.h"
#include "engine/voice/VoiceSet.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

class ActiveTrackControl;
class ChopTriggering;
class SessionModel;
class TrackVoiceRenderer;
struct KeyMapCopies;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The commands through which the views move the playhead and play, release and stop chops.
//
// Threads: the commands (seekToPercent, killAllChopPlayback, queue*) run on any thread (usually
// the message thread); each posts one plain record to the engine's request queue, dropped when the
// queue is full. serve and the bodies it calls (run*) run on the audio thread at the start of the
// next block, before the block's triggers are consumed; they write the trigger inputs, voices and
// playheads without locks or allocation. activeTrackMirror is written by the audio thread at every block start and
// read by the views.
class PlaybackCommands
{
public:
    // The commands post to `requests`. Serving them writes the trigger inputs, the poly voices, the
    // track voice's stop and the gap spans of `status`; it reads the tracks' chop tables and
    // playheads, the polyphony switches of `session`, the key map's page and bank and the rate of
    // `shape`; it stops and seeks the active track's playback through `activeTrackControl` and
    // `trackVoiceRenderer`, and kills chops through `triggering`. (The block entry
    // serves the requests that start or cancel stem separations itself.)
    PlaybackCommands (const EngineCore& engineCore, const VoiceSet& voiceSet, const KeyMapCopies& keyMapCopies,
                      TriggerInputs& triggerInputs, EngineRequests& engineRequests, ChopTriggering& chopTriggering,
                      TrackVoiceRenderer& voiceRenderer, ActiveTrackControl& activeControl) noexcept
        : session (engineCore.session), status (engineCore.status), tracks (voiceSet.tracks), activeTrack (voiceSet.activeTrack),
          trackVoice (voiceSet.trackVoice), polyVoices (voiceSet.polyVoices), shape (engineCore.shape), keyMap (keyMapCopies),
          triggers (triggerInputs), requests (engineRequests), triggering (chopTriggering), trackVoiceRenderer (voiceRenderer),
          activeTrackControl (activeControl)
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
    // Any thread: post the task. Nothing is reported; a full ring drops the command.
    void seekToPercent (float percent);
    void killAllChopPlayback();
    void queueKillSavedChopPlayback (int track, int savedChopIndex);
    void queueTriggerChop (int track, int chopIndex);
    void queueTriggerSavedChop (int track, int savedChopIndex);
    void queueTriggerFrameSpan (int track, int frameIndex);
    void queueTriggerGapSpan (int track, double startPercent, double endPercent);
    void queueReleaseChop (int chopIndex);
    void queueReleaseSavedChop (int track, int savedChopIndex);
    void queueReleaseFrameSpan (bool immediate);
    void queueReleaseGapSpan (bool immediate);

    //==============================================================================
    // Audio thread: serves one request of the queue (the block entry calls it for each).
    void serve (const EngineRequest& request) noexcept;

    // Audio thread: the request bodies.
    void runSeek (float percent) noexcept;
    void runKillSavedChopPlayback (int track, int savedChopIndex) noexcept;
    void runTriggerChop (TriggerCode code, int chopIndex) noexcept;
    void runTriggerSavedChop (TriggerCode code) noexcept;
    void runTriggerSpan (TriggerCode code) noexcept;
    void runStoreGapSpan (int track, double startPercent, double endPercent) noexcept;
    void runReleaseChop (int chopIndex) noexcept;
    void runReleaseSavedChop (int track, int savedChopIndex) noexcept;

    // Audio thread, block start: publishes the active track for the views.
    void publishMirrors() noexcept;

    // Views: the active track's playhead in percent of its length, 0..100 (0 without audio).
    float getActiveTrackPlayheadPercent() const noexcept;

    std::atomic<int> activeTrackMirror { 0 };

private:
    bool post (const EngineRequest& request) noexcept;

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
    EngineRequests& requests;
    ChopTriggering& triggering;
    TrackVoiceRenderer& trackVoiceRenderer;
    ActiveTrackControl& activeTrackControl;
};
