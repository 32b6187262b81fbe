#include "VoiceLayer.h"

VoiceLayer::VoiceLayer (SessionModel& session, SessionStatus& status, const std::shared_ptr<RealtimeManager>& aliveToken,
                        ActiveTrackControl& control)
    : posts (aliveToken, messageThreadQueue, audioThreadTasks, taskScheduler),
      core { session, status, settings, shape, blockState, posts },
      voices { tracks, trackVoice, polyVoices, activeTrack },
      polyRenderer (core, voices, control, primedStates),
      trackVoiceRenderer (core, processors, voices, control, primedStates),
      stemModes (core, voices, freeBins),
      primedBuilder (primedStates, core, voices, control),
      primedWorkers (primedStates, core, voices, control)
{
}
