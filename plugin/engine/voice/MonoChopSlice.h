#pragma once

#include "core/ChopPlaySettings.h"

#include <cstdint>

// The active track's single chop playback (through the track's own stretcher): which range plays
// and how. Written by the trigger code, read by the track voice. Audio thread only.
struct MonoChopSlice
{
    bool active = false;
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    bool reverse = false;          // the direction it plays now; a flipped chop crossfades to its new one
    bool loop = false;             // the chop's loop switch under the track's trigger mode
    bool wrapped = false;
    bool gate = false;
    bool holdEndPending = false;
    float velocityGain = 1.0f;
    ChopPlaySettings chop;         // the saved chop's settings; a plain chop's defaults
    int32_t envelopePosition = 0;
    float speedOffset = 0.0f;      // what plays now: the chop's values or its lanes', with the live overrides
    float pitchOffset = 0.0f;
    float tempoOffset = 0.0f;
    float volumeDb = 0.0f;
    float targetGain = 1.0f;
    float currentGain = 1.0f;
    int savedIndex = -1;
    double savedStartPercent = 0.0;
    double savedEndPercent = 0.0;
    uint64_t serial = 0;   // the trigger serial of its start; 0 without a slice
};
