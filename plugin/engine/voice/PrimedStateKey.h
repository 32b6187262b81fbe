#pragma once

#include "ChopEnvelope.h"
#include "EngineBlockSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

struct EngineBlockSettings;

// What determines the state of a voice stretcher right after its warm-up: two voice starts with
// equal keys leave their stretchers in the same state. The content hash of the audio the warm-up
// reads stands for the audio itself, so bit-identical audio on another track matches too.
struct PrimedStateKey
{
    int32_t kind = 0;              // 1 a polyphonic voice, 0 the track's chop slice
    int32_t voiceChannels = 0;
    int32_t sourceChannels = 0;
    float sampleRate = 0.0f;
    int32_t maxBlockSize = 1;      // the chunk in which a start primes its stretcher
    int32_t sourceLength = 0;
    int32_t startPosition = 0;     // the chop end when reversed, else the chop start
    int32_t chopStart = 0;
    int32_t chopEnd = 0;
    uint8_t reversed = 0;
    uint8_t looping = 0;
    float timeRatio = 1.0f;
    float pitchSemitones = 0.0f;
    ChopEnvelopeParameters envelope;   // a negative fade: the engine default
    int32_t envelopePosition = 0;
    float defaultFadeInSeconds = 0.0f;
    float defaultFadeOutSeconds = 0.0f;
    float loopCrossfadeSeconds = 0.0f;
    float gain = 1.0f;
    uint8_t gainStage = 1;
    int32_t outputLookahead = 0;   // the chop slice's output limiter lookahead; 0 for a poly voice
    uint8_t splitComputation = 1;
    uint64_t contentHash = 0;
};

// A voice's playback bookkeeping right after the warm-up, restored with the snapshot.
struct PrimedVoiceProgress
{
    int32_t readPosition = 0;
    uint8_t playheadIsReadPosition = 0;
    uint8_t tailPending = 0;
    int32_t tailSamplesLeft = 0;
    int32_t envelopePosition = 0;
    uint8_t sliceWrapped = 0;
    uint8_t inLoopCrossfade = 0;
    float currentGain = 1.0f;
};

// A voice start as its key sees it, whichever kind of voice starts.
struct PrimedKeyStart
{
    int32_t kind = 0;                                  // as PrimedStateKey::kind
    int voiceChannels = 2;
    const juce::AudioBuffer<float>& audio;             // what the voice reads
    double sampleRate = 0.0;
    int maxBlockSize = 1;
    int startPosition = 0;
    int chopStart = 0;
    int chopEnd = 0;
    bool reversed = false;
    bool looping = false;
    float timeRatio = 1.0f;
    float semitones = 0.0f;
    const ChopEnvelopeParameters& envelope;
    int envelopePosition = 0;
    float gain = 1.0f;
    int outputLookahead = 0;
    bool splitComputation = true;
    int blockSamples = 0;
    int intervalSamples = 0;
    bool hashContent = true;                           // false leaves the content hash to the caller
};

namespace PrimedKeys
{
    // The stretch ratios a key may have; outside them a start always warms up.
    constexpr float lowestTimeRatio = 0.25f;
    constexpr float highestTimeRatio = 4.0f;

    // Whether a start reading `audio` at `timeRatio` can be keyed at all: audio that sounds, and a
    // ratio inside the keyed range.
    bool canKey (const juce::AudioBuffer<float>& audio, float timeRatio) noexcept;

    // Every field but the content hash; floats by value, so a NaN equals nothing.
    bool keysEqual (const PrimedStateKey& a, const PrimedStateKey& b) noexcept;

    // FNV-1a over the fields keysEqual compares, one value per field: the sweep's change check.
    uint64_t fieldsHash (const PrimedStateKey& key) noexcept;

    // The key of a start; false when its audio or ratio cannot be keyed (canKey). Both voice kinds
    // key their own starts through it and the priming sweep the starts it foresees; each checks
    // first that its voice stands where a warm-up leaves one.
    bool make (const PrimedKeyStart& start, const EngineBlockSettings& settings, PrimedStateKey& key) noexcept;

    // The source frames [first, end) that a warm-up reads.
    struct Range
    {
        int first = 0;
        int end = 0;
    };

    // The loop crossfade of a looping key in frames; 0 for a one-shot key or a chop under 3 frames.
    int loopCrossfadeFrames (const PrimedStateKey& key) noexcept;

    Range inputRange (const PrimedStateKey& key, int inputLatency, int outputLatency, int loopCrossfadeFrames) noexcept;

    // A four-lane FNV-1a hash of frames [first, end) of the first `channels` channels of `audio`.
    uint64_t contentHash (const juce::AudioBuffer<float>& audio, int channels, int first, int end) noexcept;

    // The same hash of a region copied out of the track: `frames` frames of `copy` that lie from
    // track frame `trackFirst` on.
    uint64_t copiedContentHash (const juce::AudioBuffer<float>& copy, int channels, int frames, int trackFirst) noexcept;

    // The region a key's warm-up reads for a stretcher of `blockSamples` and `intervalSamples`, and
    // the channels its content hash covers.
    Range contentRange (const PrimedStateKey& key, int blockSamples, int intervalSamples) noexcept;
    int contentChannels (const PrimedStateKey& key) noexcept;

    // That region hashed from `audio` into key.contentHash.
    void hashContent (PrimedStateKey& key, const juce::AudioBuffer<float>& audio, int blockSamples, int intervalSamples) noexcept;
}
