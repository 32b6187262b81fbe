/*
 * Describes a voice start as a key of plain values and works out which source frames its warm-up
 * reads. PrimedKeys::make copies the start and the engine settings into the key, and hashContent
 * then derives a frame range from those fields and hashes the audio inside it. Comparison and
 * field hashing share one field list, so they cover the same fields. Nothing is kept between
 * calls: results depend on the arguments alone.
 */
#include "PrimedStateKey.h"

#include "ChopEnvelope.h"
#include "EngineBlockSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace
{
    constexpr uint64_t fnvPrime = 0x100000001b3ull;
    constexpr uint64_t fnvBasis = 0xcbf29ce484222325ull;

    uint64_t step (uint64_t x, uint64_t v) noexcept { return (x ^ v) * fnvPrime; }

    // Hashes see bit patterns while keysEqual compares values: 0.0f and -0.0f are equal there but
    // give different field hashes.
    uint64_t bitsOf (float f) noexcept
    {
        uint32_t u = 0;
        std::memcpy (&u, &f, sizeof (u));
        return u;
    }

    // Going through uint32_t stops sign extension: -1 becomes 0xffffffff, not 64 set bits.
    uint64_t bitsOf (int32_t i) noexcept { return (uint64_t) (uint32_t) i; }
    uint64_t bitsOf (uint8_t b) noexcept { return b; }

    // Every compared field, in order: all but the content hash.
    auto comparedFields (const PrimedStateKey& k) noexcept
    {
        // The tuple holds references, so the key must outlive it. A new key field that affects the
        // warm-up has to be added here, or keys differing only in it would match.
        return std::tie (k.kind, k.voiceChannels, k.sourceChannels, k.sampleRate, k.maxBlockSize, k.sourceLength,
                         k.startPosition, k.chopStart, k.chopEnd, k.reversed, k.looping, k.timeRatio, k.pitchSemitones,
                         k.envelope.attackSeconds, k.envelope.decaySeconds, k.envelope.sustainLevel,
                         k.envelope.releaseSeconds, k.envelope.fadeInSeconds, k.envelope.fadeOutSeconds, k.envelopePosition,
                         k.defaultFadeInSeconds, k.defaultFadeOutSeconds, k.loopCrossfadeSeconds, k.gain, k.gainStage,
                         k.outputLookahead, k.splitComputation);
    }
}

bool PrimedKeys::keysEqual (const PrimedStateKey& a, const PrimedStateKey& b) noexcept
{
    return comparedFields (a) == comparedFields (b);
}

uint64_t PrimedKeys::fieldsHash (const PrimedStateKey& key) noexcept
{
    auto h = fnvBasis;
    std::apply ([&h] (const auto&... field) { ((h = step (h, bitsOf (field))), ...); }, comparedFields (key));
    return h;
}

bool PrimedKeys::canKey (const juce::AudioBuffer<float>& audio, float timeRatio) noexcept
{
    // A NaN ratio fails both comparisons and is refused. hasBeenCleared reads the buffer's own
    // flag and scans no samples.
    return timeRatio >= lowestTimeRatio && timeRatio <= highestTimeRatio
        && audio.getNumChannels() >= 1 && audio.getNumSamples() >= 1 && ! audio.hasBeenCleared();
}

bool PrimedKeys::make (const PrimedKeyStart& start, const EngineBlockSettings& settings, PrimedStateKey& key) noexcept
{
    // On failure the key is left exactly as it was.
    if (! canKey (start.audio, start.timeRatio))
        return false;

    key.kind = start.kind;
    key.voiceChannels = start.voiceChannels;
    key.sourceChannels = start.audio.getNumChannels();
    key.sampleRate = (float) start.sampleRate;
    key.maxBlockSize = start.maxBlockSize;
    key.sourceLength = start.audio.getNumSamples();
    key.startPosition = start.startPosition;
    key.chopStart = start.chopStart;
    key.chopEnd = start.chopEnd;
    key.reversed = start.reversed ? 1 : 0;
    key.looping = start.looping ? 1 : 0;
    key.timeRatio = start.timeRatio;
    key.pitchSemitones = start.semitones;
    key.envelope = start.envelope;
    key.envelopePosition = start.envelopePosition;
    key.defaultFadeInSeconds = settings.chopFadeInSeconds;
    key.defaultFadeOutSeconds = settings.chopFadeOutSeconds;
    key.loopCrossfadeSeconds = settings.loopCrossfadeSeconds;
    key.gain = start.gain;
    key.gainStage = settings.disableGainReduction ? 0 : 1;
    key.outputLookahead = start.outputLookahead;
    key.splitComputation = start.splitComputation ? 1 : 0;

    // Comes last because the hashed range is computed from the fields set above. When skipped,
    // key.contentHash keeps its previous value.
    if (start.hashContent)
        hashContent (key, start.audio, start.blockSamples, start.intervalSamples);

    return true;
}

int PrimedKeys::loopCrossfadeFrames (const PrimedStateKey& key) noexcept
{
    if (key.looping == 0)
        return 0;

    const auto length = std::clamp (key.chopEnd, 0, key.sourceLength) - std::clamp (key.chopStart, 0, key.sourceLength);

    if (length < 3)
        return 0;

    // Never more than half the chop: 0.01 s at 48 kHz is 480 frames, but a 600-frame chop gets
    // 300.
    return std::min (length / 2, (int) std::lround ((double) key.loopCrossfadeSeconds * (double) key.sampleRate));
}

PrimedKeys::Range PrimedKeys::inputRange (const PrimedStateKey& key, int inputLatency, int outputLatency, int crossfade) noexcept
{
    const auto length = key.sourceLength;
    const auto clampToSource = [length] (int x) { return std::clamp (x, 0, std::max (0, length)); };
    // Output latency is divided by the stretch ratio to count source frames. With latencies of
    // 2048 and 3072 at ratio 2: 2048 + 1536 + 2 = 3586.
    const auto a = inputLatency + (int) std::ceil ((double) outputLatency / std::max ((double) key.timeRatio, 1.0e-6)) + 2;
    const auto p = clampToSource (key.startPosition);

    // A reversed start reads backwards, so its range ends at the start position: from 10000 with a
    // reach of 3586, [6414, 10000) instead of [10000, 13586).
    Range r = key.reversed != 0 ? Range { std::max (p - a, 0), p } : Range { p, std::min (p + a, length) };

    // A loop this short can wrap during the warm-up, so the range also takes in the whole chop and
    // a crossfade either side. Chop [10000, 12000) with crossfade 480 widens [10000, 13586) to
    // [9520, 13586).
    if (key.looping != 0 && key.chopEnd - key.chopStart < a + crossfade)
    {
        r.first = std::min (r.first, clampToSource (key.chopStart - crossfade));
        r.end = std::max (r.end, clampToSource (key.chopEnd + crossfade));
    }

    return r;
}

namespace
{
    // Frames [s, s + n) of `audio`, labelled as lying from track frame `label` on.
    uint64_t hashFrames (const juce::AudioBuffer<float>& audio, int channels, int s, int n, int label) noexcept
    {
        uint64_t a = fnvBasis, b = 0x9e3779b97f4a7c15ull, c = 0xc2b2ae3d27d4eb4full, d = 0x165667b19e3779f9ull;

        for (int ch = 0; ch < std::min (channels, audio.getNumChannels()); ++ch)
        {
            const auto* x = audio.getReadPointer (ch) + s;
            int j = 0;

            // Four independent lanes keep long regions quick.
            for (; j + 4 <= n; j += 4)
            {
                a = step (a, bitsOf (x[j]));
                d = step (d, bitsOf (x[j + 3]));
                c = step (c, bitsOf (x[j + 2]));
                b = step (b, bitsOf (x[j + 1]));
            }

            // The last one to three frames go into the first lane.
            for (; j < n; ++j)
                a = step (a, bitsOf (x[j]));

            b = step (b, (uint64_t) ch + 1);
        }

        // Multiplying carries differences only upwards, so the shifts bring the lanes' higher bits
        // down. The label makes equal samples at another position hash differently.
        return step (step (step (step (step (a, b >> 7), c >> 13), d >> 19), (uint64_t) label), (uint64_t) n);
    }
}

uint64_t PrimedKeys::contentHash (const juce::AudioBuffer<float>& audio, int channels, int first, int end) noexcept
{
    const auto length = audio.getNumSamples();
    const auto s = std::clamp (first, 0, length);
    // The label is the clamped start, and an end before it hashes zero frames.
    return hashFrames (audio, channels, s, std::max (0, std::clamp (end, 0, length) - s), s);
}

uint64_t PrimedKeys::copiedContentHash (const juce::AudioBuffer<float>& copy, int channels, int frames, int trackFirst) noexcept
{
    // Matches contentHash only if trackFirst is the clamped start: track frames [1000, 1500)
    // copied to frame 0 need frames 500 and trackFirst 1000.
    return hashFrames (copy, channels, 0, std::clamp (frames, 0, copy.getNumSamples()), trackFirst);
}

PrimedKeys::Range PrimedKeys::contentRange (const PrimedStateKey& key, int blockSamples, int intervalSamples) noexcept
{
    // Subtracting the half gives an odd block's extra frame to the output side: 4097 splits into
    // 2048 in and 2049 out.
    const auto outputLatency = blockSamples - blockSamples / 2 + (key.splitComputation != 0 ? intervalSamples : 0);
    return inputRange (key, blockSamples / 2, outputLatency, loopCrossfadeFrames (key));
}

int PrimedKeys::contentChannels (const PrimedStateKey& key) noexcept
{
    return std::min (key.sourceChannels, key.voiceChannels);
}

void PrimedKeys::hashContent (PrimedStateKey& key, const juce::AudioBuffer<float>& audio, int blockSamples, int intervalSamples) noexcept
{
    const auto range = contentRange (key, blockSamples, intervalSamples);
    key.contentHash = contentHash (audio, contentChannels (key), range.first, range.end);
}
