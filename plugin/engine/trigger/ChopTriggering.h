#pragma once

#include "engine/voice/EngineCore.h"
#include "engine/voice/EngineProcessors.h"
#include "KeyHoldRecord.h"
#include "engine/voice/PolyVoice.h"
#include "TriggerInputs.h"
#include "engine/voice/VoiceSet.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>
#include <cstdint>

class ActiveTrackControl;
class PolyVoiceRenderer;
class SessionModel;
class TrackVoiceRenderer;
struct EngineBlockSettings;
struct EngineBlockState;
struct KeyMapCopies;
struct MonoChopSlice;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// Turns the block's triggers into sound, once per block inside the block entry: the deferred and
// pending triggers, the note-on list (polyphonic starts with slot choice and stealing), the key
// releases under the track's trigger mode (SHOT, GATE, HYBRID, forced MIDI hold) and the hold-end
// check. Starts asked of a track that cannot play them yet (its chop set waits for its primed
// states, or a restore's audio is on its way: TriggerInputs::waitingTracks) wait, in arrival order,
// and start as soon as it can, at most maxWaitSeconds later; a key released meanwhile releases its
// start as it begins. Owns the key hold records, the deferred trigger, the waiting starts and the
// serials. Audio thread only; no allocation and no locks.
class ChopTriggering
{
public:
    static constexpr int numKeys = 128;
    static constexpr double maxWaitSeconds = 2.0;

    // Consumes `triggers` under the block's `settings`, `keyMap` copies and processing `shape`;
    // starts and releases the mono slice of `tracks` (the track voice, rendered ahead by
    // `trackVoiceRenderer`) and the poly voices (set up by `polyRenderer` with the live overrides in
    // `status`); makes a track active through `activeTrackControl`; counts the starts in
    // `blockState` and tells the views through `status`. Reads the tracks' settings from `session`.
    ChopTriggering (const EngineCore& engineCore, TriggerInputs& triggerInputs, const KeyMapCopies& keyMapCopies,
                    const VoiceSet& voiceSet, ActiveTrackControl& control, PolyVoiceRenderer& polyVoiceRenderer,
                    TrackVoiceRenderer& voiceRenderer) noexcept
        : session (engineCore.session), status (engineCore.status), settings (engineCore.settings), shape (engineCore.shape),
          blockState (engineCore.blockState), triggers (triggerInputs), keyMap (keyMapCopies), tracks (voiceSet.tracks),
          trackVoice (voiceSet.trackVoice), polyVoices (voiceSet.polyVoices), activeTrack (voiceSet.activeTrack),
          activeTrackControl (control), polyRenderer (polyVoiceRenderer), trackVoiceRenderer (voiceRenderer)
    {
    }

    // The whole consumption of one block, in its fixed order.
    void consumeTriggers() noexcept;

    // Starts the track's mono chop slice. index: -4 gap span, -3 frame span, -2 first region, else
    // a chop or (saved) a saved-chop index.
    void startMonoChopSlice (int track, bool saved, int index, int key, int frameIndex, float gain, int offset) noexcept;

    // Starts one note-on entry: a poly voice, or the mono slice when the track does not overlap.
    void startNoteOn (const NoteOnEntry& entry) noexcept;

    void releaseTrackPolyVoices (int track, int offset) noexcept;
    void releaseOtherTracksPolyVoices (int track, int offset) noexcept;
    void releasePolyVoice (int slot, int offset) noexcept;
    void releaseKeyHoldRecord (KeyHoldRecord& record, int offset) noexcept;
    bool isKeyPlaybackFinished (int key) const noexcept;
    void clearKeyHoldState() noexcept;
    void runHoldEndCheck() noexcept;

    // Every playing voice releases, every key is forgotten, the waiting starts are dropped and the
    // mono slice releases (or, when no voice sounds it, stops).
    void killAllChopPlayback() noexcept;

    // The starts waiting for their track; a stop drops them.
    int countWaitingStarts() const noexcept { return waiting.count; }
    void dropWaitingStarts() noexcept { waiting.clear(); }

    // The slot a new voice takes: the first free one, else the oldest releasing, else the oldest
    // playing.
    static int chooseVoiceSlot (const std::array<PolyVoice, numPolyVoices>& voices) noexcept;

    static TriggerCode makeCode (int track, bool saved, int index, int frameIndex) noexcept;

    struct Decoded
    {
        int track = 0;
        bool saved = false;
        int index = 0;   // decoded: -4 gap span, -3 frame span, -2 first region
        int frameIndex = 0;
    };
    static Decoded decode (TriggerCode code) noexcept;

    struct DeferredSlot
    {
        TriggerCode code = TriggerCodes::none;
        int key = -1;
        float gain = 1.0f;
    };

    // A start that waits for its track.
    struct WaitingStart
    {
        NoteOnEntry entry;
        bool viaPending = false;   // asked through the pending trigger: slice or voice is decided as it starts
        bool released = false;     // its key or span was released meanwhile
        int64_t waitedFrames = 0;
    };

    DeferredSlot deferred;
    EventList<WaitingStart> waiting;
    std::array<KeyHoldRecord, numKeys> keyRecords {};
    KeyHoldRecord frameSpanRecord;
    KeyHoldRecord gapSpanRecord;
    uint64_t triggerSerial = 0;
    uint64_t voiceSerial = 0;

    // How a start of the chop (or saved chop) would play under the track's trigger mode; the
    // priming sweep asks too.
    struct ChopFlags
    {
        bool loop = false;
        bool hold = false;
        bool forceHold = false;
    };
    ChopFlags flagsFor (int track, bool saved, int index) const noexcept;

private:
    // The steps of consumeTriggers, in its order.
    void startDeferredTrigger() noexcept;
    void startWaitingStarts() noexcept;
    void startPendingTrigger() noexcept;
    void startNoteOns() noexcept;
    void releaseAllKeys() noexcept;
    void releaseNoteOffs() noexcept;
    void releaseFrameSpan() noexcept;
    void releaseGapSpan() noexcept;

    // A start of a track that cannot play it yet joins the waiting ones; false when it may start.
    bool keepWaitingFor (TriggerCode code) const noexcept;
    bool keepWaiting (const NoteOnEntry& entry, bool viaPending) noexcept;
    void startViaPending (const NoteOnEntry& entry) noexcept;
    void markWaitingReleased (int key, int spanIndex) noexcept;   // spanIndex: TriggerSupport's span, 0 for none
    void releaseLateStart (const NoteOnEntry& entry) noexcept;

    // The steps of startMonoChopSlice, in its order.
    bool resolvePlayback (const TrackRealtimeState& state, bool& saved, int& index, int frameIndex, int& startFrame,
                          int& endFrame) const noexcept;
    bool takeTrackVoice (int track, bool saved, int index, int key, int frameIndex, float gain, int offset) noexcept;
    MonoChopSlice& armSlice (TrackRealtimeState& state, int startFrame, int endFrame, float gain) noexcept;
    void recordSliceKeyHold (MonoChopSlice& slice, bool saved, int index, int key, int offset, int mode,
                             const ChopFlags& flags) noexcept;
    void applySliceSettings (int track, bool saved, int index, const ChopFlags& flags) noexcept;
    void placeSliceStart (int track, bool saved, int index, int startFrame, int endFrame, int offset) noexcept;

    // The active track's slice starts its 10 ms release at the block's start.
    void releaseSliceAtBlockStart() noexcept;
    bool isSliceActiveOn (int track) const noexcept;
    void startPolyVoice (const NoteOnEntry& entry, const Decoded& trigger, int startFrame, int endFrame) noexcept;
    void releaseVoicesGivingWay (const Decoded& trigger, const ChopFlags& flags, int offset) noexcept;
    int takeVoiceSlot (int offset) noexcept;
    void recordPolyVoiceHolds (const NoteOnEntry& entry, const Decoded& trigger, const ChopFlags& flags, int slot) noexcept;
    void stopTrackVoiceFor (int track) noexcept;
    void stopTrackVoice() noexcept;

    // The records that hold each poly voice and the active slice, for the hold-end check.
    struct HoldingRecords
    {
        std::array<KeyHoldRecord*, numPolyVoices> voices {};
        KeyHoldRecord* slice = nullptr;
    };

    HoldingRecords findHoldingRecords() noexcept;
    void makeHeld (KeyHoldRecord& holder) noexcept;
    void tellViews (int track, bool saved, int index, int startFrame, int endFrame, bool reverse) noexcept;
    static bool matchesPlayback (const PolyVoice& voice, bool saved, int index) noexcept;

    const SessionModel& session;
    SessionStatus& status;
    const EngineBlockSettings& settings;
    const EngineProcessors::Shape& shape;
    EngineBlockState& blockState;
    TriggerInputs& triggers;
    const KeyMapCopies& keyMap;
    std::array<TrackRealtimeState, numTracks>& tracks;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    const int& activeTrack;
    ActiveTrackControl& activeTrackControl;
    PolyVoiceRenderer& polyRenderer;
    TrackVoiceRenderer& trackVoiceRenderer;
};
