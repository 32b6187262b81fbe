#include "RenderPass.h"

#include "engine/voice/ActiveTrackControl.h"
#include "BlockRequests.h"
#include "engine/trigger/ChopTriggering.h"
#include "engine/voice/EngineBlockSettings.h"
#include "engine/voice/EngineBlockState.h"
#include "engine/voice/PolyVoiceRenderer.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceRenderer.h"
#include "engine/voice/TrackVoiceState.h"

#include "audio/WrittenPages.h"
#include "core/SessionStatus.h"
#include "effects/NonFiniteGuard.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
    // One silent track's spare rack is reset per block, so that the resets spread over blocks.
    void resetOneSilentRack (EngineProcessors& processors, std::array<bool, numTracks>& requests,
                             std::array<float, numTracks>& gains) noexcept
    {
        for (int t = 0; t < numTracks; ++t)
            if (requests[(size_t) t])
            {
                if (auto& rack = processors.spareRacks[(size_t) t])
                    rack->reset();

                gains[(size_t) t] = 1.0f;
                requests[(size_t) t] = false;
                return;
            }
    }
}

RenderPass::RenderPass (const EngineCore& core, const VoiceSet& voices, const Parts& parts, ActiveTrackControl& control) noexcept
    : RenderPassParts (parts), status (core.status), settings (core.settings), shape (core.shape), blockState (core.blockState), tracks (voices.tracks), trackVoice (voices.trackVoice), polyVoices (voices.polyVoices),
      activeTrack (voices.activeTrack), activeTrackControl (control)
{
}

void RenderPass::prepare (int channels, int maxBlockSize)
{
    capacity = juce::jmax (1, maxBlockSize);
    WrittenPages::setSize (polyMix, juce::jmax (1, channels), capacity);
    WrittenPages::setSize (trackBuffer, juce::jmax (1, channels), capacity);
}

void RenderPass::clipOutput (juce::AudioBuffer<float>& buffer, int samples) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);

        for (int i = 0; i < samples; ++i)
        {
            const auto x = data[i];
            data[i] = x > 0.99f ? 0.99f : (x < -0.99f ? -0.99f : (x == x ? x : 0.0f));
        }
    }
}

//==============================================================================
void RenderPass::renderAudioBlock (juce::AudioBuffer<float>& out) noexcept
{
    // The prepared capacity, not the mix buffer's current length: that follows each block's size.
    const auto blockLength = juce::jmin (out.getNumSamples(), capacity);

    if (blockLength < 1 || out.getNumChannels() < 1 || ! processors.isConstructed())
    {
        out.clear();
        return;
    }

    enterBlock (blockLength);
    blockState.outputChannels = out.getNumChannels();

    // The track voice, from the slice start offset of this block.
    out.clear();
    {
        auto view = juce::AudioBuffer<float> (out.getArrayOfWritePointers(), out.getNumChannels(), 0, blockLength);
        trackVoiceRenderer.renderBlock (view);
    }

    // A reverse switch that waited for the voice's fade-out is made now, before anything else of
    // the block runs.
    if (std::exchange (trackVoice.reverseSwitchDue, false))
        blockRequests.reconcileReverse();

    trackVoice.sliceStartOffset = 0;
    racksRun += trackVoiceRenderer.racksRun;

    renderActiveTrack (out, blockLength);

    resetOneSilentRack (processors, rackResetRequests, polyGains);
    renderPolyVoices (out, blockLength);
    runSplitSteps (blockLength, serviceStretchers());

    // The drum machine and metronome, then the External Record monitor, join the output here.
    if (shape.sampleRate > 0.0)
        addDrumMachineAndMetronome (out, blockLength);

    addRecordMonitor (out, blockLength);

    // What leaves the engine is finite, whether or not the limiter runs.
    auto& statistics = status.renderStatistics;

    if (! NonFiniteGuard::allFinite (out.getArrayOfReadPointers(), out.getNumChannels(), blockLength))
    {
        out.clear();
        ++statistics.nonFiniteBlocks;

        auto& active = tracks[(size_t) activeTrack];

        if (active.effectsRack != nullptr)
            active.effectsRack->reset();

        if (active.reverb != nullptr)
            active.reverb->reset();

        if (active.filteredReverb != nullptr)
            active.filteredReverb->reset();

        auto& limiters = *processors.outputLimiters;
        resetLookaheadLimiters (limiters.begin(), limiters.end());
    }

    if (! settings.disableLimiter)
        clipOutput (out, blockLength);

    publishCompressorMeters();
    statistics.racksRenderedLastBlock = racksRun;
}

void RenderPass::enterBlock (int blockLength) noexcept
{
    racksRun = 0;

    for (auto& record : processors.meterRecords)
    {
        record.blockSamples = blockLength;
        const auto n = (blockLength + record.carriedSamples) / juce::jmax (1, record.columnLength);

        for (int c = 1; c <= juce::jmin (n, CompressorMeterRecord::numColumns - 1); ++c)
        {
            record.levels[(size_t) c] = 0.0f;
            record.gains[(size_t) c] = 1.0f;
        }
    }
}

void RenderPass::renderActiveTrack (juce::AudioBuffer<float>& out, int blockLength) noexcept
{
    auto& limiters = *processors.outputLimiters;
    auto& rack = tracks[(size_t) activeTrack].effectsRack;

    if (trackVoice.rackDoneThisBlock)
    {
        limiterTailSamples = limiters.getLargestLookaheadSamples();
        outputLimiterUsed = true;
    }
    else if (rack != nullptr && rack->hasActiveEffects())
    {
        rack->tailSourceActive = tracks[(size_t) activeTrack].slice.chop.useTailFx
                              && (tracks[(size_t) activeTrack].slice.active || trackVoice.tailSamplesLeft > 0);
        rack->process (out);
        ++racksRun;

        // The rack's own output is what the guard checks.
        if (! NonFiniteGuard::allFinite (out.getArrayOfReadPointers(), out.getNumChannels(), blockLength))
        {
            out.clear();
            rack->reset();
            resetLookaheadLimiters (limiters.begin(), limiters.end());
            ++status.renderStatistics.nonFiniteBlocks;
        }

        if (! settings.disableLimiter)
            analyseLookaheadLimiterPeaks (limiters.begin(), limiters.end(), out);

        limiterTailSamples = limiters.getLargestLookaheadSamples();
        outputLimiterUsed = true;
    }
    else if (! trackVoice.voicePlaying.load() && limiterTailSamples > 0)
    {
        if (! settings.disableLimiter)
            analyseLookaheadLimiterPeaks (limiters.begin(), limiters.end(), out);

        limiterTailSamples -= blockLength;
        outputLimiterUsed = true;
    }
    else
    {
        outputLimiterUsed = false;
    }

    trackVoice.limiterRunning = outputLimiterUsed && (trackVoice.voicePlaying.load() || limiterTailSamples > 0);
}

void RenderPass::clearDisplayUnlessSliceActive() noexcept
{
    polyRenderer.clearPolyVoiceDisplay();

    if (! tracks[(size_t) activeTrack].slice.active)
        status.voiceDisplay.nowPlaying.clear();
}

void RenderPass::freeAllVoices() noexcept
{
    for (auto& v : polyVoices)
        if (v.isOccupied())
        {
            if (v.stretcher != nullptr)
                v.stretcher->reset();

            v.state = PolyVoice::free;
        }
}

void RenderPass::renderPolyVoices (juce::AudioBuffer<float>& out, int blockLength) noexcept
{
    // Work check: with no voice, steal fade or tail sounding, the poly mix stays silent.
    if (! polyPathHasWork())
    {
        stopPolyPath();
        return;
    }

    if (settings.isBusy())
    {
        freeAllVoices();
        triggering.clearKeyHoldState();
        polyRenderer.stealHasContent = false;
        stopPolyPath();
        return;
    }

    // Track by track, each through its own rack.
    const auto channels = juce::jmin (out.getNumChannels(), polyMix.getNumChannels());
    polyMix.setSize (channels, blockLength, false, false, true);
    polyMix.clear();
    bool anyTrack = false;
    bool rendered = false;
    const auto declick = (float) juce::jmax (1.0, std::round (settings.declickFadeSeconds * shape.sampleRate));

    for (int t = 0; t < numTracks; ++t)
        anyTrack = renderPolyTrack (t, channels, blockLength, declick, rendered) || anyTrack;

    const auto stolen = mixStealFade (channels, blockLength);

    if (! anyTrack && ! stolen)
    {
        stopPolyPath();
        return;
    }

    limitPolyMix (out, channels, blockLength);

    if (rendered || stolen)
        polyRenderer.publishPolyVoiceDisplay();
    else
        clearDisplayUnlessSliceActive();
}

bool RenderPass::rackHasWork (int t) const noexcept
{
    const auto& rack = processors.spareRacks[(size_t) t];
    return rack != nullptr && rack->hasActiveEffects() && rack->hasReceivedInput
        && (settings.activePage == 0 || t == settings.shownTrack || polyGains[(size_t) t] > 0.0f);
}

bool RenderPass::trackHasVoice (int t) const noexcept
{
    for (const auto& v : polyVoices)
        if (v.isOccupied() && v.track == t)
            return true;

    return false;
}

bool RenderPass::polyPathHasWork() const noexcept
{
    bool work = polyRenderer.stealHasContent;

    for (int t = 0; t < numTracks && ! work; ++t)
        work = trackHasVoice (t) || rackHasWork (t);

    return work;
}

void RenderPass::resetPolyLimiter() noexcept
{
    if (polyLimiterUsed)
        resetLookaheadLimiters (processors.secondLimiters->begin(), processors.secondLimiters->end());

    polyLimiterUsed = false;
}

void RenderPass::stopPolyPath() noexcept
{
    resetPolyLimiter();
    clearDisplayUnlessSliceActive();
}

// One track's voices through its rack into the poly mix; false when the track has nothing to do
// (its rack is then reset before it is heard again).
bool RenderPass::renderPolyTrack (int t, int channels, int blockLength, float declick, bool& rendered) noexcept
{
    const auto hasVoices = trackHasVoice (t);

    if (! hasVoices && ! rackHasWork (t))
    {
        if (polyGains[(size_t) t] < 1.0f)
            rackResetRequests[(size_t) t] = true;

        return false;
    }

    auto& rack = processors.spareRacks[(size_t) t];

    if (rackResetRequests[(size_t) t])
    {
        if (hasVoices)
        {
            if (rack != nullptr)
                rack->reset();

            polyGains[(size_t) t] = 1.0f;
        }

        rackResetRequests[(size_t) t] = false;
    }

    trackBuffer.setSize (channels, blockLength, false, false, true);
    trackBuffer.clear();

    // A rack that wakes for new voices starts where the first of them starts, not at the
    // block's start: its modulators and ramps then run from the same sample at any block size.
    const auto rackStart = rack != nullptr && hasVoices && ! rack->hasReceivedInput ? firstVoiceStart (t, blockLength) : 0;
    const auto tailFx = renderTrackPolyVoices (t, blockLength, rendered);

    if (rack != nullptr)
        runPolyTrackRack (*rack, hasVoices, tailFx, rackStart, channels, blockLength);

    silenceNonFiniteTrack (t, blockLength);
    applyPolyGain (t, hasVoices, blockLength, declick);

    for (int c = 0; c < channels; ++c)
        polyMix.addFrom (c, 0, trackBuffer, c, 0, blockLength);

    return true;
}

// The track's voices into the track buffer; a voice whose audio was replaced, or whose track can
// no longer play, is freed unheard. True when one of them sends its tail through the effects.
bool RenderPass::renderTrackPolyVoices (int t, int blockLength, bool& rendered) noexcept
{
    const auto& state = tracks[(size_t) t];
    bool tailFx = false;

    for (auto& v : polyVoices)
    {
        if (! v.isOccupied() || v.track != t)
            continue;

        if (v.audioGeneration != state.audioGeneration.load() || ! activeTrackControl.isTrackPlayable (t))
        {
            v.state = PolyVoice::free;
            continue;
        }

        tailFx = tailFx || v.useTailFx;
        polyRenderer.renderVoice (v, trackBuffer, blockLength);
        rendered = true;
    }

    return tailFx;
}

void RenderPass::runPolyTrackRack (EffectsRackProcessor& rack, bool hasVoices, bool tailFx, int rackStart, int channels,
                                   int blockLength) noexcept
{
    rack.tailSourceActive = tailFx;

    if (hasVoices)
        rack.hasReceivedInput = true;

    if (rackStart > 0)
    {
        juce::AudioBuffer<float> woken (trackBuffer.getArrayOfWritePointers(), channels, rackStart, blockLength - rackStart);
        rack.process (woken);
    }
    else
    {
        rack.process (trackBuffer);
    }

    ++racksRun;
}

// A stage of this track produced a non-finite sample: silence it and start it afresh.
void RenderPass::silenceNonFiniteTrack (int t, int blockLength) noexcept
{
    if (NonFiniteGuard::allFinite (trackBuffer.getArrayOfReadPointers(), trackBuffer.getNumChannels(), blockLength))
        return;

    trackBuffer.clear();

    if (auto& rack = processors.spareRacks[(size_t) t])
        rack->reset();

    for (auto& v : polyVoices)
        if (v.isOccupied() && v.track == t)
        {
            if (v.stretcher != nullptr)
                v.stretcher->reset();

            v.state = PolyVoice::free;
        }

    ++status.renderStatistics.nonFiniteBlocks;
}

// Poly gain: quick up, a quarter second down.
void RenderPass::applyPolyGain (int t, bool hasVoices, int blockLength, float declick) noexcept
{
    const auto target = hasVoices || settings.activePage == 0 || t == settings.shownTrack ? 1.0f : 0.0f;
    auto& gain = polyGains[(size_t) t];
    const auto before = gain;

    if (target > gain)
        gain = juce::jmin (1.0f, gain + (float) blockLength / declick);
    else if (target < gain)
        gain = juce::jmax (0.0f, gain - (float) blockLength / (float) juce::jmax (1.0, 0.25 * shape.sampleRate));

    if (before != 1.0f || gain != 1.0f)
        trackBuffer.applyGainRamp (0, blockLength, before, gain);

    if (gain <= 0.0f)
        rackResetRequests[(size_t) t] = true;
}

// The fade of voices stolen this block joins the mix; true when there was one.
bool RenderPass::mixStealFade (int channels, int blockLength) noexcept
{
    if (! polyRenderer.stealHasContent)
        return false;

    const auto& stolen = polyRenderer.stealBuffer;

    for (int c = 0; c < channels; ++c)
        polyMix.addFrom (c, 0, stolen, juce::jmin (c, stolen.getNumChannels() - 1), 0, blockLength);

    polyRenderer.stealHasContent = false;
    return true;
}

// The poly mix through its limiter's peak analysis (unless the limiter is off) into the output; a
// non-finite mix is dropped and the limiter starts afresh.
void RenderPass::limitPolyMix (juce::AudioBuffer<float>& out, int channels, int blockLength) noexcept
{
    auto& second = *processors.secondLimiters;

    if (! settings.disableLimiter)
    {
        analyseLookaheadLimiterPeaks (second.begin(), second.end(), polyMix);
        polyLimiterUsed = true;
    }
    else
    {
        resetPolyLimiter();
    }

    if (! NonFiniteGuard::allFinite (polyMix.getArrayOfReadPointers(), polyMix.getNumChannels(), blockLength))
    {
        polyMix.clear();
        resetLookaheadLimiters (second.begin(), second.end());
        ++status.renderStatistics.nonFiniteBlocks;
    }

    for (int c = 0; c < channels; ++c)
        out.addFrom (c, 0, polyMix, c, 0, blockLength);
}

int RenderPass::firstVoiceStart (int track, int blockLength) const noexcept
{
    auto first = juce::jmax (0, blockLength - 1);

    for (const auto& v : polyVoices)
        if (v.isOccupied() && v.track == track)
            first = juce::jmin (first, juce::jlimit (0, juce::jmax (0, blockLength - 1), v.startOffset));

    return first;
}

RenderPass::StretcherWork RenderPass::serviceStretchers() noexcept
{
    // Each stretcher's counters cover one block: what it had to run at once inside its own
    // processing because the output was due (forced steps), and how often that happened.
    StretcherWork work;
    splitSteps.clear();

    // A restored state still being copied in finishes at once when its stretcher did not run, as
    // the copy is spread over process calls; a voice that is gone drops it.
    const auto service = [&] (VoiceTimeStretcher* stretcher, int index, bool keep)
    {
        if (index >= 0)
            primedStates.servicePin (index, stretcher, stretcher != nullptr && stretcher->producedOutput, keep);

        if (stretcher == nullptr)
            return;

        work.forcedSteps += stretcher->forcedSteps;
        work.catchUps += stretcher->catchUps;
        stretcher->forcedSteps = 0;
        stretcher->catchUps = 0;
        stretcher->hopsStarted = 0;

        const auto ran = stretcher->producedOutput;
        stretcher->producedOutput = false;

        if (ran && stretcher->splitComputation)
            splitSteps.add (*stretcher);
    };

    for (int t = 0; t < numTracks; ++t)
        service (tracks[(size_t) t].timeStretcher.get(), t, true);

    for (int s = 0; s < numPolyVoices; ++s)
        service (polyVoices[(size_t) s].stretcher, PrimedStateCache::firstVoiceStretcher + s, polyVoices[(size_t) s].isOccupied());

    // The track voice's playback before a retrigger, while it plays on (it holds no primed state).
    service (processors.outgoingStretcher.get(), -1, false);

    return work;
}

void RenderPass::runSplitSteps (int blockLength, const StretcherWork& work) noexcept
{
    const auto steps = splitSteps.run (blockLength, blockState.voiceStarts > 0, work.catchUps);
    splitStepsRun = steps;
    auto& statistics = status.renderStatistics;
    const auto inThisBlock = (int) juce::jmin<int64_t> (std::numeric_limits<int>::max(), steps + work.forcedSteps);

    if (inThisBlock > statistics.mostSplitStepsInOneBlock.load())
        statistics.mostSplitStepsInOneBlock = inThisBlock;

    if (work.forcedSteps > 0)
        statistics.forcedStepsTotal += work.forcedSteps;
}

void RenderPass::addDrumMachineAndMetronome (juce::AudioBuffer<float>& out, int blockLength) noexcept
{
    drums.render (out, blockLength, shape.sampleRate);
}

void RenderPass::addRecordMonitor (juce::AudioBuffer<float>& out, int blockLength) noexcept
{
    captureMonitor.render (out, blockLength, shape.sampleRate);
}

void RenderPass::publishCompressorMeters() noexcept
{
    auto& rings = status.compressorMeterRings;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& record = processors.meterRecords[(size_t) t];
        auto& ring = rings.tracks[(size_t) t];
        const auto columnLength = juce::jmax (1, record.columnLength);
        const auto total = record.blockSamples + record.carriedSamples;
        const auto completed = juce::jmin (total / columnLength, CompressorMeterRecord::numColumns);
        auto index = ring.writtenIndex();

        const auto toDb = [] (float value)
        {
            if (value <= 0.0f)
                return -60.0f;

            const auto db = 20.0f * std::log10 (value);
            return db < -60.0f ? -60.0f : db;
        };

        for (int c = 0; c < completed; ++c)
            index = ring.put (index, toDb (record.levels[(size_t) c]), toDb (record.gains[(size_t) c]));

        ring.publish (index);

        if (total / columnLength >= CompressorMeterRecord::numColumns)
        {
            record.carriedSamples = 0;
            record.levels.fill (0.0f);
            record.gains.fill (1.0f);
        }
        else
        {
            record.carriedSamples = total - completed * columnLength;
            record.levels[0] = record.levels[(size_t) completed];
            record.gains[0] = record.gains[(size_t) completed];
        }
    }
}
