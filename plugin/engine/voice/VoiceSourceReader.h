#pragma once

#include "ChopEnvelope.h"
#include "EngineBlockSettings.h"
#include "RetriggerCrossfade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Reads the source block of a voice playing a chop, for the track voice and the polyphonic voices
// alike: the chop's bounds in the direction of play, the loop with its crossfade (towards the audio
// just outside the loop when there is some, else towards the loop's own first samples), the end of
// a one-shot chop (with the loop crossfade finished when a loop was left inside its zone), the
// chop's fades and envelope, and the crossfades away from what played before. Each voice keeps its
// own gain ramp, its end handling and its playhead. Audio thread only; allocation-free.
class VoiceSourceReader
{
public:
    // The crossfade away from the audio a voice's track played before a buffer swap, at the same
    // read positions.
    struct BufferSwapCrossfade
    {
        const juce::AudioBuffer<float>* previousBuffer = nullptr;
        int32_t length = 0;
        int32_t done = 0;
    };

    // One voice's playback as the reader sees it: copied from the voice before a read and back
    // after it.
    struct Playback
    {
        int32_t start = 0;   // the chop's bounds (a play-through passes the whole audio)
        int32_t end = 0;
        bool backwards = false;
        bool looping = false;
        const ChopEnvelopeParameters* envelope = nullptr;   // null: neither fades nor envelope

        int32_t position = 0;           // next sample to read in the direction of play
        int32_t envelopePosition = 0;   // the looping envelope's counter
        bool inLoopCrossfade = false;   // the position lies inside the loop crossfade zone
        bool wrapped = false;           // set when the loop wraps
        BufferSwapCrossfade bufferSwap;
    };

    struct Result
    {
        int copied = 0;        // samples taken from the source; the rest of the block is silence
        bool looped = false;   // the loop path ran: the whole block is the voice's
        bool ended = false;    // a one-shot chop reached its end in this block
        bool uncovered = false;   // a read reached frames the source does not hold (read as silence)
        int32_t begin = 0;     // the chop's beginning in the direction of play
    };

    // What a voice reads: a source `length` frames long whose frames from `origin` on are stored in
    // `audio`. A voice reads its track's whole audio; the primed-state builder reads a copied region
    // of it at the same positions, so both run the same reads.
    struct Source
    {
        const juce::AudioBuffer<float>* audio = nullptr;
        int origin = 0;
        int length = 0;

        static Source whole (const juce::AudioBuffer<float>& audio) noexcept { return { &audio, 0, audio.getNumSamples() }; }
        bool isSilent() const noexcept { return audio->hasBeenCleared() || audio->getNumChannels() < 1; }
    };

    VoiceSourceReader (const EngineBlockSettings& blockSettings, const double& engineSampleRate) noexcept
        : settings (blockSettings), sampleRate (engineSampleRate) {}

    // Resizes `buffer` (without reallocating) to `channels` by `count` samples and fills it from
    // `audio`; input channel c reads the audio's channel c, or its last one. A cleared or
    // channel-less audio buffer reads as silence.
    Result read (juce::AudioBuffer<float>& buffer, int channels, const Source& source, int count,
                 Playback& playback) const noexcept;
    Result read (juce::AudioBuffer<float>& buffer, int channels, const juce::AudioBuffer<float>& audio, int count,
                 Playback& playback) const noexcept
    {
        return read (buffer, channels, Source::whole (audio), count, playback);
    }

    // The track voice's retrigger crossfade: the old playback, read on from where it was in its
    // own direction (from the previous buffer when one is attached, else from `ownAudio`), faded
    // out under the first samples of `buffer`. Clears the crossfade when it completes or leaves
    // its audio.
    static void blendPreviousPlayback (juce::AudioBuffer<float>& buffer, int count, RetriggerCrossfade& crossfade,
                                       const juce::AudioBuffer<float>& ownAudio) noexcept;

    // Copies `count` samples of `audio` from `from` (backwards: the samples before from + count,
    // last first) into every channel of `buffer` at `offset`.
    static void copy (juce::AudioBuffer<float>& buffer, int offset, const juce::AudioBuffer<float>& audio, int from,
                      int count, bool backwards) noexcept
    {
        copy (buffer, offset, Source::whole (audio), from, count, backwards);
    }

    // The same from a source; false when part of the range is not stored (that part reads as 0).
    static bool copy (juce::AudioBuffer<float>& buffer, int offset, const Source& source, int from, int count,
                      bool backwards) noexcept;

private:
    // The loop crossfade of [lo, hi): its length and whether the audio outside the loop feeds it.
    struct LoopZone
    {
        int lo = 0;
        int hi = 0;
        int crossfade = 0;
        bool preRoll = false;
    };

    LoopZone loopZoneFor (int lo, int hi, int length, bool backwards) const noexcept;
    void readLoop (juce::AudioBuffer<float>& buffer, const Source& source, int count, Playback& playback,
                   Result& result) const noexcept;
    void readOneShot (juce::AudioBuffer<float>& buffer, const Source& source, int count,
                      Playback& playback, Result& result) const noexcept;

    // Blends the part of a chunk that lies in the loop crossfade zone with the crossfade source.
    // `first` is the chunk's first track index (backwards: one past it).
    // False when it needed frames the source does not hold.
    static bool blendLoopZone (juce::AudioBuffer<float>& buffer, int offset, const Source& source,
                               int first, int count, bool backwards, const LoopZone& zone) noexcept;

    static void crossfadeFromPreviousBuffer (juce::AudioBuffer<float>& buffer, int offset, int count, int sourcePosition,
                                             bool backwards, int length, BufferSwapCrossfade& crossfade) noexcept;

    const EngineBlockSettings& settings;
    const double& sampleRate;
};
