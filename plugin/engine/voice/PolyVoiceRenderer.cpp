/*
 * Plays polyphonic voices: a triggered slot is set up, its stretcher is brought to its starting
 * state, and each block then reads source audio, stretches it, fades it and adds it to the
 * destination. The starting state comes from the primed-state cache or from a warm-up run in
 * pieces within the block's budget, whose result is offered back to the cache. setUpVoice has to
 * come before primePolyVoiceSource, which relies on the position, gain and stretcher rates set
 * there. All voices share one input, one output and one priming buffer, so a voice's output must
 * be mixed before another voice is stretched.
 */
#include "PolyVoiceRenderer.h"

#include "ActiveTrackControl.h"
#include "EngineBlockSettings.h"
#include "EngineBlockState.h"
#include "GainRamp.h"
#include "TrackRealtimeState.h"
#include "TrackVoiceState.h"
#include "TriggerSupport.h"

#include "audio/WrittenPages.h"
#include "core/SessionStatus.h"
#include "effects/NonFiniteGuard.h"

#include <cmath>

namespace
{
    // Applied to the stretcher's input, both in the priming window and in stretchInto, unless the
    // settings switch it off. The two places have to agree, or the level would jump where the
    // seek's audio meets the blocks'.
    constexpr float gainStage = 0.84139514f;        // -1.5 dB before every voice stretcher

    // Anything at or below -100 dB is exact silence rather than a tiny gain; -6 dB gives
    // 10^(-0.3), about 0.501.
    float gainFromDb (float db) noexcept
    {
        return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
    }

    // A linear ramp over `count` samples from `start` whose gain at each sample is its own step of
    // the ramp (`from`, then one `step` further per sample) over `length`, not a running sum: a
    // ramp split across blocks gives the same samples wherever the blocks divide it.
    int outputLatency (const VoiceTimeStretcher& stretcher) noexcept
    {
        // The larger half of the block, so that this and the `getBlockSamples() / 2` of input
        // latency add up to a whole block even when it is odd: 5 gives 3 and 2. Split computation
        // delays the output by one more interval.
        const auto block = stretcher.getBlockSamples();
        return block - block / 2 + (stretcher.splitComputation ? stretcher.getIntervalSamples() : 0);
    }
}

PolyVoiceRenderer::PolyVoiceRenderer (const EngineCore& engineCore, const VoiceSet& voiceSet, ActiveTrackControl& control,
                                      PrimedStateCache& primedStateCache) noexcept
    : reader (engineCore.settings, engineCore.shape.sampleRate), session (engineCore.session), status (engineCore.status),
      settings (engineCore.settings), shape (engineCore.shape), blockState (engineCore.blockState), tracks (voiceSet.tracks),
      trackVoice (voiceSet.trackVoice), polyVoices (voiceSet.polyVoices), activeTrackControl (control),
      primedStates (primedStateCache)
{
}

// Sizes the buffers that the render calls share. outputCapacity also limits each run-in chunk and
// inputCapacity each source read, so longer work is cut into pieces instead of growing a buffer.
void PolyVoiceRenderer::prepare (int maxBlockSize, int primingSamples)
{
    outputCapacity = juce::jmax (1, maxBlockSize);
    inputCapacity = outputCapacity * maxInputPerOutput + 2;
    WrittenPages::setSize (voiceInput, 2, inputCapacity);
    WrittenPages::setSize (voiceOutput, 2, outputCapacity);
    // At least two channels even for a mono output; fadeOutReplacedVoice then fills just the
    // first.
    WrittenPages::setSize (stealBuffer, juce::jmax (2, shape.channelCount), outputCapacity);
    // The window's length decides how much audio before the start the seek sees: what is left of
    // it after half a stretcher block.
    WrittenPages::setSize (primingWindow, 2, juce::jmax (1, primingSamples));
    stealHasContent = false;
}

//==============================================================================
PolyVoiceRenderer::Rates PolyVoiceRenderer::setUpVoice (PolyVoice& v, int track, bool saved, int index, int startFrame, int endFrame,
                                                         float gain) noexcept
{
    auto& state = tracks[(size_t) track];
    const auto& tables = state.tables;
    // A saved index outside the table leaves this null, and the voice then plays as a plain chop
    // over the given frames.
    const auto* chop = saved && index >= 0 && index < tables.savedChopCount ? &tables.savedChops[(size_t) index] : nullptr;

    v.track = track;
    v.chopStart = startFrame;
    v.chopEnd = endFrame;
    v.reverse = chop != nullptr && chop->isReversed;
    // For reverse play the position is one past the next sample to read, so it starts at the
    // exclusive end. makePrimedStateKey compares against this same starting point.
    v.position = v.reverse ? endFrame : startFrame;
    // Remembered so that a later change of the track's audio can be noticed: fadeOutReplacedVoice
    // compares it with the track's current value.
    v.audioGeneration = state.audioGeneration.load();
    v.chopIndex = saved || index == TriggerSupport::firstRegion ? -1 : index;
    v.isSaved = saved;
    v.savedIndex = saved ? index : -1;
    v.wrapped = v.inLoopCrossfade = v.inputEnded = false;
    v.endOutputIndex = 0;
    v.previousBuffer = nullptr;
    v.crossfadeLength = v.crossfadeDone = 0;
    v.fadeInDone = 0;
    v.envelopePosition = 0;
    v.velocityGain = gain;

    // Must come before the warm-up is cleared below: abandon looks at `pending` and `seeked` to
    // decide whether the generator state has to be put back, and clearing first would leave the
    // stretcher on the warm-up's fixed state.
    if (v.stretcher != nullptr)
        v.warmUp.abandon (*v.stretcher);

    v.warmUp = {};
    v.warmUpKeyed = false;

    // A plain chop plays with no offsets, no envelope and no tail effects.
    const auto values = chop != nullptr ? TriggerSupport::startValues (status, track, index, *chop) : ChopPlaySettings::Values {};
    v.envelope = chop != nullptr ? chop->envelope : ChopEnvelopeParameters {};
    v.useTailFx = chop != nullptr && chop->useTailFx;
    // Current and target start equal, so the first block has no gain ramp; a voice with a ramp
    // still to run cannot be keyed.
    v.gainTarget = v.gainCurrent = gainFromDb (values.volumeDb);

    Rates rates;
    TriggerSupport::computeEffectivePlayback (TriggerSupport::trackSettings (session, track), values.speed, values.pitch,
                                              values.tempo, rates.semitones, rates.timeRatio);

    if (v.stretcher != nullptr)
    {
        // Set before priming, as the output latency and the primed-state key both depend on
        // whether the computation is split.
        v.stretcher->setSplitComputation (blockState.splitComputation);
        v.stretcher->setPitchSemitones (rates.semitones, rates.timeRatio);
    }

    return rates;
}

// Gets the stretcher ready for the voice's first output. A cached state replaces the whole warm-up
// and moves the voice's progress on to where that warm-up ended; otherwise a warm-up begins and
// runs at once as far as the budget lets it, with renderVoice carrying on the rest.
void PolyVoiceRenderer::primePolyVoiceSource (PolyVoice& v) noexcept
{
    if (v.stretcher == nullptr)
        return;

    PrimedStateKey key;
    const auto keyed = makePrimedStateKey (v, key);
    const auto index = stretcherIndexOf (v);

    if (keyed)
    {
        if (auto* slot = primedStates.findReady (key))
        {
            if (primedStates.restore (*slot, *v.stretcher, index))
            {
                const auto& progress = slot->progress;
                v.position = progress.readPosition;
                v.inputEnded = progress.tailPending != 0;
                v.endOutputIndex = progress.tailSamplesLeft;
                v.envelopePosition = progress.envelopePosition;
                v.wrapped = progress.sliceWrapped != 0;
                v.inLoopCrossfade = progress.inLoopCrossfade != 0;
                v.gainCurrent = progress.currentGain;
                v.stretcher->requestedOutput = shape.blockSize;
                return;
            }
        }
        else
        {
            // Counts keyed starts with no ready slot. A slot that was found but could not be
            // restored goes on to the warm-up without counting here.
            ++primedStates.counters.misses;
        }
    }

    // The key is kept from the start because by the time the warm-up ends the voice has moved on,
    // and a key made then would be refused.
    v.warmUpKeyed = keyed;
    v.warmUpKey = key;
    v.warmUp.begin (blockState.serial);
    advanceWarmUp (v);
}

// The warm-up's work as the pieces' runner takes it.
struct PolyVoiceRenderer::WarmUpSteps
{
    PolyVoiceRenderer& renderer;
    PolyVoice& voice;
    const VoiceSourceReader::Source source;

    int seek() noexcept { return renderer.beginWarmUp (voice, source); }
    int runIn (int most) noexcept { return renderer.runWarmUpChunk (voice, source, most); }
    bool startFirstHop() noexcept { return voice.stretcher->warmUpSpreadLeavingDrawnSteps(); }

    void finish() noexcept
    {
        // The generator is given back before the capture, so the captured stretcher no longer runs
        // on the warm-up's fixed state.
        voice.stretcher->randomState = voice.stretcher->savedRandomState;
        renderer.captureWarmedUp (voice);
    }
};

// Needs a stretcher; both callers check for one first. The source is looked up again on each call,
// so a warm-up lasting several blocks reads the track's buffer as it is in each of them.
bool PolyVoiceRenderer::advanceWarmUp (PolyVoice& v) noexcept
{
    WarmUpSteps steps { *this, v, trackSource (v) };
    return v.warmUp.advance (*v.stretcher, blockState.warmUpBudget, steps);
}

void PolyVoiceRenderer::captureWarmedUp (PolyVoice& v) noexcept
{
    const auto& key = v.warmUpKey;
    // Rates and gain are compared exactly, not within a tolerance: the key was made from these
    // very values, so a difference means that they were changed after the start.
    auto& stretcher = *v.stretcher;

    // A start that wrapped its loop while warming up depends on more than its key, and so does one
    // whose rates or gain changed while it was spread.
    if (v.warmUpKeyed && ! v.wrapped && ! v.inLoopCrossfade && stretcher.timeRatio == key.timeRatio
        && stretcher.semitones == key.pitchSemitones && v.gainCurrent == key.gain)
        primedStates.capture (stretcher, stretcherIndexOf (v), key, primedProgress (v), v.track, v.audioGeneration);

    // Cleared whether or not the state was captured, so one start offers its state at most once.
    v.warmUpKeyed = false;
}

int PolyVoiceRenderer::stretcherIndexOf (const PolyVoice& v) const noexcept
{
    // The slot's place in the array gives the index, so `v` must be an element of polyVoices and
    // not a copy: slot 3 gives firstVoiceStretcher + 3.
    return PrimedStateCache::firstVoiceStretcher + (int) (&v - polyVoices.data());
}

PrimedVoiceProgress PolyVoiceRenderer::primedProgress (const PolyVoice& v) noexcept
{
    // The counterpart of the restore in primePolyVoiceSource, which writes these values back into
    // the voice.
    return { v.position, 0, (uint8_t) (v.inputEnded ? 1 : 0), juce::jmax (0, v.endOutputIndex), v.envelopePosition, 0, 0,
             v.gainCurrent };
}

VoiceSourceReader::Source PolyVoiceRenderer::trackSource (const PolyVoice& v) const noexcept
{
    return VoiceSourceReader::Source::whole (tracks[(size_t) juce::jlimit (0, numTracks - 1, v.track)].recordedBuffer);
}

bool PolyVoiceRenderer::makePrimedStateKey (const PolyVoice& v, PrimedStateKey& key) const noexcept
{
    const auto* stretcher = v.stretcher;

    if (stretcher == nullptr)
        return false;

    if (! makePrimedStateKey (v, { stretcher->timeRatio, stretcher->semitones, stretcher->getBlockSamples(),
                                   stretcher->getIntervalSamples(), stretcher->splitComputation, false }, key))
        return false;

    // The content is hashed only once the rest of the key could be made, so a voice that cannot be
    // keyed costs no hashing.
    primedStates.hashContent (key, *trackSource (v).audio, v.track, v.audioGeneration, stretcher->getBlockSamples(),
                              stretcher->getIntervalSamples());
    return true;
}

bool PolyVoiceRenderer::makePrimedStateKey (const PolyVoice& v, const StretchFacts& stretch, PrimedStateKey& key) const noexcept
{
    const auto& audio = tracks[(size_t) juce::jlimit (0, numTracks - 1, v.track)].recordedBuffer;

    // Only a voice still where its warm-up leaves it can be keyed.
    if (v.previousBuffer != nullptr || v.inputEnded || v.wrapped || v.inLoopCrossfade
        || v.gainCurrent != v.gainTarget || v.position != (v.reverse ? v.chopEnd : v.chopStart) || v.envelopePosition != 0)
        return false;

    // outputCapacity is part of the request because it decides how the run-in is cut into chunks.
    return PrimedKeys::make ({ 1, 2, audio, shape.sampleRate, outputCapacity, v.position, v.chopStart, v.chopEnd, v.reverse,
                               v.loop, stretch.timeRatio, stretch.semitones, v.envelope, v.envelopePosition, v.gainCurrent, 0,
                               stretch.splitComputation, stretch.blockSamples, stretch.intervalSamples, stretch.hashContent },
                             settings, key);
}

// The whole warm-up in one go, outside the budget. Returns false when a sample it needed was not
// held by `source`; it still runs to the end then, with silence in place of that sample.
bool PolyVoiceRenderer::warmUp (PolyVoice& v, const VoiceSourceReader::Source& source) noexcept
{
    for (auto left = beginWarmUp (v, source); left > 0;)
        left -= runWarmUpChunk (v, source, left);

    finishWarmUp (v);
    return covered;
}

// Fills the priming window, `before` samples of history followed by `lead` samples of the chop,
// and seeks the stretcher to it. Returns the output samples to run silently before the voice may
// sound.
int PolyVoiceRenderer::beginWarmUp (PolyVoice& v, const VoiceSourceReader::Source& source) noexcept
{
    auto* stretcher = v.stretcher;
    stretcher->reset();
    covered = true;

    // The seek ends at the first read position: the chop's audio before the start (a restart
    // inside the chop has some), then the stretcher's input latency of the chop itself, read as
    // the voice reads it so that its fades, envelope and position move on past it.
    const auto& audio = *source.audio;
    const auto window = primingWindow.getNumSamples();
    const auto lead = juce::jlimit (0, window, stretcher->getBlockSamples() / 2);
    const auto before = window - lead;
    primingWindow.clear();

    for (int k = 0; k < before; ++k)
    {
        // History in the order it would have been played. With `before` 4 and position 100,
        // forward play takes 96, 97, 98, 99 and reverse play takes 103, 102, 101, 100, each ending
        // next to the first sample the voice reads.
        const auto index = v.reverse ? v.position + before - 1 - k : v.position - before + k;

        // Outside the chop or past the recording there is no history, so the window stays silent
        // there and this does not count as uncovered. A start at the chop's own edge therefore has
        // a silent history.
        if (index < v.chopStart || index >= v.chopEnd || index >= source.length)
            continue;

        // A source may hold just a stretch of the track, beginning at `origin`: with origin 1000,
        // frame 1200 is stored at 200.
        const auto stored = index - source.origin;

        if (stored < 0 || stored >= audio.getNumSamples())
        {
            covered = false;
            continue;
        }

        // Mono audio feeds both channels of the window.
        for (int c = 0; c < 2; ++c)
            primingWindow.setSample (c, k, audio.getSample (juce::jmin (c, audio.getNumChannels() - 1), stored));
    }

    const auto positionBefore = v.position;

    // The voice input is sized for the largest block, which can be shorter than the lead: read it
    // in pieces, so that the warm-up is the same at every block size.
    for (int done = 0; done < lead;)
    {
        const auto chunk = juce::jmin (inputCapacity, lead - done);
        readPolyVoiceSource (v, source, chunk, 0);
        silenceNonFiniteInput (chunk);

        for (int c = 0; c < 2; ++c)
            primingWindow.copyFrom (c, before + done, voiceInput, c, 0, chunk);

        done += chunk;
    }

    // The chop ended inside the lead, so the end is counted from the first run-in sample,
    // replacing what the read set. With latency 2048, 1000 samples read and a time ratio of 1.5 it
    // is 2048 + 1500 = 3548; the run-in then takes off 2048 and leaves 1500 audible samples before
    // the fade.
    if (v.inputEnded)
        v.endOutputIndex = outputLatency (*stretcher)
                         + (int) std::lround (std::abs (v.position - positionBefore) * (double) stretcher->timeRatio);

    if (! settings.disableGainReduction)
        primingWindow.applyGain (gainStage);

    // Run it silently through its output latency with the fixed generator state, so that every
    // warm-up of the same start ends in the same state.
    stretcher->savedRandomState = stretcher->randomState;
    // The saved state must be put back on each way out: the finishing steps do it for a completed
    // warm-up and PiecewiseWarmUp::abandon for one given up on.
    stretcher->randomState = PrimedStateCache::warmUpRandomState;
    stretcher->seek (primingWindow);
    return outputLatency (*stretcher);
}

int PolyVoiceRenderer::runWarmUpChunk (PolyVoice& v, const VoiceSourceReader::Source& source, int most) noexcept
{
    // The output is thrown away; what counts is that the stretcher and the read position move on.
    // With a capacity of 512, a latency of 2048 takes four chunks.
    const auto chunk = juce::jmin (outputCapacity, most);
    stretchInto (v, source, chunk);

    // Keeps the end counted from the next chunk's start. It stops at 0, so the end fade cannot
    // have begun before the voice is heard.
    if (v.inputEnded)
        v.endOutputIndex = juce::jmax (0, v.endOutputIndex - chunk);

    return chunk;
}

void PolyVoiceRenderer::finishWarmUp (PolyVoice& v) noexcept
{
    // The first hop's steps are left for the blocks before its output is due, like every later
    // hop's.
    v.stretcher->warmUpSpread();
    v.stretcher->randomState = v.stretcher->savedRandomState;
}

//==============================================================================
int PolyVoiceRenderer::inputCountFor (const PolyVoice& v, int n) const noexcept
{
    const auto factor = v.stretcher != nullptr ? (double) v.stretcher->timeRatio : 1.0;

    // Written as a negated comparison so that a NaN ratio is caught along with zero and negative
    // ones.
    if (! (factor > 0.0))
        return juce::jmin (n, inputCapacity);

    const auto fraction = v.stretcher->inputFraction;
    // Whole input samples for `n` outputs, the stretcher's fraction deciding when one more is due.
    // For 512 outputs at ratio 1.5 the quotient is 341.33: a fraction of 0.5 gives 341 and 0.8
    // gives 342, which is also the upper limit.
    const auto count = juce::jlimit (0.0, std::ceil (n / factor), std::floor (n / factor + fraction));
    return juce::jmin ((int) count, inputCapacity);
}

// The one path from source to stretched output, used by the run-in, the render and the replaced
// voice's fade. It advances the voice's position and leaves the result in voiceOutput, where the
// next call overwrites it.
int PolyVoiceRenderer::stretchInto (PolyVoice& v, const VoiceSourceReader::Source& source, int n) noexcept
{
    const auto inputs = inputCountFor (v, n);
    readPolyVoiceSource (v, source, inputs, n);

    silenceNonFiniteInput (inputs);

    if (! settings.disableGainReduction)
        voiceInput.applyGain (gainStage);

    // `n` must not exceed outputCapacity: the last argument makes JUCE keep the existing
    // allocation as long as the size fits, and a larger one would allocate on the audio thread.
    voiceOutput.setSize (2, n, false, false, true);
    v.stretcher->process (voiceInput, voiceOutput);
    return n;
}

// A stretcher's reset cannot clear every state a NaN reaches, so none may enter it: non-finite
// source samples become silence and are counted.
void PolyVoiceRenderer::silenceNonFiniteInput (int count) noexcept
{
    if (NonFiniteGuard::allFinite (voiceInput.getArrayOfReadPointers(), voiceInput.getNumChannels(), count))
        return;

    for (int c = 0; c < voiceInput.getNumChannels(); ++c)
        for (auto* x = voiceInput.getWritePointer (c), *end = x + count; x != end; ++x)
            if (! std::isfinite (*x))
                *x = 0.0f;

    // One count for each read that held such samples, however many there were.
    ++status.renderStatistics.nonFiniteBlocks;
}

void PolyVoiceRenderer::applyGainRamp (PolyVoice& v, int count) noexcept
{
    // Works on the source before it is stretched. With no samples to work on, a pending gain
    // change waits for the next read.
    if (count < 1 || (v.gainTarget == 1.0f && v.gainCurrent == 1.0f))
        return;

    if (v.gainTarget != v.gainCurrent)
        voiceInput.applyGainRamp (0, count, v.gainCurrent, v.gainTarget);
    else
        voiceInput.applyGain (0, count, v.gainTarget);

    v.gainCurrent = v.gainTarget;
}

void PolyVoiceRenderer::readPolyVoiceSource (PolyVoice& v, const VoiceSourceReader::Source& source, int N,
                                             int outputSamples) noexcept
{
    // The playback state is handed to the reader by value, so whatever the read moved on has to be
    // copied back below; a field left out would start again from its old value at the next block.
    v.track = juce::jlimit (0, numTracks - 1, v.track);
    VoiceSourceReader::Playback playback;
    playback.start = v.chopStart;
    playback.end = v.chopEnd;
    playback.backwards = v.reverse;
    playback.looping = v.loop;
    playback.envelope = &v.envelope;
    playback.position = v.position;
    playback.envelopePosition = v.envelopePosition;
    playback.inLoopCrossfade = v.inLoopCrossfade;
    playback.bufferSwap = { v.previousBuffer, v.crossfadeLength, v.crossfadeDone };

    const auto read = reader.read (voiceInput, 2, source, N, playback);
    // Adds up over all reads since beginWarmUp set it, so one uncovered read marks the whole
    // warm-up.
    covered = covered && ! read.uncovered;
    v.position = playback.position;
    v.envelopePosition = playback.envelopePosition;
    v.inLoopCrossfade = playback.inLoopCrossfade;
    v.wrapped = v.wrapped || playback.wrapped;
    v.previousBuffer = playback.bufferSwap.previousBuffer;
    v.crossfadeLength = playback.bufferSwap.length;
    v.crossfadeDone = playback.bufferSwap.done;
    // A looping read fills all N samples; otherwise the ramp covers just the samples copied, so
    // that it reaches its target within real audio.
    applyGainRamp (v, read.looped ? N : read.copied);

    // The output index at which the stretched chop ends, counted from this block's start.
    if (read.ended && ! v.inputEnded && v.stretcher != nullptr)
    {
        v.inputEnded = true;
        // Output latency, plus the half block of input already read ahead, stretched, plus the
        // part of this block's output that the copied input stands for. Unsplit with block 4096,
        // ratio 1, 512 outputs and 100 of 400 inputs copied: 2048 + 2048 + 128 = 4224. The lead's
        // reads pass 0 outputs and so drop the last part.
        v.endOutputIndex = outputLatency (*v.stretcher)
                         + (int) ((double) (v.stretcher->getBlockSamples() / 2) * v.stretcher->timeRatio)
                         + (outputSamples >= 1 ? (int) std::lround ((double) outputSamples * read.copied / N) : 0);
    }
}

//==============================================================================
bool PolyVoiceRenderer::renderVoice (PolyVoice& v, juce::AudioBuffer<float>& destination, int blockLength) noexcept
{
    // A cold start's warm-up goes on within the block's budget; it sounds once done, at its note's
    // sample when done in its start block, else from the start of the block it finished in.
    if (v.isWarmingUp() && v.stretcher != nullptr)
    {
        // True keeps the slot occupied although nothing was added to the destination.
        if (! advanceWarmUp (v))
            return true;

        if (v.warmUp.startBlock != blockState.serial)
            v.startOffset = 0;
    }

    const auto s = juce::jlimit (0, juce::jmax (0, blockLength - 1), v.startOffset);
    // The offset holds for the first sounding block alone; later blocks play from their first
    // sample.
    v.startOffset = 0;
    const auto n = juce::jmin (blockLength - s, outputCapacity);

    if (n < 1 || v.stretcher == nullptr)
        return true;

    stretchInto (v, trackSource (v), n);

    if (v.velocityGain != 1.0f)
        voiceOutput.applyGain (0, n, v.velocityGain);

    const auto declick = (int) std::lround (settings.declickFadeSeconds * shape.sampleRate);
    applyStartFade (v, n, declick);
    // A finished release skips the end fade, which no longer matters as the voice is freed. While
    // a release is still running both fades apply, and their gains multiply.
    const auto ended = applyRelease (v, n) || applyEndFade (v, n, declick);
    addVoiceOutput (destination, s, n);

    // Freed only after its last faded samples have been mixed in.
    if (ended)
        v.state = PolyVoice::free;

    return ! ended;
}

// The start's fade runs its whole length, across as many blocks as it takes.
void PolyVoiceRenderer::applyStartFade (PolyVoice& v, int n, int declick) noexcept
{
    if (v.fadeInDone >= declick)
        return;

    // With a fade of 96 samples and blocks of 64, the first block plays steps 0 to 63 and the next
    // one steps 64 to 95.
    const auto k = juce::jmin (n, declick - v.fadeInDone);
    GainRamp::apply (voiceOutput, 0, k, v.fadeInDone, 1, declick);
    v.fadeInDone += k;
}

// A releasing voice fades out over its release from its release offset on; true once it is over.
bool PolyVoiceRenderer::applyRelease (PolyVoice& v, int n) noexcept
{
    if (v.state != PolyVoice::releasing)
        return false;

    // A release without a length gets 10 ms, 480 samples at 48 kHz, and starts at the block's
    // first sample.
    if (v.releaseLength < 1)
    {
        v.releaseOffset = 0;
        v.releaseLength = v.releaseRemaining = juce::jmax (1, (int) std::lround (0.01 * shape.sampleRate));
    }

    // The offset may lie beyond this block: 700 with blocks of 512 leaves the first block
    // unchanged and starts the fade 188 samples into the second.
    const auto unchanged = juce::jmin (n, v.releaseOffset);
    v.releaseOffset -= unchanged;
    const auto k = juce::jmin (n - unchanged, v.releaseRemaining);
    GainRamp::apply (voiceOutput, unchanged, k, v.releaseRemaining, -1, v.releaseLength);
    v.releaseRemaining -= k;

    if (v.releaseRemaining > 0)
        return false;

    voiceOutput.clear (unchanged + k, n - unchanged - k);
    return true;
}

// A source that ended fades out where its stretched output ends; true once the fade is over.
bool PolyVoiceRenderer::applyEndFade (PolyVoice& v, int n, int declick) noexcept
{
    if (! v.inputEnded)
        return false;

    const auto d = juce::jmax (1, declick);
    // `u` samples stay before the fade, `f` fade samples are left and `k` of them fall in this
    // block. With d 96, the end at 480 and n 512: u 480, f 96, k 32, and the index becomes -32.
    // The next block has u 0, f 64, k 64, clears the rest and returns true.
    const auto u = juce::jlimit (0, n, v.endOutputIndex);
    const auto f = juce::jmax (0, d + juce::jmin (v.endOutputIndex, 0));
    const auto k = juce::jmin (n - u, f);
    GainRamp::apply (voiceOutput, u, k, f, -1, d);
    v.endOutputIndex -= n;

    if (f - k > 0 || u + k > n)
        return false;

    voiceOutput.clear (u + k, n - u - k);
    return true;
}

// Into the track buffer at the start offset; a mono output takes both channels at half gain.
void PolyVoiceRenderer::addVoiceOutput (juce::AudioBuffer<float>& destination, int offset, int n) noexcept
{
    if (destination.getNumChannels() == 1)
    {
        destination.addFrom (0, offset, voiceOutput, 0, 0, n, 0.5f);
        destination.addFrom (0, offset, voiceOutput, 1, 0, n, 0.5f);
        return;
    }

    // Outputs with more than two channels get the voice in the first two only.
    for (int c = 0; c < juce::jmin (2, destination.getNumChannels()); ++c)
        destination.addFrom (c, offset, voiceOutput, c, 0, n);
}

// Renders a last short piece of a voice whose slot is about to be taken and mixes it into
// stealBuffer. It has to run before setUpVoice and the new priming, which overwrite the position
// and stretcher it plays from.
void PolyVoiceRenderer::fadeOutReplacedVoice (PolyVoice& v, int offset) noexcept
{
    const auto& state = tracks[(size_t) v.track];

    // A voice still warming up has not sounded yet.
    if (v.stretcher == nullptr || v.isWarmingUp() || v.audioGeneration != state.audioGeneration.load()
        || state.recordedBuffer.getNumSamples() < 1)
        return;

    const auto block = juce::jmin (shape.blockSize, outputCapacity);
    offset = juce::jlimit (0, juce::jmax (0, block - 1), offset);
    // Unchanged up to the offset, then an 8 ms fade, cut short at the block's end. At 48 kHz with
    // a block of 512, offset 100 gives 100 + 384 = 484 samples, while offset 400 leaves 112 for
    // the fade.
    const auto n = juce::jmin (block, offset + (int) std::lround (0.008 * shape.sampleRate));

    if (n < 1)
        return;

    stretchInto (v, trackSource (v), n);

    if (v.velocityGain != 1.0f)
        voiceOutput.applyGain (0, n, v.velocityGain);

    // A voice already releasing goes on from the level it had reached, without a jump: 120 of 480
    // samples left gives 0.25.
    const auto level = v.releaseLength >= 1 ? (float) v.releaseRemaining / (float) v.releaseLength : 1.0f;
    voiceOutput.applyGain (0, offset, level);
    voiceOutput.applyGainRamp (offset, n - offset, level, 0.0f);

    // The first replaced voice clears old content; further ones add to it, so several voices can
    // be replaced together.
    if (! stealHasContent)
        stealBuffer.clear();

    const auto channels = stealBuffer.getNumChannels();

    if (blockState.outputChannels == 1)
    {
        stealBuffer.addFrom (0, 0, voiceOutput, 0, 0, n, 0.5f);
        stealBuffer.addFrom (0, 0, voiceOutput, 1, 0, n, 0.5f);
    }
    else
    {
        // The second channel takes the right side and every other channel the left.
        for (int c = 0; c < channels; ++c)
            stealBuffer.addFrom (c, 0, voiceOutput, c == 1 ? 1 : 0, 0, n);
    }

    stealHasContent = true;
}

//==============================================================================
void PolyVoiceRenderer::publishPolyVoiceDisplay() noexcept
{
    auto& display = status.voiceDisplay;
    int newest = -1;

    // Finds the occupied voice with the largest serial, the latest start, which the now-playing
    // display and the playhead follow.
    for (int s = 0; s < numPolyVoices; ++s)
        if (polyVoices[(size_t) s].isOccupied() && (newest < 0 || polyVoices[(size_t) s].serial > polyVoices[(size_t) newest].serial))
            newest = s;

    if (newest < 0)
        return;

    for (int s = 0; s < numPolyVoices; ++s)
    {
        const auto& v = polyVoices[(size_t) s];
        auto& slot = display.slots[(size_t) s];

        if (! v.isOccupied())
        {
            slot.track = -1;
            continue;
        }

        const auto length = (float) tracks[(size_t) v.track].recordedBuffer.getNumSamples();
        slot.isSaved = v.isSaved;
        slot.savedIndex = v.savedIndex;
        slot.chopIndex = v.chopIndex;
        slot.positionPercent = length >= 1.0f ? (float) v.position * 100.0f / length : -1.0f;
        // From and to follow the direction of play: a chop from 1000 to 3000 in 10000 samples
        // shows 10 to 30 forward and 30 to 10 in reverse.
        slot.fromPercent = length >= 1.0f ? (float) (v.reverse ? v.chopEnd : v.chopStart) * 100.0f / length : 0.0f;
        slot.toPercent = length >= 1.0f ? (float) (v.reverse ? v.chopStart : v.chopEnd) * 100.0f / length : 0.0f;
        // Written after the slot's other fields, since a track of -1 is what marks a slot as
        // empty.
        slot.track = v.track;
    }

    const auto& v = polyVoices[(size_t) newest];
    const auto& slot = display.slots[(size_t) newest];
    display.nowPlaying.set (v.chopIndex, v.track, v.isSaved, v.savedIndex,
                            juce::jmax (0.0f, slot.fromPercent.load()), juce::jmax (0.0f, slot.toPercent.load()));
    displayPublished = true;

    // The track's own voice has priority over the waveform playhead; a polyphonic voice moves it
    // only while that one is not playing.
    if (! trackVoice.voicePlaying.load())
    {
        const auto length = tracks[(size_t) v.track].recordedBuffer.getNumSamples();

        if (length >= 1)
            activeTrackControl.setWaveformPlayhead (v.track, (float) v.position / (float) length);
    }
}

void PolyVoiceRenderer::clearPolyVoiceDisplay() noexcept
{
    // Works once after each publish, so calling it on every silent block costs one test.
    if (! displayPublished)
        return;

    displayPublished = false;

    for (auto& slot : status.voiceDisplay.slots)
        slot.track = -1;
}
