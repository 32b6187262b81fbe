#pragma once

#include "ChopEnvelope.h"
#include "PiecewiseWarmUp.h"
#include "PrimedStateKey.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// One polyphonic voice slot: a chop of any track playing through the slot's own stretcher. Set up
// by the trigger code, read by the voice source reader, rendered and freed by the render pass.
// Audio thread only.
struct PolyVoice
{
    enum State : int { free = 0, playing = 1, releasing = 2 };

    State state = free;
    uint64_t serial = 0;   // start serial; larger is newer
    VoiceTimeStretcher* stretcher = nullptr;   // owned by the engine's processors

    int32_t track = 0;
    int32_t chopStart = 0;
    int32_t chopEnd = 0;
    int32_t position = 0;   // next sample to read in the direction of play
    bool reverse = false;
    bool loop = false;
    bool wrapped = false;
    bool inLoopCrossfade = false;
    int32_t audioGeneration = 0;
    bool inputEnded = false;
    int32_t endOutputIndex = 0;   // output samples until the end fade starts (negative while it runs)

    ChopEnvelopeParameters envelope;
    int32_t envelopePosition = 0;

    int32_t chopIndex = -1;
    bool isSaved = false;
    int32_t savedIndex = -1;
    bool isFrameSpan = false;

    float gainTarget = 1.0f;
    float gainCurrent = 1.0f;
    float velocityGain = 1.0f;
    bool useTailFx = false;
    bool gate = false;
    bool holdEndPending = false;

    // Crossfade away from the audio the track played before a stem switch.
    const juce::AudioBuffer<float>* previousBuffer = nullptr;
    int32_t crossfadeLength = 0;
    int32_t crossfadeDone = 0;

    // Start and release inside the block.
    int fadeInDone = 0;   // samples of the start's declick fade already played
    int startOffset = 0;
    int releaseOffset = 0;
    int releaseLength = 0;
    int releaseRemaining = 0;

    // A cold start's warm-up, run in pieces as the blocks' warm-up budget allows (PolyVoiceRenderer),
    // and the key its state is captured under when it is done.
    PiecewiseWarmUp warmUp;
    bool warmUpKeyed = false;
    PrimedStateKey warmUpKey;

    bool isOccupied() const noexcept { return state != free; }
    bool isWarmingUp() const noexcept { return warmUp.pending; }
};
