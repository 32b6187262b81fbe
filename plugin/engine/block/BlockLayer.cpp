#include "BlockLayer.h"

BlockLayer::BlockLayer (VoiceLayer& voice, TriggerLayer& trigger, JobLayer& jobs, const EngineControls& controls)
    : blockRequests (voice.core, voice.voices, voice.processors, trigger.triggering, jobs.imports,
                     jobs.resampling.resamplingTrack, controls.activeTrack, controls.trackJobs),
      renderPass (voice.core, voice.processors, voice.voices, controls.activeTrack, voice.trackVoiceRenderer,
                  voice.polyRenderer, trigger.triggering, blockRequests, voice.primedStates)
{
}
