/*
 * Plays chop voices: source samples are read into a shared input buffer, passed through the
 * voice's time stretcher and added to an output buffer. A voice is first set up with its range,
 * envelope and gain, then primed, which fills the stretcher and runs off its latency, and then
 * rendered block by block until rendering reports its end. A voice that is replaced gets one last
 * faded block in the steal buffer instead. The input and output buffers are shared by all voices,
 * so a result must be mixed before the next voice is stretched.
 */
#include "LiveVoiceParameters.h"
#include "PolyVoiceRenderer.h"

#include "RealtimeManager.h"
#include "TriggerSupport.h"


#include <cmath>

namespace
{
    constexpr float gainStage = 0.84139514f;        // -1.5 dB before every voice stretcher
    constexpr uint32_t warmUpRandomState = 0x2b1d5eedu;

    float gainFromDb (float db) noexcept
    {
        // Levels of -100 dB and below become true silence; -6 dB gives about 0.5.
        return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
    }

    int outputLatency (const VoiceTimeStretcher& stretcher) noexcept
    {
        const auto block = stretcher.getBlockSamples();
        // Subtracting the half rounds it up for odd sizes: a block of 5 gives 3. Split computation
        // delays the output by one more interval.
        return block - block / 2 + (stretcher.splitComputation ? stretcher.getIntervalSamples() : 0);
    }
}

void PolyVoiceRenderer::prepare (int maxBlockSize, int primingSamples)
{
    outputCapacity = juce::jmax (1, maxBlockSize);
    // Must hold the input for the largest output block; inputCountFor limits its result to this
    // size.
    inputCapacity = outputCapacity * maxInputPerOutput + 2;
    voiceInput.setSize (2, inputCapacity);
    voiceOutput.setSize (2, outputCapacity);
    stealBuffer.setSize (juce::jmax (2, engine.shape.channelCount), outputCapacity);
    primingWindow.setSize (2, juce::jmax (1, primingSamples));
    stealHasContent = false;
}

//==============================================================================
void PolyVoiceRenderer::setUpVoice (PolyVoice& v, int track, bool saved, int index, int startFrame, int endFrame, float gain) noexcept
{
    auto& state = engine.tracks[(size_t) track];
    const auto& tables = state.tables;
    // Stays null for an unsaved chop or an index outside the table. Such a voice plays forwards
    // with a default envelope and zero offsets.
    const auto* chop = saved && index >= 0 && index < tables.savedChopCount ? &tables.savedChops[(size_t) index] : nullptr;

    v.track = track;
    v.chopStart = startFrame;
    v.chopEnd = endFrame;
    v.reverse = chop != nullptr && chop->isReversed;
    // The end is exclusive and the reader takes the sample below the position first, so a reversed
    // voice over 100 to 200 begins with sample 199.
    v.position = v.reverse ? endFrame : startFrame;
    // Kept so that fadeOutReplacedVoice can tell whether the track's audio has changed since the
    // voice began.
    v.audioGeneration = state.audioGeneration.load();
    v.chopIndex = saved || index == TriggerSupport::firstRegion ? -1 : index;
    v.isSaved = saved;
    v.savedIndex = saved ? index : -1;
    v.wrapped = v.inLoopCrossfade = v.inputEnded = false;
    v.endOutputIndex = 0;
    v.previousBuffer = nullptr;
    v.crossfadeLength = v.crossfadeDone = 0;
    v.firstBlock = true;
    v.envelopePosition = 0;
    v.velocityGain = gain;

    float speed = 0.0f, pitch = 0.0f, tempo = 0.0f, volume = 0.0f;

    if (chop != nullptr)
    {
        v.envelope = chop->envelope;
        v.useTailFx = chop->useTailFx;
        speed = chop->speedSemitones;
        pitch = chop->pitchSemitones;
        tempo = chop->tempoOffset;
        volume = chop->volumeDb;

        // An automated chop starts from the first point of each lane; live overrides reach only
        // chops without automation.
        if (chop->automationOn)
        {
            speed = chop->speedLane.points[0].value;
            pitch = chop->pitchLane.points[0].value;
            tempo = chop->tempoLane.points[0].value;
            volume = chop->volumeLane.points[0].value;
        }
        else
        {
            LiveVoiceParameters (engine).applyOverrides (track, index, speed, pitch, tempo, &volume);
        }
    }
    else
    {
        v.envelope = {};
        v.useTailFx = false;
    }

    // Both are set, so the first block starts at its gain without a ramp from whatever the voice
    // played before.
    v.gainTarget = v.gainCurrent = gainFromDb (volume);

    if (v.stretcher != nullptr)
    {
        float semitones = 0.0f, ratio = 1.0f;
        TriggerSupport::computeEffectivePlayback (engine.trackSettings (track), speed, pitch, tempo, semitones, ratio);
        v.stretcher->setSplitComputation (engine.splitComputation);
        v.stretcher->setPitchSemitones (semitones, ratio);
    }
}

// Needs the range, position and stretcher settings made by setUpVoice. The warm-up reads real
// source through stretchInto, so the voice's position and envelope move on although its output is
// thrown away.
void PolyVoiceRenderer::primePolyVoiceSource (PolyVoice& v) noexcept
{
    auto* stretcher = v.stretcher;

    if (stretcher == nullptr)
        return;

    stretcher->reset();

    // The audio just before the start, within the chop: silence for a voice that starts at its
    // chop's beginning, the chop's own earlier audio otherwise.
    const auto& audio = engine.tracks[(size_t) v.track].recordedBuffer;
    const auto window = primingWindow.getNumSamples();
    primingWindow.clear();

    for (int k = 0; k < window; ++k)
    {
        // The window ends right before the first sample to be played, in playing order. With a
        // window of 4 and position 100 it holds samples 96 to 99, or 103 down to 100 in reverse.
        const auto index = v.reverse ? v.position + window - 1 - k : v.position - window + k;

        if (index < v.chopStart || index >= v.chopEnd || index >= audio.getNumSamples())
            continue;

        for (int c = 0; c < 2; ++c)
            primingWindow.setSample (c, k, audio.getSample (juce::jmin (c, audio.getNumChannels() - 1), index));
    }

    // The same gain that stretchInto applies, so the level does not step between the primed audio
    // and the first input.
    if (! engine.settings.disableGainReduction)
        primingWindow.applyGain (gainStage);

    stretcher->seek (primingWindow);

    // Run it silently through its output latency with the fixed generator state.
    const auto savedState = stretcher->randomState;
    stretcher->randomState = warmUpRandomState;
    auto latency = outputLatency (*stretcher);

    // Split into chunks because voiceOutput holds no more than outputCapacity: a latency of 1200
    // with a capacity of 512 runs as 512, 512 and 176.
    while (latency > 0)
    {
        const auto chunk = juce::jmin (outputCapacity, latency);
        stretchInto (v, chunk);

        // A short chop can run out during the warm-up. Its end is counted from the start of the
        // chunk, so the dropped chunk is taken off; at 0 the end fade starts with the first
        // audible sample.
        if (v.inputEnded)
            v.endOutputIndex = juce::jmax (0, v.endOutputIndex - chunk);

        latency -= chunk;
    }

    stretcher->randomState = savedState;
}

//==============================================================================
int PolyVoiceRenderer::inputCountFor (const PolyVoice& v, int n) const noexcept
{
    const auto factor = v.stretcher != nullptr ? (double) v.stretcher->timeRatio : 1.0;

    // Written as a negation so that a NaN ratio is caught as well; one input is then read for each
    // output.
    if (! (factor > 0.0))
        return juce::jmin (n, inputCapacity);

    const auto fraction = v.stretcher->inputFraction;
    // The ratio is output per input, and the stretcher's fraction decides about the odd sample.
    // 512 outputs at ratio 1.5 need 341.33 inputs: a fraction of 0.5 gives 341, one of 0.7 gives
    // 342.
    const auto count = juce::jlimit (0.0, std::ceil (n / factor), std::floor (n / factor + fraction));
    return juce::jmin ((int) count, inputCapacity);
}

int PolyVoiceRenderer::stretchInto (PolyVoice& v, int n) noexcept
{
    const auto inputs = inputCountFor (v, n);
    readPolyVoiceSource (v, inputs, n);

    // A stretcher's reset cannot clear every state a NaN reaches, so none may enter it: non-finite
    // source samples become silence and are counted.
    if (! RenderPass::isFinite (voiceInput, inputs))
    {
        for (int c = 0; c < voiceInput.getNumChannels(); ++c)
            for (auto* x = voiceInput.getWritePointer (c), *end = x + inputs; x != end; ++x)
                if (! std::isfinite (*x))
                    *x = 0.0f;

        // Counts blocks, not samples, however many were replaced.
        ++engine.status.renderStatistics.nonFiniteBlocks;
    }

    if (! engine.settings.disableGainReduction)
        voiceInput.applyGain (gainStage);

    // The last argument makes JUCE keep the memory it has, so nothing is allocated here while n
    // stays within outputCapacity.
    voiceOutput.setSize (2, n, false, false, true);
    v.stretcher->process (voiceInput, voiceOutput);
    return n;
}

void PolyVoiceRenderer::applyGainRamp (PolyVoice& v, int count) noexcept
{
    // With no samples the current gain is left alone, so a pending change is still ramped in the
    // next block that has some.
    if (count < 1 || (v.gainTarget == 1.0f && v.gainCurrent == 1.0f))
        return;

    if (v.gainTarget != v.gainCurrent)
        voiceInput.applyGainRamp (0, count, v.gainCurrent, v.gainTarget);
    else
        voiceInput.applyGain (0, count, v.gainTarget);

    v.gainCurrent = v.gainTarget;
}

// Fades the samples before a loop's wrap point into audio that leads on to where the reader
// continues. With preRoll that is the audio just outside the loop, and the wrap goes to the loop's
// very start. Otherwise it is the loop's own opening, which the reader then skips.
void PolyVoiceRenderer::blendLoopZone (PolyVoice& v, int bufferOffset, int count, int firstSourceIndex, bool backwards,
                                       int lo, int hi, int crossfade, bool preRoll) noexcept
{
    if (crossfade < 1)
        return;

    const auto& audio = engine.tracks[(size_t) v.track].recordedBuffer;
    const auto length = audio.getNumSamples();
    const auto right = audio.getNumChannels() > 1 ? 1 : 0;

    for (int k = 0; k < count; ++k)
    {
        const auto i = backwards ? firstSourceIndex - k : firstSourceIndex + k;
        float f = 0.0f;
        int source = 0;

        if (! backwards)
        {
            if (i < hi - crossfade || i >= hi)
                continue;

            // The added 1 lets the last sample before the wrap reach full weight. For a loop of
            // 1000 to 5000 and a crossfade of 100, sample 4950 gets 0.51 and mixes with sample 950
            // with preRoll, or with 1050 without.
            f = (float) (i - (hi - crossfade) + 1) / (float) crossfade;
            source = preRoll ? i - (hi - lo) : lo + (i - (hi - crossfade));
        }
        else
        {
            if (i < lo || i >= lo + crossfade)
                continue;

            // Mirrored for reverse: the weight grows towards lo and is 1 at lo itself, the last
            // sample before the wrap.
            f = (float) (lo + crossfade - i) / (float) crossfade;
            source = preRoll ? i + (hi - lo) : hi - crossfade + (i - lo);
        }

        // Where the partner sample lies outside the recording, the sample stays unblended.
        if (source < 0 || source >= length)
            continue;

        for (int c = 0; c < 2; ++c)
        {
            auto* out = voiceInput.getWritePointer (c, bufferOffset + k);
            *out = (1.0f - f) * *out + f * audio.getSample (c == 0 ? 0 : right, source);
        }
    }
}

// Fills voiceInput with N source samples in playing order and moves the voice's position, envelope
// and gain along, so each call continues the one before. outputSamples serves only to place the
// end of a one shot in the output.
void PolyVoiceRenderer::readPolyVoiceSource (PolyVoice& v, int N, int outputSamples) noexcept
{
    voiceInput.setSize (2, juce::jmax (0, N), false, false, true);

    if (N < 1)
        return;

    v.track = juce::jlimit (0, 8, v.track);
    const auto& audio = engine.tracks[(size_t) v.track].recordedBuffer;
    const auto length = audio.getNumSamples();
    const auto right = audio.getNumChannels() > 1 ? 1 : 0;
    const auto rate = engine.shape.sampleRate;
    const auto silent = audio.hasBeenCleared() || audio.getNumChannels() < 1;

    // from is the lowest source index in both directions. Backwards, from 96 with a count of 4
    // writes samples 99, 98, 97, 96.
    const auto copy = [&] (int destination, int from, int count, bool backwards)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* out = voiceInput.getWritePointer (c, destination);

            if (silent)
            {
                juce::FloatVectorOperations::clear (out, count);
                continue;
            }

            const auto* in = audio.getReadPointer (c == 0 ? 0 : right);

            if (! backwards)
                juce::FloatVectorOperations::copy (out, in + from, count);
            else
                for (int k = 0; k < count; ++k)
                    out[k] = in[from + count - 1 - k];
        }
    };

    const auto lo = juce::jlimit (0, length, v.chopStart);
    const auto hi = juce::jlimit (0, length, v.chopEnd);
    // At most half the loop, so the fade zone never covers the loop's other half; a range under 3
    // samples gets no crossfade.
    const auto crossfade = hi - lo < 3 ? 0
                         : juce::jmax (0, juce::jmin ((hi - lo) / 2, (int) std::lround (engine.settings.loopCrossfadeSeconds * rate)));

    if (v.loop)
    {
        // Tells whether the recording has a whole crossfade of audio outside the loop, before lo
        // or, in reverse, after hi.
        const auto preRoll = v.reverse ? hi + crossfade <= length : lo >= crossfade;
        const auto exact = preRoll || crossfade < 1;
        // Without such audio the loop's opening was already heard in the blend, so the wrap lands
        // behind it: a forward loop from 0 with a crossfade of 100 continues at 100.
        const auto wrapTarget = ! v.reverse ? (exact ? lo : juce::jmin (hi, lo + crossfade))
                                            : (exact ? hi : juce::jmax (lo, hi - crossfade));
        auto position = juce::jlimit (lo, hi, v.position);
        int filled = 0;

        while (filled < N)
        {
            if (! v.reverse)
            {
                if (position >= hi)
                    position = lo;

                // One pass reads up to the wrap point at most, so a loop shorter than the block
                // goes round several times in one call.
                const auto n = juce::jmin (hi - position, N - filled);

                // Happens only when the range is empty. Filling with silence and leaving keeps the
                // loop from running forever.
                if (n < 1)
                {
                    voiceInput.clear (filled, N - filled);
                    break;
                }

                // The copy comes first because both blends mix into what is already in voiceInput.
                copy (filled, position, n, false);
                crossfadeFromPreviousBuffer (v, filled, n, position, false);
                blendLoopZone (v, filled, n, position, false, lo, hi, crossfade, preRoll);
                position += n;
                filled += n;

                if (position >= hi)
                {
                    v.wrapped = true;
                    position = wrapTarget;
                }
            }
            else
            {
                if (position <= lo)
                    position = hi;

                const auto n = juce::jmin (position - lo, N - filled);

                if (n < 1)
                {
                    voiceInput.clear (filled, N - filled);
                    break;
                }

                copy (filled, position - n, n, true);
                // This call wants the lowest index of the stretch, the next one the first index
                // played, which is position - 1.
                crossfadeFromPreviousBuffer (v, filled, n, position - n, true);
                blendLoopZone (v, filled, n, position - 1, true, lo, hi, crossfade, preRoll);
                position -= n;
                filled += n;

                if (position <= lo)
                {
                    v.wrapped = true;
                    position = wrapTarget;
                }
            }
        }

        // Remembered in case looping is switched off inside the zone: the one-shot branch then
        // finishes the blend instead of dropping it halfway.
        v.inLoopCrossfade = crossfade > 0 && (! v.reverse ? (position > hi - crossfade && position < hi)
                                                          : (position > lo && position < lo + crossfade));
        // The envelope has a position of its own, which runs on across wraps instead of restarting
        // with the loop.
        v.envelopePosition = ChopEnvelope::applyLoopingEnvelope (voiceInput, 0, N, v.envelopePosition, v.envelope, rate);
        applyGainRamp (v, N);
        v.position = position;
        return;
    }

    // One shot.
    const auto end = v.reverse ? juce::jmax (0, v.chopStart) : juce::jmin (v.chopEnd, length);
    const auto begin = v.reverse ? juce::jmin (length, v.chopEnd) : juce::jmax (0, v.chopStart);
    const auto p = juce::jlimit (0, length, v.position);
    const auto remaining = juce::jmax (0, v.reverse ? p - end : end - p);
    const auto n = juce::jmin (remaining, N);

    if (n > 0)
    {
        copy (0, v.reverse ? p - n : p, n, v.reverse);
        crossfadeFromPreviousBuffer (v, 0, n, v.reverse ? p - n : p, v.reverse);

        // Finishes a blend that was under way when the voice stopped looping.
        if (v.inLoopCrossfade && hi - lo > 2)
        {
            const auto preRoll = v.reverse ? hi + crossfade <= length : lo >= crossfade;
            blendLoopZone (v, 0, n, v.reverse ? p - 1 : p, v.reverse, lo, hi, crossfade, preRoll);
        }

        const auto chopLength = std::abs (end - begin);

        if (chopLength >= 1)
        {
            // Distance already played rather than a buffer index, so the fades and envelope work
            // the same in both directions.
            const auto position = std::abs (p - begin);
            ChopEnvelope::applyChopFades (voiceInput, 0, n, position, chopLength, v.envelope,
                                          engine.settings.chopFadeInSeconds, engine.settings.chopFadeOutSeconds, rate);
            ChopEnvelope::applyChopEnvelope (voiceInput, 0, n, position, chopLength, v.envelope, rate);
        }

        applyGainRamp (v, n);
    }

    // A source that ends exactly with this block also returns here; its end is noticed by the next
    // read, which finds nothing left.
    if (n == N)
    {
        v.position = v.reverse ? p - N : p + N;
        return;
    }

    // The stretcher is still handed N samples, so the missing ones are silence.
    voiceInput.clear (n, N - n);
    v.position = v.reverse ? p - n : p + n;
    v.inLoopCrossfade = false;

    // Set once: later reads are all silence and would otherwise push the end back each time.
    if (! v.inputEnded && v.stretcher != nullptr)
    {
        v.inputEnded = true;
        // The output sample, counted from this block's start, where the end fade begins: the
        // latency, half a stretcher block scaled by the ratio, and the share of this block that
        // had source. With 300 of 400 inputs and 512 outputs that share is 384.
        v.endOutputIndex = outputLatency (*v.stretcher)
                         + (int) ((double) (v.stretcher->getBlockSamples() / 2) * v.stretcher->timeRatio)
                         + (outputSamples >= 1 ? (int) std::lround ((double) outputSamples * n / N) : 0);
    }
}

// Fades from the voice's previous buffer to the track's recorded buffer at the same source
// position. The fade is counted in source samples and can span many calls.
void PolyVoiceRenderer::crossfadeFromPreviousBuffer (PolyVoice& v, int offset, int count, int sourcePosition, bool backwards) noexcept
{
    if (v.previousBuffer == nullptr || v.crossfadeLength < 1 || count < 1)
        return;

    const auto& previous = *v.previousBuffer;
    const auto length = engine.tracks[(size_t) v.track].recordedBuffer.getNumSamples();

    // The same index must exist in both buffers, so a different length or a range past the end
    // drops the fade, as does a fade that is complete.
    if (sourcePosition < 0 || previous.getNumSamples() != length || length < count + sourcePosition
        || v.crossfadeDone >= v.crossfadeLength)
    {
        v.previousBuffer = nullptr;
        v.crossfadeLength = v.crossfadeDone = 0;
        return;
    }

    for (int c = 0; c < 2; ++c)
    {
        const auto* old = previous.getReadPointer (c < previous.getNumChannels() ? c : 0);
        auto* out = voiceInput.getWritePointer (c, offset);

        for (int k = 0; k < count; ++k)
        {
            // The weight continues from the samples already faded: with a length of 100 and 40
            // done, this call starts at 0.41.
            const auto w = juce::jmin (1.0f, (float) (v.crossfadeDone + 1 + k) / (float) v.crossfadeLength);
            const auto oldSample = old[backwards ? sourcePosition + count - 1 - k : sourcePosition + k];
            out[k] = w * out[k] + (1.0f - w) * oldSample;
        }
    }

    // Advanced after both channels, so that left and right get the same weights.
    v.crossfadeDone += count;
}

//==============================================================================
bool PolyVoiceRenderer::renderVoice (PolyVoice& v, juce::AudioBuffer<float>& destination, int blockLength) noexcept
{
    // The start offset delays only the first block: it is cleared right after use, so later blocks
    // begin at sample 0.
    const auto s = juce::jlimit (0, juce::jmax (0, blockLength - 1), v.startOffset);
    v.startOffset = 0;
    const auto n = juce::jmin (blockLength - s, outputCapacity);

    // True keeps the voice alive; nothing was rendered that could have ended it.
    if (n < 1 || v.stretcher == nullptr)
        return true;

    stretchInto (v, n);

    if (v.velocityGain != 1.0f)
        voiceOutput.applyGain (0, n, v.velocityGain);

    const auto declick = (int) std::lround (engine.settings.declickFadeSeconds * engine.shape.sampleRate);
    bool ended = false;

    if (v.firstBlock)
    {
        v.firstBlock = false;

        if (declick > 0)
            voiceOutput.applyGainRamp (0, juce::jmin (n, declick), 0.0f, (float) juce::jmin (n, declick) / (float) declick);
    }

    if (v.state == PolyVoice::releasing)
    {
        // A release that was given no length gets 10 ms, which is 480 samples at 48 kHz.
        if (v.releaseLength < 1)
        {
            v.releaseOffset = 0;
            v.releaseLength = v.releaseRemaining = juce::jmax (1, (int) std::lround (0.01 * engine.shape.sampleRate));
        }

        // Samples before the release point keep their level. An offset longer than this block is
        // used up over the following ones.
        const auto unchanged = juce::jmin (n, v.releaseOffset);
        v.releaseOffset -= unchanged;
        const auto k = juce::jmin (n - unchanged, v.releaseRemaining);
        const auto length = (float) v.releaseLength;
        // Start and end levels come from the samples remaining, so blocks join without a step:
        // after 128 of 480 samples the ramp stands at 0.733 and the next block goes on from there.
        voiceOutput.applyGainRamp (unchanged, k, (float) v.releaseRemaining / length, (float) (v.releaseRemaining - k) / length);
        v.releaseRemaining -= k;

        if (v.releaseRemaining <= 0)
        {
            voiceOutput.clear (unchanged + k, n - unchanged - k);
            ended = true;
        }
    }

    if (v.inputEnded && ! ended)
    {
        const auto d = juce::jmax (1, declick);
        // The fade starts at u; an end still beyond this block gives u = n, so nothing is faded
        // yet.
        const auto u = juce::jlimit (0, n, v.endOutputIndex);
        // A negative end index says how much of the fade earlier blocks have done: with d = 100
        // and an index of -30, 70 samples are left and the gain starts at 0.7.
        const auto f = juce::jmax (0, d + juce::jmin (v.endOutputIndex, 0));
        const auto k = juce::jmin (n - u, f);
        voiceOutput.applyGainRamp (u, k, (float) f / (float) d, (float) (f - k) / (float) d);
        // Makes the index relative to the start of the next block.
        v.endOutputIndex -= n;

        if (f - k <= 0 && u + k <= n)
        {
            voiceOutput.clear (u + k, n - u - k);
            ended = true;
        }
    }

    // Into the track buffer at the start offset; a mono output takes both channels at half gain.
    if (destination.getNumChannels() == 1)
    {
        destination.addFrom (0, s, voiceOutput, 0, 0, n, 0.5f);
        destination.addFrom (0, s, voiceOutput, 1, 0, n, 0.5f);
    }
    else
    {
        for (int c = 0; c < juce::jmin (2, destination.getNumChannels()); ++c)
            destination.addFrom (c, s, voiceOutput, c, 0, n);
    }

    // The slot is freed only after the last samples have been mixed in.
    if (ended)
        v.state = PolyVoice::free;

    return ! ended;
}

// Renders one last block of a voice whose place is being taken: it plays on up to offset, where
// the new note starts, and then fades to silence.
void PolyVoiceRenderer::fadeOutReplacedVoice (PolyVoice& v, int offset) noexcept
{
    const auto& state = engine.tracks[(size_t) v.track];

    // With another audio generation the voice's position no longer belongs to the recording it was
    // playing, so there is nothing to fade.
    if (v.stretcher == nullptr || v.audioGeneration != state.audioGeneration.load() || state.recordedBuffer.getNumSamples() < 1)
        return;

    const auto block = juce::jmin (engine.shape.blockSize, outputCapacity);
    offset = juce::jlimit (0, juce::jmax (0, block - 1), offset);
    // The fade lasts 8 ms but must finish within this block. At 48 kHz that is 384 samples; with
    // an offset of 300 in a block of 512, only 212 remain.
    const auto n = juce::jmin (block, offset + (int) std::lround (0.008 * engine.shape.sampleRate));

    if (n < 1)
        return;

    stretchInto (v, n);

    if (v.velocityGain != 1.0f)
        voiceOutput.applyGain (0, n, v.velocityGain);

    // A voice already in release goes on from the level it has reached instead of jumping back to
    // full.
    const auto level = v.releaseLength >= 1 ? (float) v.releaseRemaining / (float) v.releaseLength : 1.0f;
    voiceOutput.applyGain (0, offset, level);
    voiceOutput.applyGainRamp (offset, n - offset, level, 0.0f);

    // Cleared for the first replaced voice only, so that the fades of several add up.
    if (! stealHasContent)
        stealBuffer.clear();

    const auto channels = stealBuffer.getNumChannels();

    if (engine.outputChannels == 1)
    {
        stealBuffer.addFrom (0, 0, voiceOutput, 0, 0, n, 0.5f);
        stealBuffer.addFrom (0, 0, voiceOutput, 1, 0, n, 0.5f);
    }
    else
    {
        for (int c = 0; c < channels; ++c)
            stealBuffer.addFrom (c, 0, voiceOutput, c == 1 ? 1 : 0, 0, n);
    }

    stealHasContent = true;
}

//==============================================================================
void PolyVoiceRenderer::publishPolyVoiceDisplay() noexcept
{
    auto& display = engine.status.voiceDisplay;
    int newest = -1;

    for (int s = 0; s < 8; ++s)
        if (engine.polyVoices[(size_t) s].isOccupied() && (newest < 0 || engine.polyVoices[(size_t) s].serial > engine.polyVoices[(size_t) newest].serial))
            newest = s;

    // Leaves the display as it was; clearing it is the job of clearPolyVoiceDisplay.
    if (newest < 0)
        return;

    for (int s = 0; s < 8; ++s)
    {
        const auto& v = engine.polyVoices[(size_t) s];
        auto& slot = display.slots[(size_t) s];

        if (! v.isOccupied())
        {
            slot.track = -1;
            continue;
        }

        const auto length = (float) engine.tracks[(size_t) v.track].recordedBuffer.getNumSamples();
        slot.isSaved = v.isSaved;
        slot.savedIndex = v.savedIndex;
        slot.chopIndex = v.chopIndex;
        // An empty recording gives -1, which also avoids a division by zero.
        slot.positionPercent = length >= 1.0f ? (float) v.position * 100.0f / length : -1.0f;
        // Swapped for a reversed voice, so that "from" is the side where playing begins.
        slot.fromPercent = length >= 1.0f ? (float) (v.reverse ? v.chopEnd : v.chopStart) * 100.0f / length : 0.0f;
        slot.toPercent = length >= 1.0f ? (float) (v.reverse ? v.chopStart : v.chopEnd) * 100.0f / length : 0.0f;
        // Set after the other fields, so a slot that was empty, at -1, names a track only once its
        // details are filled in.
        slot.track = v.track;
    }

    const auto& v = engine.polyVoices[(size_t) newest];
    const auto& slot = display.slots[(size_t) newest];
    display.nowPlaying.set (v.chopIndex, v.track, v.isSaved, v.savedIndex,
                            juce::jmax (0.0f, slot.fromPercent.load()), juce::jmax (0.0f, slot.toPercent.load()));
    displayPublished = true;

    // While the track voice plays, the playhead is left to it; otherwise the newest voice moves
    // it.
    if (! engine.trackVoice.voicePlaying.load())
    {
        const auto length = engine.tracks[(size_t) v.track].recordedBuffer.getNumSamples();

        if (length >= 1)
            engine.setWaveformPlayhead (v.track, (float) v.position / (float) length);
    }
}

void PolyVoiceRenderer::clearPolyVoiceDisplay() noexcept
{
    // Without a display published since the last clearing there is nothing to reset, so repeated
    // calls cost one test.
    if (! displayPublished)
        return;

    displayPublished = false;

    for (auto& slot : engine.status.voiceDisplay.slots)
        slot.track = -1;
}
