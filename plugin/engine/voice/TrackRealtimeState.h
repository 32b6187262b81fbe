#pragma once

#include "MonoChopSlice.h"
#include "RetriggerCrossfade.h"
#include "TrackModelTables.h"

#include "audio/VoiceTimeStretcher.h"
#include "effects/EffectsRackProcessor.h"
#include "effects/FilteredReverbUnit.h"
#include "effects/ReverbUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// One track's realtime state inside the engine. The audio thread owns the buffers (it swaps them
// in tasks and hands replaced ones to the free bins); the atomics are read by the views and jobs.
struct TrackRealtimeState
{
    static constexpr int numStemBuffers = 6;   // 0 the full mix while a stem plays, 1..4 stems, 5 the combination

    juce::AudioBuffer<float> originalBuffer;
    juce::AudioBuffer<float> recordedBuffer;   // the playable audio; its length is the track's length

    // Staging buffers, empty except while a job hands its result over.
    juce::AudioBuffer<float> stagedDuplicateRecorded;
    juce::AudioBuffer<float> stagedDuplicateOriginal;
    juce::AudioBuffer<float> resampledBuffer;
    juce::AudioBuffer<float> reversedBuffer;

    // An import's result (the file's own rate, and the session rate), handed over by the message
    // thread just before it queues the install, which swaps them in and parks what they then hold.
    juce::AudioBuffer<float> importDecodedAudio;
    juce::AudioBuffer<float> importConvertedAudio;

    // Raised whenever recordedBuffer is replaced; results computed from older audio are dropped.
    std::atomic<int32_t> audioGeneration { 0 };

    std::array<juce::AudioBuffer<float>, numStemBuffers> stemBuffers;
    int stemPlaybackMode = 0;                   // the applied stem mode
    std::atomic<int> requestedStemMode { 0 };   // the normalised code of the track record, each block
    int stemComboSet = -1;                      // the stem set the combination buffer holds
    std::array<bool, numStemBuffers> stemBufferReversed {};   // the buffer's samples run backwards
    std::atomic<int64_t> stemGeneration { 0 };  // raised whenever the stems are thrown away
    std::atomic<int64_t> stemChangeCounter { 0 };   // raised by every change of a stem buffer or of what plays
    bool stemBuildInFlight = false;   // a combination is being built from this track's stems (audio thread)

    std::atomic<int32_t> recordedPosition { 0 };   // samples of recordedBuffer that hold audio
    std::atomic<int32_t> playhead { 0 };           // read position in recordedBuffer

    // Copies of the track's playback settings, taken at block start.
    float speedSemitones = 0.0f;
    float pitchSemitones = 0.0f;
    float originalTempo = 0.0f;
    float tempoOffset = 0.0f;

    // The active track's mono chop slice, and the pitch and time ratio its stretcher was given.
    MonoChopSlice slice;
    bool inLoopCrossfade = false;   // the track voice's read position lies in its loop crossfade zone
    bool reversePlay = false;       // play-through reads backwards while the reversed audio is computed
    RetriggerCrossfade crossfade;
    std::atomic<float> effectivePitch { 0.0f };
    std::atomic<float> effectiveTimeRatio { 1.0f };
    bool stretcherValuesChanged = false;   // the two above wait to be pushed into the stretcher

    // The session model as this track plays it, picked up at block start.
    TrackModelTables tables;

    bool isReversed = false;
    float audioSampleRate = 0.0f;   // rate recordedBuffer is stored at; 0 without audio
    float fileSampleRate = 0.0f;    // rate of the file the audio came from; 0 when unknown
    int32_t audioBitDepth = 0;

    // The track's own processors, built by the first block entry.
    std::unique_ptr<VoiceTimeStretcher> timeStretcher;
    std::unique_ptr<ReverbUnit> reverb;
    std::unique_ptr<FilteredReverbUnit> filteredReverb;
    std::unique_ptr<EffectsRackProcessor> effectsRack;
    int stretcherChannels = 2;    // 1 or 2, from recordedBuffer once the track has audio
    bool needsResample = false;   // set by a rate change, served when the track becomes active
    int rackRevisionSeen = -1;    // the effects-rack settings both racks of the track were given

    // Audio that a trigger can play.
    bool hasPlayableAudio() const noexcept
    {
        return recordedPosition.load() > 0 && recordedBuffer.getNumSamples() > 0 && recordedBuffer.getNumChannels() > 0;
    }
};
