#include "TriggerLayer.h"

TriggerLayer::TriggerLayer (VoiceLayer& voice, ActiveTrackControl& control)
    : triggering (voice.core, triggers, keyMap, voice.voices, control, voice.polyRenderer, voice.trackVoiceRenderer),
      playbackCommands (voice.core, voice.voices, keyMap, triggers, voice.trackVoiceRenderer, control),
      liveParameters (voice.core, triggers, voice.voices, voice.polyRenderer),
      primingSweep (voice.core, voice.processors, voice.voices, keyMap, triggering, voice.polyRenderer, voice.primedStates),
      chopSetHold (voice.settings, voice.shape, voice.tracks, primingSweep, voice.primedStates, voice.messageThreadQueue)
{
}
