#include "BlockLayer.h"

BlockLayer::BlockLayer (VoiceLayer& voice, TriggerLayer& trigger, JobLayer& jobs, const EngineControls& controls)
    : blockRequests (voice.core, voice.voices,
                     { voice.processors, trigger.triggering, jobs.imports, jobs.importQueue, jobs.reversal, jobs.resampling },
                     controls.activeTrack),
      renderPass (voice.core, voice.voices,
                  { voice.processors, voice.trackVoiceRenderer, voice.polyRenderer, voice.primedStates, trigger.triggering, blockRequests },
                  controls.activeTrack)
{
}
