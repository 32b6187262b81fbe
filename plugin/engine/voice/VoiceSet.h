#pragma once

#include "EngineProcessors.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>

struct PolyVoice;
struct TrackRealtimeState;
struct TrackVoiceState;

// What plays: the tracks' realtime state, the track voice, the poly voices and the track the
// track voice plays. The engine owns each of them and hands its collaborators this record whole;
// a collaborator keeps the references it uses. Audio thread.
struct VoiceSet
{
    std::array<TrackRealtimeState, numTracks>& tracks;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    int& activeTrack;
};
