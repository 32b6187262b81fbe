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

#include <atomic>

// The engine's second sub-layer, owned whole: what starts and steers the voices. The block's
// triggers and host transport, the key map's copies of the session model, the chop triggering,
// the views' playback commands, the live voice parameters, the priming sweep and the chop-set hold.
// Its parts receive the voice layer's bundles and parts; it reaches the engine above it only
// through ActiveTrackControl.
class TriggerLayer
{
public:
    TriggerLayer (VoiceLayer& voice, ActiveTrackControl& control);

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

    JUCE_DECLARE_NON_COPYABLE (TriggerLayer)
};
