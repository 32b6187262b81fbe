#pragma once

#include "ChopSetHold.h"
#include "ChopTriggering.h"
#include "KeyMapCopies.h"
#include "LiveVoiceParameters.h"
#include "PlaybackCommands.h"
#include "PrimingSweep.h"
#include "TriggerInputs.h"

#include "engine/voice/ActiveTrackControl.h"
#include "engine/voice/VoiceLayer.h"

#include <array>
#include <atomic>

// The engine's second sub-layer, owned whole: what starts and steers the voices. The block's
// triggers and host transport, the key map's copies of the session model, the chop triggering,
// the views' playback commands, the live voice parameters, the priming sweep and the chop-set hold.
// Its parts receive the voice layer's bundles and parts; it reaches the engine above it only
// through ActiveTrackControl.
//
// The layer's own steps at the block start: it takes up the tracks' chop models into the key map's
// tables, and follows the tracks' modes (voices of tracks leaving polyphony release, hold ends are
// checked where a mode changed).
class TriggerLayer
{
public:
    TriggerLayer (VoiceLayer& voice, ActiveTrackControl& control);

    // Audio thread, block start: takes each track's latest chop frames, chop points and saved chops
    // from their mailboxes and rebuilds the tables whose revision changed, then refreshes the key
    // map's copies.
    void pickUpTrackModels() noexcept;

    // Audio thread, block start: a track stops being polyphonic: its playing poly voices release
    // (not while the processors are first constructed).
    void releaseVoicesOfTracksLeavingPolyphony (bool constructing) noexcept;

    // Audio thread, block start: force-MIDI-hold turning on and a track's mode turning to GATE have
    // the block's end decide what no key holds any more.
    void markHoldEndsForChangedModes (bool forceHoldBefore, const std::array<int, numTracks>& modesBefore) noexcept;

    // Triggers and releases for the block entry, and the host transport of the current block
    // (audio thread).
    TriggerInputs triggers;
    HostTransport hostTransport;

    // Copies of the session model the key map reads (the block entry refreshes them).
    KeyMapCopies keyMap;

    // Set while a state refresh for MIDI-mapped model changes waits on the message thread.
    std::atomic<bool> mappedValueRefreshPosted { false };

    ChopTriggering triggering;
    PlaybackCommands playbackCommands;
    LiveVoiceParameters liveParameters;
    PrimingSweep primingSweep;
    ChopSetHold chopSetHold;

private:
    EngineCore core;
    VoiceSet voices;

    JUCE_DECLARE_NON_COPYABLE (TriggerLayer)
};
