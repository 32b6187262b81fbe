#pragma once

#include "core/ChopEnvelopeParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Attack, decay and release in samples at the engine rate.
struct ChopEnvelopeSegments
{
    int32_t attack = 0;
    int32_t decay = 0;
    int32_t release = 0;
};

// The shaping every sounding chop gets before its stretcher: short linear fades at its ends and the
// attack/decay/sustain/release envelope, applied in place to the source block a voice has read.
// Stateless; the track voice, the polyphonic voices, the primed-state builder and the chop export
// share it so that one chop sounds the same everywhere. Realtime-safe.
class ChopEnvelope
{
public:
    // Fades for `count` samples of every channel from bufferOffset, lying at position.. of a chop of
    // chopLength samples. Each fade is at most half the chop. Negative fades must be resolved first.
    static void applyChopFades (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int64_t position,
                                int64_t chopLength, float fadeInSeconds, float fadeOutSeconds, double sampleRate) noexcept;

    // The same with the chop's own fades, or the given defaults where the chop has none (negative).
    static void applyChopFades (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int64_t position,
                                int64_t chopLength, const ChopEnvelopeParameters& envelope, float defaultFadeInSeconds,
                                float defaultFadeOutSeconds, double sampleRate) noexcept
    {
        applyChopFades (buffer, bufferOffset, count, position, chopLength,
                        envelope.fadeInSeconds < 0.0f ? defaultFadeInSeconds : envelope.fadeInSeconds,
                        envelope.fadeOutSeconds < 0.0f ? defaultFadeOutSeconds : envelope.fadeOutSeconds, sampleRate);
    }

    // Seconds to samples, ties to even, never negative.
    static ChopEnvelopeSegments segmentsFor (const ChopEnvelopeParameters& envelope, double sampleRate) noexcept;

    // Whether the envelope changes anything at all.
    static bool isShaping (const ChopEnvelopeSegments& segments, float sustainLevel) noexcept;

    // The envelope's gain at position x of a chop whose total is `total`.
    static double gainAt (int64_t x, const ChopEnvelopeSegments& segments, float sustainLevel, int64_t total) noexcept;

    // One block of envelope positions [x0, x1) lying at bufferOffset of buffer.
    struct RampContext
    {
        int64_t x0 = 0;
        int64_t x1 = 0;
        ChopEnvelopeSegments segments;
        float sustainLevel = 1.0f;
        int64_t total = 0;
        int bufferOffset = 0;
        juce::AudioBuffer<float>* buffer = nullptr;
    };

    // Applies one segment range [from, to), clipped to the block, as a straight line between the
    // gains at its ends.
    static void applyChopEnvelopeRamp (const RampContext& context, int64_t from, int64_t to) noexcept;

    // One-shot form: the segments are scaled down to fit a chop shorter than their sum.
    static void applyChopEnvelope (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int64_t position,
                                   int64_t chopLength, const ChopEnvelopeParameters& envelope, double sampleRate) noexcept;

    // Looping form: no release; positions come from the voice's own counter. Returns the counter's
    // next value, which stops just past the end of the decay.
    static int32_t applyLoopingEnvelope (juce::AudioBuffer<float>& buffer, int bufferOffset, int count,
                                         int32_t envelopePosition, const ChopEnvelopeParameters& envelope,
                                         double sampleRate) noexcept;

private:
    static void multiplyRamp (juce::AudioBuffer<float>& buffer, int start, int count, double g0, double g1) noexcept;
};
