#include "BlockLayer.h"

BlockLayer::BlockLayer (VoiceLayer& voice, TriggerLayer& trigger, JobLayer& jobs, const EngineControls& controls)
    : blockRequests (voice, trigger, jobs, controls),
      renderPass (voice, trigger, blockRequests, controls.activeTrack)
{
}
