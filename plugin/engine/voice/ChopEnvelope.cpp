/*
 * Shapes a chop's samples in place by multiplying them with straight gain ramps. Fades and
 * envelope both work from the block's position within the chop, so a chop can arrive in blocks of
 * any size and still get one continuous curve. The envelope path turns seconds into sample counts,
 * cuts the block at the corners of the curve, and asks gainAt for the gain at the two ends of each
 * piece. Nothing is kept between calls; the looping form hands its counter back to the caller.
 */
#include "ChopEnvelope.h"

#include <algorithm>
#include <cmath>

void ChopEnvelope::multiplyRamp (juce::AudioBuffer<float>& buffer, int start, int count, double g0, double g1) noexcept
{
    if (count <= 0)
        return;

    // Dividing by count, not count - 1, leaves g1 for the sample after the range, so the next ramp
    // can start at g1 without repeating a gain.
    const auto step = (g1 - g0) / (double) count;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c, start);

        for (int k = 0; k < count; ++k)
            samples[k] *= (float) (g0 + (double) k * step);
    }
}

void ChopEnvelope::applyChopFades (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int64_t position,
                                   int64_t chopLength, float fadeInSeconds, float fadeOutSeconds, double sampleRate) noexcept
{
    if (count <= 0 || chopLength <= 0 || ! (fadeInSeconds > 0.0f || fadeOutSeconds > 0.0f))
        return;

    // Capping each fade at half the chop keeps the two from overlapping: in a chop of 1000
    // samples, a fade of 800 becomes 500.
    const auto half = chopLength / 2;
    const auto fadeIn = std::min ((int64_t) std::llround (std::max (0.0f, fadeInSeconds) * sampleRate), half);
    const auto fadeOut = std::min ((int64_t) std::llround (std::max (0.0f, fadeOutSeconds) * sampleRate), half);

    if (fadeIn > 0 && position < fadeIn)
    {
        const auto n = std::min (fadeIn - position, (int64_t) count);
        const auto g0 = std::min (1.0, (double) position / (double) fadeIn);
        const auto g1 = std::clamp ((double) (position + n) / (double) fadeIn, 0.0, 1.0);
        multiplyRamp (buffer, bufferOffset, (int) n, g0, g1);
    }

    if (fadeOut > 0)
    {
        const auto end = position + count;

        if (chopLength - fadeOut < end)
        {
            // The ramp starts where the fade-out or the block starts, whichever is later. With
            // chopLength 1000, fadeOut 100, position 880 and count 64, start is 900 and the 44
            // samples from buffer offset 20 fall from 1.0 towards 0.56.
            const auto start = std::max (chopLength - fadeOut, position);
            const auto n = end - start;

            if (n > 0)
            {
                const auto g0 = std::clamp ((double) (chopLength - start) / (double) fadeOut, 0.0, 1.0);
                const auto g1 = std::clamp ((double) (chopLength - end) / (double) fadeOut, 0.0, 1.0);
                multiplyRamp (buffer, bufferOffset + (int) (start - position), (int) n, g0, g1);
            }
        }
    }
}

ChopEnvelopeSegments ChopEnvelope::segmentsFor (const ChopEnvelopeParameters& envelope, double sampleRate) noexcept
{
    const auto toSamples = [sampleRate] (float seconds)
    {
        const auto samples = std::nearbyint ((double) seconds * sampleRate);
        // A product that is not finite gives a segment of 0; the clamp keeps the conversion to
        // int32_t in range.
        return std::isfinite (samples) ? (int32_t) std::clamp (samples, 0.0, 2147483647.0) : 0;
    };

    return { toSamples (envelope.attackSeconds), toSamples (envelope.decaySeconds), toSamples (envelope.releaseSeconds) };
}

bool ChopEnvelope::isShaping (const ChopEnvelopeSegments& segments, float sustainLevel) noexcept
{
    return segments.attack > 0 || segments.decay > 0 || segments.release > 0 || sustainLevel < 1.0f;
}

// The tests run in curve order, and each division is reached only when its segment is longer than
// 0. Without an attack, position 0 has gain 1, the top from which the decay falls.
double ChopEnvelope::gainAt (int64_t x, const ChopEnvelopeSegments& s, float sustainLevel, int64_t total) noexcept
{
    const auto sustain = (double) sustainLevel;

    if (x <= 0)
        return s.attack > 0 ? 0.0 : 1.0;

    if (x < s.attack)
        return (double) x / (double) s.attack;

    if (x < (int64_t) s.attack + s.decay)
        return 1.0 + (sustain - 1.0) * (double) (x - s.attack) / (double) s.decay;

    if (s.release > 0 && x >= total - s.release)
        return sustain * (double) (total - x) / (double) s.release;

    return sustain;
}

void ChopEnvelope::applyChopEnvelopeRamp (const RampContext& context, int64_t from, int64_t to) noexcept
{
    const auto a = std::max (from, context.x0);
    const auto b = std::min (to, context.x1);

    // A buffer flagged as cleared is already silent, and asking it for a write pointer would drop
    // that flag.
    if (a >= b || context.buffer == nullptr || context.buffer->hasBeenCleared())
        return;

    // The curve is linear within a segment, so the gains at the clipped ends are enough. With
    // attack 100, some decay and a block at 64..128, the attack piece covers 64..99 and runs from
    // 0.64 towards 1.0.
    const auto g0 = gainAt (a, context.segments, context.sustainLevel, context.total);
    const auto g1 = gainAt (b, context.segments, context.sustainLevel, context.total);

    if (g0 == 1.0 && g1 == 1.0)
        return;

    const auto start = (int) (a - context.x0) + context.bufferOffset;
    const auto count = (int) (b - a);

    if (g0 == g1)
    {
        for (int c = 0; c < context.buffer->getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (context.buffer->getWritePointer (c, start), (float) g0, count);

        return;
    }

    multiplyRamp (*context.buffer, start, count, g0, g1);
}

void ChopEnvelope::applyChopEnvelope (juce::AudioBuffer<float>& buffer, int bufferOffset, int count, int64_t position,
                                      int64_t chopLength, const ChopEnvelopeParameters& envelope, double sampleRate) noexcept
{
    auto s = segmentsFor (envelope, sampleRate);

    if (count <= 0 || ! isShaping (s, envelope.sustainLevel))
        return;

    const auto total = chopLength;
    const auto sum = (int64_t) s.attack + s.decay + s.release;

    // Attack 600, decay 300 and release 300 in a chop of 1000 become 500, 250 and 250. Truncation
    // can only shorten them, so the decay still ends at or before the release starts and no sample
    // is multiplied twice. The products need 64 bits.
    if (sum > total && sum > 0)
    {
        s.attack = (int32_t) ((int64_t) s.attack * total / sum);
        s.decay = (int32_t) ((int64_t) s.decay * total / sum);
        s.release = (int32_t) ((int64_t) s.release * total / sum);
    }

    const RampContext context { position, position + count, s, envelope.sustainLevel, total, bufferOffset, &buffer };
    const auto attackEnd = (int64_t) s.attack;
    const auto decayEnd = attackEnd + s.decay;
    applyChopEnvelopeRamp (context, 0, attackEnd);
    applyChopEnvelopeRamp (context, attackEnd, decayEnd);
    applyChopEnvelopeRamp (context, decayEnd, total - s.release);
    applyChopEnvelopeRamp (context, total - s.release, total);
}

int32_t ChopEnvelope::applyLoopingEnvelope (juce::AudioBuffer<float>& buffer, int bufferOffset, int count,
                                            int32_t envelopePosition, const ChopEnvelopeParameters& envelope,
                                            double sampleRate) noexcept
{
    auto s = segmentsFor (envelope, sampleRate);
    s.release = 0;
    const auto decayEnd = (int64_t) s.attack + s.decay;
    const auto x0 = (int64_t) envelopePosition;
    const auto x1 = x0 + std::max (0, count);

    if (count > 0 && isShaping (s, envelope.sustainLevel))
    {
        // This total lies past the block's end, so the sustain range reaches over the rest of the
        // block.
        const auto total = std::max ((int64_t) 0, decayEnd + x1) + 1;
        const RampContext context { x0, x1, s, envelope.sustainLevel, total, bufferOffset, &buffer };
        applyChopEnvelopeRamp (context, 0, s.attack);
        applyChopEnvelopeRamp (context, s.attack, decayEnd);
        applyChopEnvelopeRamp (context, decayEnd, total);
    }

    // The counter stops one past decayEnd so that it cannot grow with the loop. The extra one
    // matters without attack and decay: decayEnd is 0, and gainAt gives 1 at position 0 but the
    // sustain level at 1.
    return (int32_t) std::min (x1, decayEnd + 1);
}
