#include "TrackVoiceRenderer.h"

#include "ActiveTrackControl.h"
#include "EngineBlockSettings.h"
#include "EngineBlockState.h"
#include "GainRamp.h"
#include "PrimedStateCache.h"
#include "TrackRealtimeState.h"
#include "TrackVoiceState.h"
#include "TriggerSupport.h"

#include "audio/WrittenPages.h"
#include "core/SessionStatus.h"

#include <cmath>
#include <utility>

namespace
{
    // A view of `count` samples of every channel of buffer from offset; no allocation below 32
    // channels.
    juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int offset, int count) noexcept
    {
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), juce::jmin (channels, buffer.getNumChannels()),
                                         offset, count);
    }

    // The retrigger crossfade's equal-power step `step` (from 1) of `length`: the incoming sample
    // rises as the outgoing one falls.
    float retriggerCrossfade (float incoming, float outgoing, int step, int length) noexcept
    {
        const auto a = (float) step * juce::MathConstants<float>::halfPi / (float) length;
        return incoming * std::sin (a) + outgoing * std::cos (a);
    }
}

TrackVoiceRenderer::TrackVoiceRenderer (const EngineCore& engineCore, EngineProcessors& engineProcessors,
                                        const VoiceSet& voiceSet, ActiveTrackControl& control,
                                        PrimedStateCache& primedStateCache) noexcept
    : reader (engineCore.settings, engineCore.shape.sampleRate), session (engineCore.session), status (engineCore.status),
      settings (engineCore.settings),
      shape (engineCore.shape), blockState (engineCore.blockState), processors (engineProcessors), tracks (voiceSet.tracks),
      trackVoice (voiceSet.trackVoice), activeTrack (voiceSet.activeTrack), activeTrackControl (control),
      primedStates (primedStateCache)
{
}

void TrackVoiceRenderer::prepare (int outputChannels, int maxBlockSize, double sampleRate, int preRollSamples)
{
    const auto block = juce::jmax (1, maxBlockSize);
    chunkCapacity = juce::jmax (block, (int) std::ceil (0.02 * sampleRate));
    sourceCapacity = 16 * chunkCapacity;   // +48 semitones reads 16 input samples per output sample
    WrittenPages::setSize (source, 2, sourceCapacity);
    WrittenPages::setSize (stretchOutput, 2, chunkCapacity);
    WrittenPages::setSize (discard, juce::jmax (2, outputChannels), chunkCapacity);
    WrittenPages::setSize (preRoll, 2, juce::jmax (1, preRollSamples));
    for (auto& tail : retriggerTails)
        WrittenPages::setSize (tail, juce::jmax (1, outputChannels), block + (int) std::ceil (0.05 * sampleRate));

    WrittenPages::setSize (outgoingWork, juce::jmax (1, outputChannels), chunkCapacity);
    trackVoice.tailLength = trackVoice.tailReadIndex = trackVoice.tailCrossfadeStart = trackVoice.tailBuffer = 0;
    warmUp = {};
    outgoing = {};
    trackVoice.outgoingSounds = false;
}

// While the outgoing playback is rendered the voice reads the track that playback plays, which
// the voice may have left since.
int TrackVoiceRenderer::readTrack() const noexcept { return renderingOutgoing ? outgoing.track : activeTrack; }
TrackRealtimeState& TrackVoiceRenderer::active() noexcept { return tracks[(size_t) readTrack()]; }
const TrackRealtimeState& TrackVoiceRenderer::active() const noexcept { return tracks[(size_t) readTrack()]; }

int TrackVoiceRenderer::trackLength() const noexcept
{
    if (warmUpSource.audio != nullptr)
        return warmUpSource.length;

    return activeTrackControl.isTrackPlayable (readTrack()) ? active().recordedBuffer.getNumSamples() : 0;
}

VoiceSourceReader::Source TrackVoiceRenderer::readSource() const noexcept
{
    return warmUpSource.audio != nullptr ? warmUpSource : VoiceSourceReader::Source::whole (active().recordedBuffer);
}

bool TrackVoiceRenderer::isBusy() const noexcept { return settings.isBusy(); }

int TrackVoiceRenderer::limiterLatency() const noexcept { return outputLookahead (processors, settings); }

int TrackVoiceRenderer::outputLookahead (const EngineProcessors& processors, const EngineBlockSettings& settings) noexcept
{
    const auto& limiters = processors.outputLimiters;
    return limiters != nullptr && ! settings.disableLimiter ? limiters->getLargestLookaheadSamples() : 0;
}

int TrackVoiceRenderer::declickSamples() const noexcept
{
    return (int) std::lround (settings.declickFadeSeconds * shape.sampleRate);
}

int TrackVoiceRenderer::stretcherOutputLatency() const noexcept
{
    const auto* st = active().timeStretcher.get();

    if (st == nullptr)
        return 0;

    const auto block = st->getBlockSamples();
    return block - block / 2 + (st->splitComputation ? st->getIntervalSamples() : 0);
}

int TrackVoiceRenderer::tailSamplesAfterEnd() const noexcept
{
    const auto* st = active().timeStretcher.get();

    if (st == nullptr)
        return limiterLatency();

    return (int) ((double) (st->getBlockSamples() / 2) * st->timeRatio) + stretcherOutputLatency() + limiterLatency();
}

int TrackVoiceRenderer::inputCountFor (int outputSamples) const noexcept
{
    const auto* st = active().timeStretcher.get();
    const auto factor = st != nullptr ? (double) st->timeRatio : 0.0;

    if (! (factor > 0.0))
        return juce::jmin (outputSamples, sourceCapacity);

    const auto count = juce::jlimit (0.0, std::ceil (outputSamples / factor), std::floor (outputSamples / factor + st->inputFraction));
    return juce::jmin ((int) count, sourceCapacity);
}

void TrackVoiceRenderer::publishPlayhead (int position, bool quiet) noexcept
{
    const auto length = active().recordedBuffer.getNumSamples();

    if (! quiet)
        activeTrackControl.setWaveformPlayhead (activeTrack, length > 0 ? (float) position / (float) length : 0.0f);
}

void TrackVoiceRenderer::movePlayheadTo (int position) noexcept
{
    auto& t = active();
    const auto length = t.recordedBuffer.getNumSamples();
    t.playhead = juce::jlimit (0, juce::jmax (0, length), position);
    trackVoice.playheadIsReadPosition = false;
    activeTrackControl.setWaveformPlayhead (activeTrack, length > 0 ? (float) t.playhead.load() / (float) length : 0.0f);
}

void TrackVoiceRenderer::applyPendingSeek() noexcept
{
    if (trackVoice.seekPending.exchange (false))
        movePlayheadTo (trackVoice.seekTarget.load());
}

void TrackVoiceRenderer::resetWaveformMarkers() noexcept
{
    // The markers show where a stopped voice would pick up; a sounding voice supersedes them.
    activeTrackControl.clearWaveformMarkers (activeTrack);
}

void TrackVoiceRenderer::seekTo (int target) noexcept
{
    auto& voice = trackVoice;
    auto& t = active();
    target = juce::jlimit (0, juce::jmax (0, t.recordedBuffer.getNumSamples()), target);

    // A retriggered chop warming up under the chop before it: the voice fades that out first too.
    if (voice.sounds())
    {
        voice.seekTarget.exchange (target);
        voice.seekPending.exchange (true);
        return;
    }

    abandonWarmUp();
    endOutgoing();
    movePlayheadTo (target);

    if (auto* st = t.timeStretcher.get())
        st->reset();

    for (auto* limiters : { processors.outputLimiters.get(), processors.secondLimiters.get() })
        if (limiters != nullptr)
            resetLookaheadLimiters (limiters->begin(), limiters->end());

    voice.voicePlaying = false;
    voice.tailPending = false;
    voice.tailSamplesLeft = 0;
}

//==============================================================================
int TrackVoiceRenderer::readTrackVoiceSource (int inputSamples, bool quietPlayhead, bool armTail) noexcept
{
    auto& t = active();
    auto& voice = trackVoice;
    const auto length = trackLength();
    const auto channels = t.timeStretcher != nullptr ? juce::jlimit (1, 2, t.timeStretcher->channels) : 1;

    // Nothing to read.
    if (length == 0)
    {
        source.setSize (channels, 0, false, false, true);
        sourceSamples = 0;
        t.playhead = 0;
        voice.playheadIsReadPosition = false;
        publishPlayhead (0, quietPlayhead);
        return 0;
    }

    if (inputSamples < 1)
    {
        source.setSize (channels, 0, false, false, true);
        sourceSamples = 0;
        return 0;
    }

    auto position = juce::jlimit (0, length, t.playhead.load());

    if (position != t.playhead.load())
        t.playhead = position;

    // The outgoing playback's reads are quiet, but its crossfade is heard.
    if (t.crossfade.pending && (! quietPlayhead || renderingOutgoing))
        position = startRetriggerCrossfade (position, length);

    // The slice, or the whole track for a play-through, which neither loops nor is shaped.
    auto& slice = t.slice;
    VoiceSourceReader::Playback playback;
    playback.start = slice.active ? slice.startFrame : 0;
    playback.end = slice.active ? slice.endFrame : length;
    playback.backwards = slice.active ? slice.reverse : t.reversePlay;
    playback.looping = slice.active && slice.loop && ! voice.skipPlay.load();
    playback.envelope = slice.active ? &slice.chop.envelope : nullptr;
    playback.position = position;
    playback.envelopePosition = slice.envelopePosition;
    playback.inLoopCrossfade = t.inLoopCrossfade;

    const auto n = juce::jmin (inputSamples, sourceCapacity);
    const auto read = reader.read (source, channels, readSource(), n, playback);
    sourceSamples = n;
    slice.envelopePosition = playback.envelopePosition;
    slice.wrapped = slice.wrapped || playback.wrapped;
    t.inLoopCrossfade = read.looped && playback.inLoopCrossfade;   // a one-shot read ends a loop crossfade
    applySliceGain (read.looped ? n : read.copied);

    if (read.ended)
    {
        if (armTail && ! voice.tailPending.load())
        {
            voice.tailPending = true;
            voice.tailSamplesLeft = tailSamplesAfterEnd();
        }

        // The playhead returns to the chop's beginning for the next start.
        t.playhead = read.begin;
        voice.playheadIsReadPosition = false;

        if (! quietPlayhead)
            activeTrackControl.setWaveformPlayhead (activeTrack, juce::jlimit (0.0f, 1.0f, (float) read.begin / (float) length));
    }
    else
    {
        t.playhead = playback.position;
        voice.playheadIsReadPosition = true;
        publishPlayhead (playback.position, quietPlayhead);
    }

    VoiceSourceReader::blendPreviousPlayback (source, n, t.crossfade, t.recordedBuffer);
    return read.copied;
}

// The old playback continues from where it was, crossfaded out under the new start; returns the
// new start.
int TrackVoiceRenderer::startRetriggerCrossfade (int position, int length) noexcept
{
    auto& t = active();
    auto& slice = t.slice;
    auto& xf = t.crossfade;
    xf.pending = false;
    const auto p = juce::jlimit (0, length, xf.position);
    const auto seconds = xf.secondsOverride > 0.0f ? xf.secondsOverride : settings.retriggerCrossfadeSeconds;
    xf.secondsOverride = 0.0f;
    const auto available = xf.previousReverse ? position : length - position;
    auto fade = juce::jmin ((int) std::lround (seconds * shape.sampleRate), available);
    const auto room = slice.active ? (slice.reverse ? p - slice.startFrame : slice.endFrame - p)
                                   : (t.reversePlay ? p : length - p);
    fade = juce::jmax (0, juce::jmin (fade, juce::jmax (0, room / 2)));
    xf.length = fade;
    xf.done = 0;
    xf.previousPosition = position;
    t.playhead = p;

    if (fade < 1)
        xf.clear();

    return p;
}

// The slice's own gain, ramped from where it stood to its target over the block.
void TrackVoiceRenderer::applySliceGain (int count) noexcept
{
    auto& slice = active().slice;

    if (! slice.active || count < 1 || (slice.targetGain == 1.0f && slice.currentGain == 1.0f))
        return;

    if (slice.targetGain != slice.currentGain)
    {
        const auto step = (slice.targetGain - slice.currentGain) / (float) count;
        GainRamp::glide (source, count, slice.currentGain, step);
    }
    else
    {
        source.applyGain (0, count, slice.targetGain);
    }

    slice.currentGain = slice.targetGain;
}

//==============================================================================
void TrackVoiceRenderer::applyGainStage (int count) noexcept
{
    if (! settings.disableGainReduction && count > 0)
        source.applyGain (0, count, gainStage);
}

void TrackVoiceRenderer::stretchSliceToOutput (juce::AudioBuffer<float>& destination, int offset, int count) noexcept
{
    auto* st = active().timeStretcher.get();
    auto& voice = trackVoice;
    // The buffer keeps its memory but not its length between calls: the bound is what it holds.
    count = juce::jmin (count, chunkCapacity);

    if (st == nullptr || count < 1)
        return;

    const auto channels = juce::jlimit (1, 2, st->channels);
    stretchOutput.setSize (channels, count, false, false, true);
    source.setSize (channels, sourceSamples, false, false, true);
    st->process (source, stretchOutput);

    if (voice.postStopMuteArmed)
    {
        const auto k = juce::jmin (count, voice.postStopSamplesLeft);
        stretchOutput.applyGain (0, k, voice.postStopGain);
        voice.postStopSamplesLeft -= k;

        if (voice.postStopSamplesLeft <= 0)
        {
            voice.postStopMuteArmed = false;
            voice.postStopGain = 1.0f;
        }
    }
    else if (voice.postStopGain != 1.0f)
    {
        stretchOutput.applyGain (0, count, voice.postStopGain);
    }

    const auto outChannels = destination.getNumChannels();

    for (int c = 0; c < outChannels; ++c)
    {
        if (channels == 1)
            destination.copyFrom (c, offset, stretchOutput, 0, 0, count);
        else if (outChannels == 1)
        {
            destination.copyFromWithRamp (0, offset, stretchOutput.getReadPointer (0), count, 1.0f / (float) channels, 1.0f / (float) channels);

            for (int s = 1; s < channels; ++s)
                destination.addFrom (0, offset, stretchOutput, s, 0, count, 1.0f / (float) channels);
        }
        else if (c < channels)
            destination.copyFrom (c, offset, stretchOutput, c, 0, count);
        else
            destination.clear (c, offset, count);   // channels beyond the track's
    }
}

void TrackVoiceRenderer::mixRetriggerTail (juce::AudioBuffer<float>& buffer, int offset, int count) noexcept
{
    auto& voice = trackVoice;
    const auto length = voice.tailLength;
    const auto i = voice.tailReadIndex;

    if (length <= 0 || i >= length || count < 1)
        return;

    const auto d = voice.tailCrossfadeStart;
    const auto used = juce::jmin (count, length - i);
    const auto& tails = retriggerTails[(size_t) voice.tailBuffer];
    const auto channels = juce::jmin (tails.getNumChannels(), buffer.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        const auto* tail = tails.getReadPointer (c);
        auto* x = buffer.getWritePointer (c, offset);

        for (int j = 0; j < used; ++j)
        {
            const auto index = i + j;

            if (index < d)
                x[j] += tail[index];
            else if (length - d > 0)
                x[j] = retriggerCrossfade (x[j], tail[index], index - d + 1, length - d);
        }
    }

    voice.tailReadIndex = i + used;

    if (voice.tailReadIndex >= length)
        voice.tailLength = voice.tailCrossfadeStart = 0;
}

bool TrackVoiceRenderer::applySliceRelease (juce::AudioBuffer<float>& buffer, int offset, int count) noexcept
{
    auto& voice = trackVoice;

    if (! voice.sliceReleasing || count < 1)
        return false;

    const auto k0 = juce::jmin (count, voice.sliceReleaseOffset);
    voice.sliceReleaseOffset -= k0;
    const auto k = juce::jmin (count - k0, voice.sliceReleaseRemaining);
    GainRamp::apply (buffer, offset + k0, k, voice.sliceReleaseRemaining, -1, juce::jmax (1, voice.sliceReleaseLength));

    voice.sliceReleaseRemaining -= k;

    if (voice.sliceReleaseRemaining > 0)
        return false;

    if (k0 + k < count)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, offset + k0 + k, count - k0 - k);

    return true;
}

void TrackVoiceRenderer::finishTrackVoiceStop (juce::AudioBuffer<float>& buffer, int count, int fadeLength, bool stopping,
                                               bool restart, bool skipFade) noexcept
{
    auto& voice = trackVoice;

    if (! stopping)
        return;

    if (! skipFade && count > 0 && buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared())
    {
        const auto k = juce::jmin (fadeLength, count);

        if (k > 0)
            GainRamp::fadeOut (buffer, count - k, k);
    }

    voice.voicePlaying = false;
    endOutgoing();

    if (restart)
    {
        voice.tailPending = false;
        voice.tailSamplesLeft = 0;

        applyPendingSeek();

        voice.companion = 0;
        voice.startState = TrackVoiceState::startRequested;
    }
}

void TrackVoiceRenderer::processActiveTrackRack (juce::AudioBuffer<float>& buffer, int offset, int count, bool) noexcept
{
    auto& t = active();
    auto& voice = trackVoice;
    const auto limitTo = juce::jmax (1, shape.maxBlockSize);

    // The rack and the limiters are prepared for the largest host block: longer buffers go in pieces.
    for (int done = 0; done < count;)
    {
        const auto piece = juce::jmin (limitTo, count - done);
        auto view = viewOf (buffer, blockState.outputChannels, offset + done, piece);

        if (t.effectsRack != nullptr && t.effectsRack->hasActiveEffects())
        {
            t.effectsRack->tailSourceActive = t.slice.chop.useTailFx && (t.slice.active || voice.tailSamplesLeft > 0);
            t.effectsRack->process (view);
            ++racksRun;
        }

        if (! settings.disableLimiter && processors.outputLimiters != nullptr)
            analyseLookaheadLimiterPeaks (processors.outputLimiters->begin(), processors.outputLimiters->end(), view);

        done += piece;
    }

    voice.rackDoneThisBlock = true;
}

void TrackVoiceRenderer::renderChunk (juce::AudioBuffer<float>& destination, int offset, int count, bool quiet, bool armTail) noexcept
{
    auto* st = active().timeStretcher.get();

    if (st == nullptr || count < 1)
        return;

    st->requestedOutput = count;
    const auto inputs = inputCountFor (count);

    if (trackVoice.tailPending.load())
        feedTailSilence (*st, inputs);
    else
        readTrackVoiceSource (inputs, quiet, armTail);

    applyGainStage (sourceSamples);
    stretchSliceToOutput (destination, offset, count);
}

void TrackVoiceRenderer::feedTailSilence (const VoiceTimeStretcher& st, int inputs) noexcept
{
    source.setSize (juce::jlimit (1, 2, st.channels), inputs, false, false, true);
    source.clear();
    sourceSamples = inputs;
}

void TrackVoiceRenderer::stopAfterTail (juce::AudioBuffer<float>& out, int count) noexcept
{
    stopVoice();
    status.trackVoiceStatus.finished = true;

    for (int c = 0; c < out.getNumChannels(); ++c)
        out.clear (c, 0, count);
}

void TrackVoiceRenderer::stopVoice() noexcept
{
    auto& voice = trackVoice;
    voice.tailPending = false;
    voice.tailSamplesLeft = 0;
    status.trackVoiceStatus.finished = false;
    status.trackVoiceStatus.stopping = true;
    activeTrackControl.stopActiveTrackPlayback();
    status.trackVoiceStatus.stopping = false;
    voice.skipPlay = false;
    status.trackVoiceStatus.skipPlay = false;
    voice.voicePlaying = false;
    voice.tailLength = voice.tailReadIndex = voice.tailCrossfadeStart = 0;
    endOutgoing();

    // A chop or a play-through that ended stays silent until something starts it again.
    voice.stopped = true;
    status.playbackStopped = true;
}

// The start fade runs its whole length across as many blocks as it takes, from where the priming
// left it.
void TrackVoiceRenderer::applyStartFade (juce::AudioBuffer<float>& buffer, int offset, int count) noexcept
{
    auto& voice = trackVoice;
    const auto declick = declickSamples();
    const auto n = juce::jmin (count, declick - voice.declickDone);

    if (n < 1)
        return;

    GainRamp::apply (buffer, offset, n, voice.declickDone, 1, declick);
    voice.declickDone += n;
}

//==============================================================================
void TrackVoiceRenderer::renderBlock (juce::AudioBuffer<float>& out) noexcept
{
    auto& voice = trackVoice;
    auto& t = active();
    voice.rackDoneThisBlock = false;
    racksRun = 0;
    const auto offset = voice.sliceStartOffset;

    switch (voice.startState.load())
    {
        case TrackVoiceState::started:
        {
            const auto reversalOk = ! settings.reversalRunning || t.reversePlay;

            if (activeTrackControl.isTrackPlayable (activeTrack) && ! isBusy() && reversalOk && ! voice.stopped.load())
                renderTrackVoice (out, 0);
            else
            {
                out.clear();
                voice.voicePlaying = false;
            }

            voice.companion = 0;
            voice.startState = TrackVoiceState::idle;
            break;
        }

        case TrackVoiceState::startRequested:
        {
            out.clear();

            // A reverse switch that waited for the fade-out is made instead of the restart, when
            // the model still asks for it.
            if (std::exchange (voice.reverseSwitchPending, false)
                && TriggerSupport::reverseWanted (session, activeTrack, t.isReversed))
            {
                voice.voicePlaying = false;
                voice.startState = TrackVoiceState::idle;
                voice.companion = 0;
                voice.reverseSwitchDue = true;
                break;
            }

            t.playhead = juce::jlimit (0, t.recordedBuffer.getNumSamples(), t.playhead.load());

            if (startTrackVoice (out.getNumChannels(), nullptr, 0))
            {
                voice.voicePlaying = true;
                voice.startState = TrackVoiceState::started;
            }
            else if (warmUp.pending)
            {
                // The restart's warm-up goes on in the next block.
            }
            else
            {
                voice.voicePlaying = false;
                voice.startState = TrackVoiceState::idle;
                voice.companion = 0;
            }
            break;
        }

        default:
            renderTrackVoice (out, offset);
            break;
    }
}

void TrackVoiceRenderer::renderTrackVoice (juce::AudioBuffer<float>& out, int startOffset) noexcept
{
    auto& voice = trackVoice;
    auto& t = active();
    const auto block = out.getNumSamples();
    const auto busy = isBusy();
    const auto reversal = settings.reversalRunning;
    const auto playing = voice.voicePlaying.load();

    // A track without audio, a busy engine or a reversal the voice cannot follow stops it now.
    const auto stopNow = ! activeTrackControl.isTrackPlayable (activeTrack) || busy || (reversal && ! t.reversePlay) ? true
                                                                                                          : voice.stopped.load();
    const auto restartPending = voice.startState.load() == TrackVoiceState::waiting && playing;
    // While a reversal runs, a voice that plays on backwards through the old audio fades when it
    // stops; one without reversePlay is cut. Outside a stop or restart nothing fades.
    const auto declickStop = (stopNow || restartPending) && playing && (reversal ? t.reversePlay : ! busy);

    if (stopNow && ! declickStop)
    {
        // A stop while a retriggered chop warms up fades out the playback that still sounds.
        const auto fadeOutgoing = voice.stopped.load() && ! busy && ! reversal && activeTrackControl.isTrackPlayable (activeTrack);
        stopWithoutFade (out, fadeOutgoing);
        return;
    }

    // A seek while playing fades out here and restarts at its target next block.
    const auto declick = declickSamples();
    resetWaveformMarkers();
    const auto seekNow = voice.seekPending.load() && ! declickStop && playing && voice.seekPending.exchange (false);

    // A seek while a retriggered chop warms up fades out the playback that still sounds, as a stop
    // does, and the voice starts at the target in the next block, as a playing voice's seek.
    if (! playing && voice.outgoingSounds && voice.seekPending.exchange (false))
    {
        fadeOutOutgoing (out);
        abandonWarmUp();
        endOutgoing();
        restartAtSeekTarget();
        return;
    }

    // A voice that is not playing starts in this block, from the trigger's offset.
    if (! playing)
    {
        voice.voicePlaying = startTrackVoice (out.getNumChannels(), &out, startOffset);
        finishTrackVoiceStop (out, block, declick, declickStop, restartPending, false);
        return;
    }

    const auto body = voice.tailPending.load() ? renderTailBlock (out, declick, declickStop) : renderPlayingBlock (out);

    if (body == BlockBody::voiceEnded)
        return;

    // Fade out for a stop, a restart or a seek.
    bool fadedOut = false;
    bool deferredElsewhere = false;

    if (declickStop || seekNow)
    {
        const auto n = juce::jmin (block, declick);
        GainRamp::fadeOut (out, block - n, n);
        fadedOut = true;
        deferredElsewhere = voice.deferredTrack >= 0 && voice.deferredTrack != activeTrack;
    }

    // The rest of the start fade; the rack and the limiter see the faded block.
    applyStartFade (out, 0, block);
    processActiveTrackRack (out, 0, block, false);

    // The release ended inside this block: what the rack and the limiter hand out is the end
    // of the ramp and stays; the silence after it follows from the limiter's delay line.
    if (body == BlockBody::releaseEnded)
    {
        stopVoice();
        return;
    }

    if (seekNow)
        restartAtSeekTarget();

    // A stop fades the block's end out, unless the fade above already did and no other track waits.
    finishTrackVoiceStop (out, block, declick, declickStop, restartPending, fadedOut && ! deferredElsewhere);
}

// Stopped without a fade: silence, and a seek waiting for the next start is placed; with
// `fadeOutgoing` the playback before a retrigger still sounding fades out over the block.
void TrackVoiceRenderer::stopWithoutFade (juce::AudioBuffer<float>& out, bool fadeOutgoing) noexcept
{
    auto& voice = trackVoice;

    if (fadeOutgoing)
        fadeOutOutgoing (out);
    else
        out.clear();

    abandonWarmUp();

    applyPendingSeek();

    voice.tailPending = false;
    voice.tailSamplesLeft = 0;
    voice.voicePlaying = false;
    voice.tailLength = voice.tailReadIndex = voice.tailCrossfadeStart = 0;
    endOutgoing();
    voice.sliceReleasing = false;

    if (voice.startState.load() == TrackVoiceState::waiting)
        voice.startState = TrackVoiceState::idle;

    voice.companion = 0;
}

// The block holds only the playback before a retrigger, when it still sounds, fading out over the
// block through the rack and the limiter.
void TrackVoiceRenderer::fadeOutOutgoing (juce::AudioBuffer<float>& out) noexcept
{
    out.clear();

    if (! trackVoice.outgoingSounds)
        return;

    const auto block = out.getNumSamples();
    mixOutgoing (out, 0, block, -1);
    const auto n = juce::jmin (block, declickSamples());
    GainRamp::fadeOut (out, block - n, n);
    processActiveTrackRack (out, 0, block, false);
}

// Tail: the stretcher and the limiter empty out on silence, and its last block fades out.
TrackVoiceRenderer::BlockBody TrackVoiceRenderer::renderTailBlock (juce::AudioBuffer<float>& out, int declick,
                                                                   bool declickStop) noexcept
{
    auto& voice = trackVoice;
    const auto block = out.getNumSamples();

    if (voice.tailSamplesLeft < 1)
    {
        stopAfterTail (out, block);
        return BlockBody::voiceEnded;
    }

    renderChunk (out, 0, block, false, false);
    mixOutgoing (out, 0, block, 0);
    const auto releaseFinished = applySliceRelease (out, 0, block);

    if (voice.tailSamplesLeft <= block && ! declickStop)
    {
        const auto n = juce::jmin (block, declick);
        GainRamp::fadeOut (out, block - n, n);
    }

    voice.tailSamplesLeft = juce::jmax (0, voice.tailSamplesLeft - block);
    return releaseFinished ? BlockBody::releaseEnded : BlockBody::playing;
}

// Playing: the source is read, stretched and released for the whole block; a source that ended
// ends the voice.
TrackVoiceRenderer::BlockBody TrackVoiceRenderer::renderPlayingBlock (juce::AudioBuffer<float>& out) noexcept
{
    auto& voice = trackVoice;
    const auto block = out.getNumSamples();
    auto* st = active().timeStretcher.get();
    const auto inputs = inputCountFor (block);

    if (st != nullptr)
        st->requestedOutput = block;

    const auto read = readTrackVoiceSource (inputs, false, true);

    if (inputs != 0 && read < 1)
    {
        out.clear();
        voice.tailPending = false;
        voice.tailSamplesLeft = 0;
        voice.voicePlaying = false;
        return BlockBody::voiceEnded;
    }

    applyGainStage (sourceSamples);
    stretchSliceToOutput (out, 0, block);
    mixOutgoing (out, 0, block, 0);
    return applySliceRelease (out, 0, block) ? BlockBody::releaseEnded : BlockBody::playing;
}

// Seek: the next block restarts at the target.
void TrackVoiceRenderer::restartAtSeekTarget() noexcept
{
    auto& voice = trackVoice;

    if (auto* stretcher = active().timeStretcher.get())
        stretcher->reset();

    voice.tailPending = false;
    voice.tailSamplesLeft = 0;
    voice.voicePlaying = false;
    movePlayheadTo (voice.seekTarget.load());
}

bool TrackVoiceRenderer::startTrackVoice (int outputChannels, juce::AudioBuffer<float>* out, int startOffset) noexcept
{
    // A cold start still warming up from earlier blocks goes on; anything else begins anew.
    if (! continuesWarmUp() && ! beginStart (out != nullptr))
        return false;

    // The warm-up within the block's budget; the voice stays silent until it is done.
    const auto warmed = warmUp.pending;

    if (warmed && ! advanceSliceWarmUp())
    {
        if (out != nullptr)
            holdUntilWarm (*out);

        return false;
    }

    fillLimiterLookahead (outputChannels);

    // A start made ahead of its block (after a restart's fade-out) stops here.
    if (out == nullptr)
    {
        active().timeStretcher->requestedOutput = shape.blockSize;
        return true;
    }

    // Done in its start block it sounds at its note's sample, else from the start of this block.
    const auto late = warmed && warmUp.startBlock != blockState.serial;
    return renderFirstBlock (*out, late ? 0 : startOffset);
}

// The voice reset and its audible start found; a chop started from its beginning (`keyable`)
// restores the stretcher state that an earlier start with the same key left, any other start
// begins its warm-up. False when nothing can start.
bool TrackVoiceRenderer::beginStart (bool keyable) noexcept
{
    auto& t = active();
    auto* st = t.timeStretcher.get();
    abandonWarmUp();
    resetForStart();

    // Without a stretcher or audio nothing can start.
    if (st == nullptr || t.stretcherChannels < 1 || trackLength() < 1)
        return false;

    const auto start = audibleStart();
    PrimedStateKey key;
    const auto keyed = keyable && makePrimedStateKey (start, key);

    if (keyed && restorePrimedSlice (key))
        return true;

    warming = {};
    warming.start = start;
    warming.track = activeTrack;
    warming.sliceSerial = t.slice.serial;
    warming.generation = t.audioGeneration.load();
    warming.keyed = keyed;
    warming.key = key;
    warmUp.begin (blockState.serial);
    return true;
}

// The warm-up's work as the pieces' runner takes it; `capture` keeps the state when it is done.
struct TrackVoiceRenderer::WarmUpSteps
{
    TrackVoiceRenderer& renderer;
    bool capture = false;

    int seek() noexcept { return renderer.seekSlice (renderer.warming.start); }
    int runIn (int most) noexcept { return renderer.runSliceIn (most); }
    bool startFirstHop() noexcept { return renderer.active().timeStretcher->warmUpSpreadLeavingDrawnSteps(); }

    // The generator goes back to the voice's own.
    void finish() noexcept
    {
        auto& stretcher = *renderer.active().timeStretcher;
        stretcher.randomState = stretcher.savedRandomState;

        if (capture)
            renderer.captureWarmedUp();
    }
};

// A retrigger's warm-up is spread like any cold start's: the outgoing playback plays on until the
// new chop sounds.
bool TrackVoiceRenderer::advanceSliceWarmUp() noexcept
{
    WarmUpSteps steps { *this, true };
    const auto done = warmUp.advance (*active().timeStretcher, blockState.warmUpBudget, steps);
    noteWarmUpLeftOff();
    return done;
}

// What the voice held when the warm-up's last piece ran: a start placed since (a trigger, a seek,
// a reset of the stretcher, new audio or rates) differs from it in one of these.
void TrackVoiceRenderer::noteWarmUpLeftOff() noexcept
{
    const auto& t = active();
    const auto* st = t.timeStretcher.get();
    warming.stretcher = st;
    warming.playhead = t.playhead.load();
    warming.readPosition = trackVoice.playheadIsReadPosition;
    warming.channels = st->channels;
    warming.timeRatio = st->timeRatio;
    warming.semitones = st->semitones;
    warming.lastInputOffset = st->getLastInputOffset();
    warming.validUntil = st->getValidUntilIndex();
}

bool TrackVoiceRenderer::continuesWarmUp() const noexcept
{
    if (! warmUp.pending || warming.track != activeTrack)
        return false;

    const auto& t = active();
    const auto* st = t.timeStretcher.get();
    return st != nullptr && st == warming.stretcher && t.slice.serial == warming.sliceSerial
        && t.audioGeneration.load() == warming.generation && t.playhead.load() == warming.playhead
        && trackVoice.playheadIsReadPosition == warming.readPosition && st->channels == warming.channels
        && st->timeRatio == warming.timeRatio && st->semitones == warming.semitones
        && st->getLastInputOffset() == warming.lastInputOffset && st->getValidUntilIndex() == warming.validUntil
        && trackLength() >= 1;
}

// Gives up a warm-up under way (its stretcher's generator back as it was); true when one was.
bool TrackVoiceRenderer::abandonWarmUp() noexcept
{
    const auto wasPending = warmUp.pending;

    if (auto* st = wasPending ? tracks[(size_t) warming.track].timeStretcher.get() : nullptr; st == warming.stretcher && st != nullptr)
        warmUp.abandon (*st);

    warmUp = {};
    return wasPending;
}

// While the start warms up the voice is silent, but for the playback a retrigger took over from:
// that plays on, through the rack and the limiter as a sounding voice's blocks go.
void TrackVoiceRenderer::holdUntilWarm (juce::AudioBuffer<float>& out) noexcept
{
    out.clear();

    if (! trackVoice.outgoingSounds)
        return;

    mixOutgoing (out, 0, out.getNumSamples(), -1);
    processActiveTrackRack (out, 0, out.getNumSamples(), false);
}

// A start that wrapped its loop while warming up depends on more than its key, and so does one
// whose rates changed while it was spread.
void TrackVoiceRenderer::captureWarmedUp() noexcept
{
    auto& t = active();
    const auto& st = *t.timeStretcher;
    const auto& key = warming.key;

    if (warming.keyed && ! t.slice.wrapped && ! t.inLoopCrossfade && st.timeRatio == key.timeRatio
        && st.semitones == key.pitchSemitones)
        primedStates.capture (*t.timeStretcher, activeTrack, key, sliceProgress(), activeTrack, t.audioGeneration.load());

    warming.keyed = false;
}

// Reset; the playback a retrigger took over from plays on into this start.
void TrackVoiceRenderer::resetForStart() noexcept
{
    auto& voice = trackVoice;
    auto& t = active();
    t.crossfade.clear();
    t.inLoopCrossfade = false;
    voice.postStopGain = t.slice.active ? t.slice.velocityGain : 1.0f;
    voice.postStopMuteArmed = false;
}

// The start the listener hears: a position still holding a read position of earlier playback is
// moved back by what the stretcher and the limiter held in flight before this start.
int TrackVoiceRenderer::audibleStart() noexcept
{
    auto& t = active();
    const auto& slice = t.slice;
    auto* st = t.timeStretcher.get();
    const auto length = trackLength();
    const auto backwards = slice.active ? slice.reverse : t.reversePlay;
    const auto limiterLag = limiterLatency();
    const auto block = st->getBlockSamples();
    const auto interval = st->getIntervalSamples();
    const auto half = block / 2;
    const auto latencyBefore = block - half + (st->splitComputation ? interval : 0);
    const auto factorBefore = (double) st->timeRatio;
    st->setSplitComputation (blockState.splitComputation);

    const auto lo = slice.active ? juce::jlimit (0, length, slice.startFrame) : 0;
    const auto hi = slice.active ? juce::jlimit (0, length, slice.endFrame) : length;
    auto q = juce::jlimit (0, length, t.playhead.load());

    if (trackVoice.playheadIsReadPosition)
    {
        const auto back = half + (int) std::rint ((latencyBefore + limiterLag) / juce::jmax (factorBefore, 1.0e-6));
        q = juce::jlimit (lo, hi, backwards ? q + back : q - back);
    }

    return q;
}

// Fill the limiter's lookahead so that the first audible sample is the start.
void TrackVoiceRenderer::fillLimiterLookahead (int outputChannels) noexcept
{
    auto& voice = trackVoice;
    const auto limiterLag = limiterLatency();
    const auto declick = declickSamples();
    voice.declickDone = 0;

    if (voice.limiterRunning || processors.outputLimiters == nullptr)
        return;

    auto& limiters = *processors.outputLimiters;
    resetLookaheadLimiters (limiters.begin(), limiters.end());

    if (limiterLag > 0)
    {
        const auto n = juce::jmin (limiterLag, chunkCapacity);
        renderChunk (discard, 0, n, true, true);
        GainRamp::apply (discard, 0, juce::jmin (declick, n), 0, 1, juce::jmax (1, declick));
        voice.declickDone = limiterLag;
        auto view = viewOf (discard, outputChannels, 0, n);
        processActiveTrackRack (view, 0, n, true);
    }
}

// The first block, from the trigger's offset on; false when the slice's release already ended
// in it.
bool TrackVoiceRenderer::renderFirstBlock (juce::AudioBuffer<float>& out, int startOffset) noexcept
{
    auto& voice = trackVoice;
    const auto declick = declickSamples();
    const auto blockLength = out.getNumSamples();
    const auto o = juce::jlimit (0, juce::jmax (0, blockLength - 1), startOffset);

    for (int c = 0; c < out.getNumChannels(); ++c)
        out.clear (c, 0, o);

    const auto rest = blockLength - o;
    renderChunk (out, o, rest, false, true);

    if (! trackVoice.outgoingSounds)
        applyStartFade (out, o, rest);
    else
        voice.declickDone = declick;   // the retrigger crossfade brings the start in instead

    // The playback the start takes over from fades out from the start's first sample.
    mixOutgoing (out, 0, blockLength, o);

    const auto released = applySliceRelease (out, o, rest);

    if (voice.limiterRunning)
        processActiveTrackRack (out, 0, blockLength, false);
    else
        processActiveTrackRack (out, o, rest, false);

    active().timeStretcher->requestedOutput = shape.blockSize;

    if (released)
    {
        stopVoice();
        return false;
    }

    return true;
}

void TrackVoiceRenderer::shapePreRoll (juce::AudioBuffer<float>& preRoll, int offset, int count, int64_t progress,
                                       int64_t regionLength, const MonoChopSlice& slice, const EngineBlockSettings& settings,
                                       double sampleRate) noexcept
{
    ChopEnvelope::applyChopFades (preRoll, offset, count, progress, regionLength, slice.chop.envelope, settings.chopFadeInSeconds,
                                  settings.chopFadeOutSeconds, sampleRate);

    if (slice.loop)
        ChopEnvelope::applyLoopingEnvelope (preRoll, offset, count, slice.envelopePosition, slice.chop.envelope, sampleRate);
    else
        ChopEnvelope::applyChopEnvelope (preRoll, offset, count, progress, regionLength, slice.chop.envelope, sampleRate);

    if (slice.currentGain != 1.0f)
        preRoll.applyGain (offset, count, slice.currentGain);
}

// The whole warm-up, its pieces run one after another as the audio thread runs them.
void TrackVoiceRenderer::warmUpSlice (int start, const VoiceSourceReader::Source& from) noexcept
{
    warmUpSource = from;
    warming = {};
    warming.start = start;
    warmUp.begin (blockState.serial);
    WarmUpBudget unmeasured;
    unmeasured.measured = false;
    WarmUpSteps steps { *this, false };
    warmUp.advance (*active().timeStretcher, unmeasured, steps);
    warmUpSource = {};
}

// The seek with the pre-roll, shaped like the chop itself, then the fixed generator state for the
// run-in, so that every warm-up of the same start leaves the same state (the state a primed start
// restores). Returns the run-in: the stretcher's output latency.
int TrackVoiceRenderer::seekSlice (int start) noexcept
{
    auto& t = active();
    auto& slice = t.slice;
    auto* st = t.timeStretcher.get();
    const auto from = readSource();
    const auto length = trackLength();
    const auto backwards = slice.active ? slice.reverse : t.reversePlay;
    const auto lo = slice.active ? juce::jlimit (0, length, slice.startFrame) : 0;
    const auto hi = slice.active ? juce::jlimit (0, length, slice.endFrame) : length;
    const auto span = preRoll.getNumSamples();
    const auto half = st->getBlockSamples() / 2;
    const auto readStart = backwards ? start - half : start + half;

    // The audio that precedes the read start in the direction of play.
    int first = 0, to = 0;

    if (! backwards)
    {
        const auto limit = slice.active ? juce::jmax (0, slice.startFrame) : 0;
        first = juce::jmax (limit, readStart - span);
        to = juce::jmin (readStart, length);
    }
    else
    {
        const auto upper = slice.active ? juce::jmin (length, slice.endFrame) : length;
        first = juce::jmax (0, readStart);
        to = juce::jmin (readStart + span, upper);
    }

    preRoll.clear();
    const auto count = juce::jmax (0, to - first);

    if (count > 0 && ! from.isSilent())
    {
        VoiceSourceReader::copy (preRoll, span - count, from, first, count, backwards);

        if (slice.active)
        {
            const auto b = backwards ? hi : lo;
            shapePreRoll (preRoll, span - count, count, backwards ? b - (to - 1) : first - b, hi - lo, slice, settings, shape.sampleRate);
        }

        if (! settings.disableGainReduction)
            preRoll.applyGain (span - count, count, gainStage);
    }

    st->reset();
    st->seek (preRoll);

    st->savedRandomState = st->randomState;
    st->randomState = PrimedStateCache::warmUpRandomState;
    t.playhead = juce::jlimit (0, length, readStart);
    trackVoice.playheadIsReadPosition = true;
    return stretcherOutputLatency();
}

// A chunk of the run-in, of at most the largest block, into the discard buffer.
int TrackVoiceRenderer::runSliceIn (int most) noexcept
{
    const auto n = juce::jmin (chunkCapacity, juce::jmax (1, shape.maxBlockSize), most);
    renderChunk (discard, 0, n, true, true);
    return n;
}

bool TrackVoiceRenderer::makePrimedStateKey (int start, PrimedStateKey& key) const noexcept
{
    const auto& t = active();
    const auto& slice = t.slice;
    const auto* st = t.timeStretcher.get();
    const auto length = t.recordedBuffer.getNumSamples();

    if (st == nullptr || processors.outputLimiters == nullptr || trackVoice.playheadIsReadPosition
        || trackVoice.tailPending.load() || trackVoice.tailSamplesLeft != 0 || trackVoice.skipPlay.load()
        || start != juce::jlimit (0, length, slice.reverse ? slice.endFrame : slice.startFrame))
        return false;

    if (! makeSliceKey ({ slice, t.recordedBuffer, st->channels, st->timeRatio, st->semitones, st->splitComputation,
                          st->getBlockSamples(), st->getIntervalSamples(), limiterLatency(), false },
                        settings, shape, key))
        return false;

    primedStates.hashContent (key, t.recordedBuffer, activeTrack, t.audioGeneration.load(), st->getBlockSamples(),
                              st->getIntervalSamples());
    return true;
}

bool TrackVoiceRenderer::makeSliceKey (const SliceStart& start, const EngineBlockSettings& settings,
                                       const EngineProcessors::Shape& shape, PrimedStateKey& key) noexcept
{
    const auto& slice = start.slice;
    const auto& audio = start.audio;
    const auto length = audio.getNumSamples();

    if (! slice.active || slice.wrapped || slice.currentGain != slice.targetGain)
        return false;

    return PrimedKeys::make ({ 0, juce::jlimit (1, 2, start.channels), audio, shape.sampleRate, juce::jmax (1, shape.maxBlockSize),
                               juce::jlimit (0, length, slice.reverse ? slice.endFrame : slice.startFrame), slice.startFrame,
                               slice.endFrame, slice.reverse, slice.loop, start.timeRatio, start.semitones, slice.chop.envelope,
                               slice.envelopePosition, slice.currentGain, start.outputLookahead, start.splitComputation,
                               start.blockSamples, start.intervalSamples, start.hashContent },
                             settings, key);
}

bool TrackVoiceRenderer::restorePrimedSlice (const PrimedStateKey& key) noexcept
{
    auto& t = active();
    auto* slot = primedStates.findReady (key);

    if (slot == nullptr)
    {
        ++primedStates.counters.misses;
        return false;
    }

    // A snapshot that does not fit the stretcher is warmed up and captured anew, as after a miss.
    if (! primedStates.restore (*slot, *t.timeStretcher, activeTrack))
        return false;

    const auto& progress = slot->progress;
    t.playhead = progress.readPosition;
    trackVoice.playheadIsReadPosition = progress.playheadIsReadPosition != 0;
    trackVoice.tailPending = progress.tailPending != 0;
    trackVoice.tailSamplesLeft = progress.tailSamplesLeft;
    t.slice.envelopePosition = progress.envelopePosition;
    t.slice.wrapped = progress.sliceWrapped != 0;
    t.inLoopCrossfade = progress.inLoopCrossfade != 0;
    t.slice.currentGain = progress.currentGain;
    return true;
}

PrimedVoiceProgress TrackVoiceRenderer::sliceProgress() const noexcept
{
    const auto& t = active();
    return { t.playhead.load(), (uint8_t) (trackVoice.playheadIsReadPosition ? 1 : 0),
             (uint8_t) (trackVoice.tailPending.load() ? 1 : 0), trackVoice.tailSamplesLeft, t.slice.envelopePosition,
             (uint8_t) (t.slice.wrapped ? 1 : 0), (uint8_t) (t.inLoopCrossfade ? 1 : 0), t.slice.currentGain };
}

//==============================================================================
// The playing voice's playback moves to the outgoing stretcher and plays on there, block by block,
// until the retriggered chop sounds and then under its crossfade. A retrigger while an earlier
// playback still fades out first renders the rest of that fade, for the playback that took over
// from it to crossfade from as it did.
void TrackVoiceRenderer::keepOutgoingPlayback() noexcept
{
    auto& t = active();
    auto& spare = processors.outgoingStretcher;

    // A chop still warming up has not sounded: the playback before it goes on under the next one.
    if (trackVoice.outgoingSounds && ! outgoing.fadeBegun)
        return;

    if (trackVoice.outgoingSounds)
        settleOutgoingFade();

    if (t.timeStretcher == nullptr || spare == nullptr || trackLength() < 1)
        return;

    // The primed cache pins a state still being copied in by the track's stretcher.
    auto& playing = *t.timeStretcher;

    if (playing.getPendingState() != nullptr)
        playing.continuePendingStateLoad (1, 1);

    matchSettings (*spare, playing);
    outgoing.take (t, trackVoice, spare);
    outgoing.track = activeTrack;
    outgoing.audioGeneration = t.audioGeneration.load();
}

// The stretcher the new chop plays in takes the playing one's settings and generator, so that it
// plays as that one would have: every start then resets or restores it.
void TrackVoiceRenderer::matchSettings (VoiceTimeStretcher& to, const VoiceTimeStretcher& from) noexcept
{
    to.prepare (from.channels, from.sampleRate);   // at the same rate at most the channel count switches
    to.setSplitComputation (from.splitComputation);
    to.setPitchSemitones (from.semitones, from.timeRatio);
    to.requestedOutput = from.requestedOutput;
    to.inputFraction = from.inputFraction;
    to.randomState = from.randomState;
    to.savedRandomState = from.savedRandomState;
    to.randomStateParked = from.randomStateParked;
}

// The rest of the outgoing playback's crossfade into the other tail buffer, as the remainder the
// voice's playback crossfades from (the outgoing playback's own remainder is read meanwhile).
void TrackVoiceRenderer::settleOutgoingFade() noexcept
{
    auto& voice = trackVoice;
    const auto buffer = 1 - outgoing.remainderBuffer();
    const auto from = outgoing.fadeDone;
    const auto length = outgoing.fadeLength;

    if (renderOutgoing (retriggerTails[(size_t) buffer], from, length - from))
    {
        voice.tailBuffer = buffer;
        voice.tailLength = length;
        voice.tailReadIndex = from;
        voice.tailCrossfadeStart = 0;
    }

    endOutgoing();
}

void TrackVoiceRenderer::endOutgoing() noexcept
{
    // The hop the outgoing stretcher began for output after its fade is never heard.
    if (auto* spare = processors.outgoingStretcher.get(); spare != nullptr && trackVoice.outgoingSounds)
    {
        spare->resetSplitState();
        spare->producedOutput = false;
    }

    trackVoice.outgoingSounds = false;
    outgoing.fadeBegun = false;
    outgoing.fadeLength = outgoing.fadeDone = 0;
}

void TrackVoiceRenderer::followStemSwitch (int track, const juce::AudioBuffer<float>& previous, int32_t previousGeneration,
                                           float seconds) noexcept
{
    if (outgoingCrossfade (track) == nullptr || outgoing.audioGeneration != previousGeneration)
        return;

    const auto& t = tracks[(size_t) track];
    outgoing.audioGeneration = t.audioGeneration.load();
    outgoing.followBufferSwap (previous, t.reversePlay, seconds);
}

const RetriggerCrossfade* TrackVoiceRenderer::outgoingCrossfade (int track) const noexcept
{
    return trackVoice.outgoingSounds && outgoing.track == track ? &outgoing.ownCrossfade() : nullptr;
}

// `count` samples of the outgoing playback into `destination` from `offset`, in chunks of the
// largest block, with its release and its own remainder; false (the rest silent) when its track
// can no longer be read. It reads its own track, also after the voice moved to another one.
bool TrackVoiceRenderer::renderOutgoing (juce::AudioBuffer<float>& destination, int offset, int count) noexcept
{
    const juce::ScopedValueSetter<bool> onItsTrack (renderingOutgoing, true);
    auto& t = active();
    auto& spare = processors.outgoingStretcher;

    if (outgoing.audioGeneration != t.audioGeneration.load() || spare == nullptr || trackLength() < 1)
    {
        destination.clear (offset, count);
        return false;
    }

    outgoing.exchange (t, trackVoice, spare);
    auto& st = *t.timeStretcher;
    const auto chunk = juce::jmin (chunkCapacity, juce::jmax (1, shape.maxBlockSize));
    auto readable = true;

    for (int done = 0; done < count;)
    {
        const auto n = juce::jmin (chunk, count - done);
        st.requestedOutput = n;
        const auto inputs = inputCountFor (n);

        // A chop whose source has ended still sounds from the stretcher: that tail is what fades out.
        if (trackVoice.tailPending.load())
            feedTailSilence (st, inputs);
        else
            readTrackVoiceSource (inputs, true, true);

        if (inputs > 0 && sourceSamples == 0)
        {
            destination.clear (offset + done, count - done);
            readable = false;
            break;
        }

        applyGainStage (sourceSamples);
        stretchSliceToOutput (destination, offset + done, n);
        applySliceRelease (destination, offset + done, n);
        mixRetriggerTail (destination, offset + done, n);
        done += n;
    }

    st.requestedOutput = shape.blockSize;
    outgoing.exchange (t, trackVoice, spare);
    return readable;
}

// The outgoing playback mixed into `count` samples of `buffer` from `offset`: added whole until
// `fadeFrom` (the first sample of the chop that took over; -1 none in these samples, and a fade
// under way goes on from the first), crossfaded out from there under the retrigger crossfade.
void TrackVoiceRenderer::mixOutgoing (juce::AudioBuffer<float>& buffer, int offset, int count, int fadeFrom) noexcept
{
    if (! trackVoice.outgoingSounds || count < 1)
        return;

    if (fadeFrom >= 0 && ! outgoing.fadeBegun)
    {
        outgoing.fadeBegun = true;
        outgoing.fadeLength = juce::jmax (0, (int) std::lround (settings.retriggerCrossfadeSeconds * shape.sampleRate));
        outgoing.fadeDone = 0;
    }
    else if (outgoing.fadeBegun)
    {
        fadeFrom = 0;
    }

    const auto whole = outgoing.fadeBegun ? juce::jmin (count, fadeFrom) : count;
    const auto n = outgoing.fadeBegun ? juce::jmin (count, whole + outgoing.fadeLeft()) : count;
    const auto channels = juce::jmin (outgoingWork.getNumChannels(), buffer.getNumChannels());
    outgoingWork.setSize (outgoingWork.getNumChannels(), n, false, false, true);
    const auto readable = renderOutgoing (outgoingWork, 0, n);
    const auto fadeLength = outgoing.fadeLength;
    const auto fadeDone = outgoing.fadeDone;

    for (int c = 0; c < channels; ++c)
    {
        const auto* from = outgoingWork.getReadPointer (c);
        auto* x = buffer.getWritePointer (c, offset);

        for (int j = 0; j < whole; ++j)
            x[j] += from[j];

        for (int j = whole; j < n; ++j)
            x[j] = retriggerCrossfade (x[j], from[j], fadeDone + j - whole + 1, fadeLength);
    }

    if (outgoing.fadeBegun)
        outgoing.fadeDone += n - whole;

    if (! readable || (outgoing.fadeBegun && outgoing.fadeLeft() <= 0))
        endOutgoing();
}
