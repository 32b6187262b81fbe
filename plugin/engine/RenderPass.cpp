/*
 * Renders one output block in a fixed order: the track voice, the active track's rack and limiter,
 * the polyphonic tracks, the stretchers' deferred work, then the final guard, clip and meters.
 * Each track's poly voices are summed into trackBuffer, pass through its spare rack and gain, and
 * gather in polyMix before joining the output. Poly gains, rack reset requests and the limiter
 * tail carry over from block to block, so a fade or a reset asked for in one block is finished in
 * a later one. The meter records must be opened before the racks run and published after them.
 */
#include "RenderPass.h"

#include "RealtimeManager.h"


#include <cmath>
#include <limits>

// The floors of 1 keep both buffers non-empty even when zero channels or a zero block size is
// passed in.
void RenderPass::prepare (int channels, int maxBlockSize)
{
    polyMix.setSize (juce::jmax (1, channels), juce::jmax (1, maxBlockSize));
    trackBuffer.setSize (juce::jmax (1, channels), juce::jmax (1, maxBlockSize));
}

// A finite sample times zero is zero, while an infinity or NaN gives NaN, which then stays in the
// sum. One comparison per channel is enough, because NaN differs from 0. This relies on strict
// floating-point rules; a fast-math build could remove the test.
bool RenderPass::isFinite (const juce::AudioBuffer<float>& buffer, int samples) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        float probe = 0.0f;

        for (int i = 0; i < samples; ++i)
            probe += data[i] * 0.0f;   // NaN for any non-finite sample

        if (probe != 0.0f)
            return false;
    }

    return true;
}

void RenderPass::clipOutput (juce::AudioBuffer<float>& buffer, int samples) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);

        for (int i = 0; i < samples; ++i)
        {
            // Both range comparisons are false for a NaN, so it reaches x == x, which fails only
            // for a NaN and yields 0. Infinities are caught earlier and become 0.99 or -0.99.
            const auto x = data[i];
            data[i] = x > 0.99f ? 0.99f : (x < -0.99f ? -0.99f : (x == x ? x : 0.0f));
        }
    }
}

//==============================================================================
void RenderPass::renderAudioBlock (juce::AudioBuffer<float>& out) noexcept
{
    const auto blockLength = juce::jmin (out.getNumSamples(), polyMix.getNumSamples());

    if (blockLength < 1 || out.getNumChannels() < 1 || ! engine.processors.isConstructed())
    {
        out.clear();
        return;
    }

    enterBlock (blockLength);
    engine.blockState.outputChannels = out.getNumChannels();

    // 2-3. The track voice, from the slice start offset of this block.
    out.clear();
    {
        auto view = juce::AudioBuffer<float> (out.getArrayOfWritePointers(), out.getNumChannels(), 0, blockLength);
        engine.trackVoiceRenderer.renderBlock (view);
    }
    // The offset holds for a single block, so it is cleared once the track voice has used it;
    // otherwise the next block would start late too.
    engine.trackVoice.sliceStartOffset = 0;
    racksRun += engine.trackVoiceRenderer.racksRun;

    renderActiveTrack (out, blockLength);

    // 5. One silent track's spare rack is reset per block.
    for (int t = 0; t < numTracks; ++t)
        if (rackResetRequests[(size_t) t])
        {
            // Only the first pending track is served before the break, which spreads the cost of
            // several resets over several blocks.
            if (auto& rack = engine.processors.spareRacks[(size_t) t])
                rack->reset();

            // The gain returns to 1 together with the reset, so the next voice starts at full
            // level and the silent track does not ask for another reset because of a low gain.
            polyGains[(size_t) t] = 1.0f;
            rackResetRequests[(size_t) t] = false;
            break;
        }

    renderPolyVoices (out, blockLength);
    // Runs after the track voice and the poly voices, because the service looks at which
    // stretchers produced output in this block.
    runSplitSteps (blockLength, serviceStretchers());

    // 10-11. The drum machine and metronome, then the External Record monitor, join the output here.
    if (engine.shape.sampleRate > 0.0)
        addDrumMachineAndMetronome (out, blockLength);

    addRecordMonitor (out, blockLength);

    // What leaves the engine is finite, whether or not the limiter runs.
    auto& statistics = engine.status.renderStatistics;

    if (! isFinite (out, blockLength))
    {
        // The source of a bad sample is not known at this point, so the whole block is silenced
        // and every stage of the active track that could hold it in its memory is reset, along
        // with the output limiters.
        out.clear();
        ++statistics.nonFiniteBlocks;

        auto& active = engine.tracks[(size_t) engine.activeTrack];

        if (active.effectsRack != nullptr)
            active.effectsRack->reset();

        if (active.reverb != nullptr)
            active.reverb->reset();

        if (active.filteredReverb != nullptr)
            active.filteredReverb->reset();

        auto& limiters = *engine.processors.outputLimiters;
        resetLookaheadLimiters (limiters.begin(), limiters.end());
    }

    if (! engine.settings.disableLimiter)
        clipOutput (out, blockLength);

    publishCompressorMeters();
    statistics.racksRenderedLastBlock = racksRun;
}

// Opens the meter columns this block can reach. Column 0 is left alone because it holds the
// unfinished column from the previous block. With 512 new samples, 100 carried and columns of 256,
// n is 612 / 256 = 2, so columns 1 and 2 are set to level 0 and gain 1.
void RenderPass::enterBlock (int blockLength) noexcept
{
    racksRun = 0;

    for (auto& record : engine.processors.meterRecords)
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

// Takes one of four paths: the rack already ran inside the track voice's rendering, it runs here,
// only the limiter's tail is left to drain, or nothing needs the limiter. The first two rearm the
// tail with the largest lookahead, so the samples still held in the limiters can come out after
// the voice stops.
void RenderPass::renderActiveTrack (juce::AudioBuffer<float>& out, int blockLength) noexcept
{
    auto& limiters = *engine.processors.outputLimiters;
    auto& rack = engine.tracks[(size_t) engine.activeTrack].effectsRack;

    if (engine.trackVoice.rackDoneThisBlock)
    {
        limiterTailSamples = limiters.getLargestLookaheadSamples();
        outputLimiterUsed = true;
    }
    else if (rack != nullptr && rack->hasActiveEffects())
    {
        rack->tailSourceActive = engine.tracks[(size_t) engine.activeTrack].slice.useTailFx
                              && (engine.tracks[(size_t) engine.activeTrack].slice.active || engine.trackVoice.tailSamplesLeft > 0);
        rack->process (out);
        ++racksRun;

        // The rack's own output is what the guard checks.
        if (! isFinite (out, blockLength))
        {
            out.clear();
            rack->reset();
            resetLookaheadLimiters (limiters.begin(), limiters.end());
            ++engine.status.renderStatistics.nonFiniteBlocks;
        }

        // Comes after the guard, so the limiters receive silence rather than the rack's non-finite
        // output.
        if (! engine.settings.disableLimiter)
            analyseLookaheadLimiterPeaks (limiters.begin(), limiters.end(), out);

        limiterTailSamples = limiters.getLargestLookaheadSamples();
        outputLimiterUsed = true;
    }
    else if (! engine.trackVoice.voicePlaying.load() && limiterTailSamples > 0)
    {
        if (! engine.settings.disableLimiter)
            analyseLookaheadLimiterPeaks (limiters.begin(), limiters.end(), out);

        // Counts down even with the limiter disabled. A tail of 200 samples with blocks of 128
        // goes to 72 and then to -56, so two blocks drain it and the third takes the idle path.
        limiterTailSamples -= blockLength;
        outputLimiterUsed = true;
    }
    else
    {
        outputLimiterUsed = false;
    }

    engine.trackVoice.limiterRunning = outputLimiterUsed && (engine.trackVoice.voicePlaying.load() || limiterTailSamples > 0);
}

// The poly display is cleared in any case, but nowPlaying may still describe the active track's
// slice, so it stays while that slice is active.
void RenderPass::clearDisplayUnlessSliceActive() noexcept
{
    engine.polyRenderer.clearPolyVoiceDisplay();

    if (! engine.tracks[(size_t) engine.activeTrack].slice.active)
        engine.status.voiceDisplay.nowPlaying.clear();
}

// Each stretcher is reset before its voice is marked free, so a later voice does not inherit audio
// from the dropped one.
void RenderPass::freeAllVoices() noexcept
{
    for (auto& v : engine.polyVoices)
        if (v.isOccupied())
        {
            if (v.stretcher != nullptr)
                v.stretcher->reset();

            v.state = PolyVoice::free;
        }
}

void RenderPass::renderPolyVoices (juce::AudioBuffer<float>& out, int blockLength) noexcept
{
    auto& renderer = engine.polyRenderer;
    auto& second = *engine.processors.secondLimiters;
    const auto& settings = engine.settings;

    // Tells whether a rack may still be ringing without voices: it needs active effects and
    // earlier input, and its track must be audible, through page 0, by being the shown track, or
    // by a gain that has not yet faded to 0.
    const auto rackHasWork = [&] (int t)
    {
        const auto& rack = engine.processors.spareRacks[(size_t) t];
        return rack != nullptr && rack->hasActiveEffects() && rack->hasReceivedInput
            && (settings.activePage == 0 || t == settings.shownTrack || polyGains[(size_t) t] > 0.0f);
    };

    const auto trackHasVoice = [&] (int t)
    {
        for (const auto& v : engine.polyVoices)
            if (v.isOccupied() && v.track == t)
                return true;

        return false;
    };

    // 6. Work check.
    bool work = renderer.stealHasContent;

    for (int t = 0; t < numTracks && ! work; ++t)
        work = trackHasVoice (t) || rackHasWork (t);

    // The flag limits the reset to the first block after the limiter was used, so idle blocks do
    // not repeat it.
    const auto resetPolyLimiter = [&]
    {
        if (polyLimiterUsed)
            resetLookaheadLimiters (second.begin(), second.end());

        polyLimiterUsed = false;
    };

    if (! work)
    {
        resetPolyLimiter();
        clearDisplayUnlessSliceActive();
        return;
    }

    // While the engine is busy, voices, held keys and leftover stolen audio are dropped together,
    // so none of them resumes when playback is possible again.
    if (settings.isBusy())
    {
        freeAllVoices();
        engine.triggering.clearKeyHoldState();
        renderer.stealHasContent = false;
        resetPolyLimiter();
        clearDisplayUnlessSliceActive();
        return;
    }

    // 7. Track by track.
    const auto channels = juce::jmin (out.getNumChannels(), polyMix.getNumChannels());
    polyMix.setSize (channels, blockLength, false, false, true);
    polyMix.clear();
    bool anyTrack = false;
    bool rendered = false;
    // Fade length in samples, at least 1 because it is used as a divisor. A fade of 0.005 s at
    // 48000 Hz gives 240 samples.
    const auto declick = (float) juce::jmax (1.0, std::round (settings.declickFadeSeconds * engine.shape.sampleRate));

    for (int t = 0; t < numTracks; ++t)
    {
        // Read before stale voices are freed below, so a track that loses its last voice in this
        // block still counts as having voices for the rest of it.
        const auto hasVoices = trackHasVoice (t);

        if (! hasVoices && ! rackHasWork (t))
        {
            if (polyGains[(size_t) t] < 1.0f)
                rackResetRequests[(size_t) t] = true;

            continue;
        }

        anyTrack = true;
        auto& rack = engine.processors.spareRacks[(size_t) t];

        if (rackResetRequests[(size_t) t])
        {
            // A new voice must not start on old effect memory, so the pending reset happens at
            // once. Without voices the track has become audible again before its reset came, so
            // the request is dropped and the ringing fades back in from its current gain.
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

        auto& state = engine.tracks[(size_t) t];
        bool tailFx = false;

        for (auto& v : engine.polyVoices)
        {
            if (! v.isOccupied() || v.track != t)
                continue;

            // The voice was started on another generation of the track's audio, or the track can
            // no longer be played, so it is freed before it reads any samples.
            if (v.audioGeneration != state.audioGeneration.load() || ! engine.isTrackPlayable (t))
            {
                v.state = PolyVoice::free;
                continue;
            }

            tailFx = tailFx || v.useTailFx;
            renderer.renderVoice (v, trackBuffer, blockLength);
            rendered = true;
        }

        if (rack != nullptr)
        {
            // Set before the rack runs, and true if at least one voice rendered in this block uses
            // tail effects.
            rack->tailSourceActive = tailFx;

            if (hasVoices)
                rack->hasReceivedInput = true;

            rack->process (trackBuffer);
            ++racksRun;
        }

        // A stage of this track produced a non-finite sample: silence it and start it afresh.
        if (! isFinite (trackBuffer, blockLength))
        {
            // Checked before the track is added to the mix, so the other tracks keep playing and
            // only this one is silenced.
            trackBuffer.clear();

            if (rack != nullptr)
                rack->reset();

            for (auto& v : engine.polyVoices)
                if (v.isOccupied() && v.track == t)
                {
                    if (v.stretcher != nullptr)
                        v.stretcher->reset();

                    v.state = PolyVoice::free;
                }

            ++engine.status.renderStatistics.nonFiniteBlocks;
        }

        // Poly gain: quick up, a quarter second down.
        const auto target = hasVoices || settings.activePage == 0 || t == settings.shownTrack ? 1.0f : 0.0f;
        // The gain moves linearly by the block's share of the fade. At 48000 Hz a block of 128
        // samples raises it by 128 / 240, about 0.53, with a 240-sample declick, and lowers it by
        // 128 / 12000, about 0.011, so a full fade-out takes 94 blocks. The ramp from the old to
        // the new value avoids a step at the block edge.
        auto& gain = polyGains[(size_t) t];
        const auto before = gain;

        if (target > gain)
            gain = juce::jmin (1.0f, gain + (float) blockLength / declick);
        else if (target < gain)
            gain = juce::jmax (0.0f, gain - (float) blockLength / (float) juce::jmax (1.0, 0.25 * engine.shape.sampleRate));

        if (before != 1.0f || gain != 1.0f)
            trackBuffer.applyGainRamp (0, blockLength, before, gain);

        // Once faded out, the rack is no longer processed, so its leftover memory has to be
        // cleared before the track is heard again.
        if (gain <= 0.0f)
            rackResetRequests[(size_t) t] = true;

        for (int c = 0; c < channels; ++c)
            polyMix.addFrom (c, 0, trackBuffer, c, 0, blockLength);
    }

    // Kept in a local because the flag is cleared below, while the display decision at the end
    // still needs it. Stolen audio joins the mix directly, past the racks and the poly gains.
    const auto stolen = renderer.stealHasContent;

    if (stolen)
    {
        // The channel index is capped at the steal buffer's last channel, so a mono buffer feeds
        // every channel of the mix.
        for (int c = 0; c < channels; ++c)
            polyMix.addFrom (c, 0, renderer.stealBuffer, juce::jmin (c, renderer.stealBuffer.getNumChannels() - 1), 0, blockLength);

        renderer.stealHasContent = false;
    }

    if (! anyTrack && ! stolen)
    {
        resetPolyLimiter();
        clearDisplayUnlessSliceActive();
        return;
    }

    if (! settings.disableLimiter)
    {
        analyseLookaheadLimiterPeaks (second.begin(), second.end(), polyMix);
        polyLimiterUsed = true;
    }
    else
    {
        // With the limiter switched off its history is dropped, so old samples do not come out
        // when it is switched on again.
        resetPolyLimiter();
    }

    // Checked after the limiter, so a bad sample made there is caught as well, before the poly mix
    // reaches the output.
    if (! isFinite (polyMix, blockLength))
    {
        polyMix.clear();
        resetLookaheadLimiters (second.begin(), second.end());
        ++engine.status.renderStatistics.nonFiniteBlocks;
    }

    for (int c = 0; c < channels; ++c)
        out.addFrom (c, 0, polyMix, c, 0, blockLength);

    // A block in which only racks were still ringing has no voice to show, so its display is
    // cleared.
    if (rendered || stolen)
        renderer.publishPolyVoiceDisplay();
    else
        clearDisplayUnlessSliceActive();
}

// Collects the counters of the track and poly stretchers and sets them to zero, so the next block
// starts counting afresh.
RenderPass::StretcherWork RenderPass::serviceStretchers() noexcept
{
    // Each stretcher's counters cover one block: what it had to run at once inside its own
    // processing because the output was due (forced steps), and how often that happened.
    StretcherWork work;
    splitSteps.clear();

    const auto service = [&] (VoiceTimeStretcher* stretcher)
    {
        if (stretcher == nullptr)
            return;

        work.forcedSteps += stretcher->forcedSteps;
        work.catchUps += stretcher->catchUps;
        stretcher->forcedSteps = 0;
        stretcher->catchUps = 0;
        stretcher->hopsStarted = 0;

        // The flag is taken and cleared in one go, so a stretcher that stays idle in the next
        // block is not queued again. Only those that split their computation have steps to hand to
        // the scheduler.
        const auto ran = stretcher->producedOutput;
        stretcher->producedOutput = false;

        if (ran && stretcher->splitComputation)
            splitSteps.add (*stretcher);
    };

    for (int t = 0; t < numTracks; ++t)
        service (engine.tracks[(size_t) t].timeStretcher.get());

    for (auto& voice : engine.polyVoices)
        service (voice.stretcher);

    return work;
}

void RenderPass::runSplitSteps (int blockLength, const StretcherWork& work) noexcept
{
    const auto steps = splitSteps.run (blockLength, engine.blockState.voiceStarts > 0, work.catchUps);
    splitStepsRun = steps;
    auto& statistics = engine.status.renderStatistics;
    // The sum is formed in 64 bits and capped before the cast, so a very large count cannot wrap
    // to a negative int.
    const auto inThisBlock = (int) juce::jmin<int64_t> (std::numeric_limits<int>::max(), steps + work.forcedSteps);

    if (inThisBlock > statistics.mostSplitStepsInOneBlock.load())
        statistics.mostSplitStepsInOneBlock = inThisBlock;

    if (work.forcedSteps > 0)
        statistics.forcedStepsTotal += work.forcedSteps;
}

void RenderPass::addDrumMachineAndMetronome (juce::AudioBuffer<float>&, int) noexcept
{
    // Nothing is added until the engine synthesises the drum machine and the metronome.
}

void RenderPass::addRecordMonitor (juce::AudioBuffer<float>&, int) noexcept
{
    // Nothing is added until the engine monitors External Record input.
}

// Moves the finished columns of each track into its ring and carries the unfinished one over. With
// 612 samples and columns of 256, two columns are published, 100 samples are carried, and column 2
// becomes column 0 for the next block.
void RenderPass::publishCompressorMeters() noexcept
{
    auto& rings = engine.status.compressorMeterRings;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& record = engine.processors.meterRecords[(size_t) t];
        auto& ring = rings.tracks[(size_t) t];
        const auto columnLength = juce::jmax (1, record.columnLength);
        const auto total = record.blockSamples + record.carriedSamples;
        const auto completed = juce::jmin (total / columnLength, CompressorMeterRecord::numColumns);
        auto index = ring.writeIndex.load();

        // Zero has no logarithm, so silence and everything quieter share a floor of -60 dB. A
        // value of 0.5 gives about -6 dB, and 0.0001 would be -80 dB and is raised to -60.
        const auto toDb = [] (float value)
        {
            if (value <= 0.0f)
                return -60.0f;

            const auto db = 20.0f * std::log10 (value);
            return db < -60.0f ? -60.0f : db;
        };

        for (int c = 0; c < completed; ++c)
        {
            ring.levelDb[(size_t) index] = toDb (record.levels[(size_t) c]);
            ring.gainDb[(size_t) index] = toDb (record.gains[(size_t) c]);
            index = (index + 1) % CompressorMeterRings::ringLength;
        }

        // Stored after the columns are written, so a reader that follows the index finds them
        // filled in.
        ring.writeIndex = index;

        if (total / columnLength >= CompressorMeterRecord::numColumns)
        {
            // The block filled every column the record has, so there is no partial column to keep.
            // Reading one at index completed would run past the arrays, and the record starts
            // empty instead.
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
