#pragma once

#include "audio/OfflineTimeStretcher.h"
#include "core/EffectsRack.h"
#include "effects/EffectsRackProcessor.h"
#include "effects/LookaheadLimiterBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// The stretch and pitch a track's speed, pitch and tempo ask for: output frames per input frame,
// and the transposition in semitones.
struct StretchSettings
{
    float ratio = 1.0f;
    float semitones = 0.0f;

    // Target tempo = max(0.01, original x 2^(speed/12) + offset); ratio = original / target.
    static StretchSettings forTempo (float originalTempoBpm, float speedSemitones, float pitchSemitones, float tempoOffsetBpm) noexcept;
};

// How one offline render is set up.
struct OfflineRenderSetup
{
    int sourceChannels = 2;
    double sampleRate = 44100.0;
    StretchSettings stretch;
    float largestRatio = 1.0f;        // the largest ratio any block will be stretched at
    int largestInputBlock = 441000;   // frames
    bool widenMono = false;           // a one-channel source is played as two identical channels
    bool skipLimiter = false;
    Model::EffectsRack rack;

    // The set-up of both exports' renders: `sourceChannels` channels at `sampleRate`, stretched as
    // a source of `originalTempoBpm` played at the speed, pitch and tempo offset, in input blocks
    // of at most `largestInputBlock` frames, through `rack` and the limiter unless `skipLimiter`.
    // No block is stretched beyond the opening ratio and mono stays mono unless the caller says.
    static OfflineRenderSetup forTempo (int sourceChannels, double sampleRate, float originalTempoBpm, float speedSemitones,
                                        float pitchSemitones, float tempoOffsetBpm, int largestInputBlock,
                                        const Model::EffectsRack& rack, bool skipLimiter);
};

// The sound path of the exports, built from the engine's own parts: the offline stretcher, the
// effects rack and the 5 ms lookahead limiter bank, one of each per render. The track render and
// the chop render both drive their audio through it block by block: stretch (widening mono when
// asked), then the rack and the limiter, then the stretcher's flush and the rack's tail.
//
// Everything is allocated by the constructor for the largest block the setup names; later blocks
// reuse the work buffers. One owner thread.
class OfflineRenderChain
{
public:
    static constexpr float gainStage = 0.8413951f;   // -1.5 dB before stretching, unless skipped
    static constexpr int rackHeadroom = 8192;
    static constexpr double limiterLookaheadMs = 5.0;

    explicit OfflineRenderChain (const OfflineRenderSetup& setup);

    int getOutputChannels() const noexcept { return outputChannels; }

    // Frames by which the stretched output lags its input at the setup's ratio.
    int getStretchLatency() const noexcept;

    // The limiter's lookahead in frames; 0 when the limiter is skipped.
    int getLimiterLatency() const noexcept;

    // A new transposition and ratio from the next block on, without clearing the stretcher.
    void setStretch (StretchSettings settings);

    // Stretches one input block (source channels) and returns the working block: the stretched
    // audio, copied into two channels when widening. Valid until the next call.
    juce::AudioBuffer<float>& stretch (const juce::AudioBuffer<float>& input);

    // The rack (its tail ducking following the input when `ducking`), then the limiter's block pass.
    void applyEffects (juce::AudioBuffer<float>& block, bool ducking);

    // Silence through the stretcher to push out what it still holds: the working block, not yet
    // through the effects. Valid until the next call.
    juce::AudioBuffer<float>& stretchFlush();

    // The same, then through the effects.
    juce::AudioBuffer<float>& flush (bool ducking);

    // The rack's reverb or delay rings on after the audio: tails are rendered when asked for.
    bool hasRingingEffects() const noexcept;

    // The samples still held in the limiter's lookahead, appended to `block`; nothing when skipped.
    void drainLimiter (juce::AudioBuffer<float>& block);

    // Silence through the effects in quarter-second blocks, each handed to `sink`, until the
    // output stayed below 0.001 for 2 s plus `extraQuietFrames`, or for at most 30 s; then the
    // limiter's drain. Progress goes from 70 to 99. False when `sink` fails or `shouldStop` says so.
    bool renderTail (int extraQuietFrames, const std::function<bool (const juce::AudioBuffer<float>&)>& sink,
                     const std::function<void (int)>& progress, const std::function<bool()>& shouldStop);

private:
    OfflineRenderSetup setup;
    int outputChannels = 2;
    OfflineTimeStretcher stretcher;
    EffectsRackProcessor rack;
    LookaheadLimiterBank limiters { limiterLookaheadMs };
    juce::AudioBuffer<float> stretched, widened, flushInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRenderChain)
};
