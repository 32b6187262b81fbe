/*
 * Turns waiting build requests into saved stretcher states. buildRequested takes a request,
 * completes its key with a hash of the copied audio and passes it to build, which sets up a
 * private stretcher and the builder's settings from the key. The start is then replayed through
 * the slice or the polyphonic renderer, and the stretcher's state is saved into the slot. The
 * renderers read the builder's settings and shape by reference, so build writes these before
 * either warm-up runs.
 */
#include "PrimedStateBuilder.h"

#include "audio/VoiceTimeStretcher.h"
#include "effects/LookaheadLimiterBank.h"

PrimedStateBuilder::PrimedStateBuilder (PrimedStateCache& primedCache, const EngineCore& engine, const VoiceSet& engineVoices,
                                        ActiveTrackControl& control)
    : cache (primedCache), core { engine.session, engine.status, settings, shape, blockState, engine.posts },
      voices (core, engineVoices, control, primedCache),
      sliceSet { sliceTracks, sliceVoice, engineVoices.polyVoices, sliceTrack },
      slice (core, sliceProcessors, sliceSet, sliceControl, primedCache)
{
}

int PrimedStateBuilder::buildRequested (bool timed)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    // Read once, so a flag that changes during the job does not alter how this job ends.
    const auto atOnce = ! timed || cache.buildAtOnce.load (std::memory_order_acquire);
    int built = 0, taken = 0;

    for (auto& request : cache.requests)
    {
        // Taken by exchanging its state word: another builder may be after the same request.
        auto expected = (int) PrimedBuildRequest::waiting;

        // The expected value is set afresh for each request, because a failed exchange overwrites
        // it with the state it found.
        if (! request.state.compare_exchange_strong (expected, PrimedBuildRequest::building, std::memory_order_acq_rel))
            continue;

        ++taken;

        if (request.targetSlot == nullptr)
        {
            request.state.store (PrimedBuildRequest::idle, std::memory_order_release);
            continue;
        }

        auto& slot = *request.targetSlot;
        // The key gets its content hash here, from the copied frames, and this has to come before
        // the key is copied into the slot, where findReady compares it.
        request.key.contentHash = PrimedKeys::copiedContentHash (request.audio, PrimedKeys::contentChannels (request.key),
                                                                 request.capturedFrames, request.capturedStart);
        slot.ownerTrack = request.track;
        slot.ownerAudioGeneration = request.audioGeneration;

        if (build (request, slot))
        {
            slot.key = request.key;
            // Stored last: a thread that sees ready may read the key, owner and progress at once.
            slot.state.store (PrimedStateSlot::ready, std::memory_order_release);
            ++built;
        }
        else
        {
            // The slot keeps its reserved memory and can be used for another state; whatever a
            // failed build wrote into it stays unpublished.
            slot.state.store (PrimedStateSlot::prepared, std::memory_order_release);
        }

        // Cleared before the request becomes idle, since from then on it may be filled again for
        // another slot.
        request.targetSlot = nullptr;
        request.state.store (PrimedBuildRequest::idle, std::memory_order_release);

        // The clock is checked after a build, so one slow build can overrun the budget. With
        // builds of 3 ms and a budget of 4 ms, the second still starts at 3 ms and the job stops
        // at 6 ms.
        if (! atOnce && juce::Time::getMillisecondCounterHiRes() - t0 >= budgetMs)
            break;
    }

    cache.counters.built += built;
    cache.publishHeld();
    return taken;
}

VoiceTimeStretcher& PrimedStateBuilder::stretcherFor (int channels)
{
    auto& stretcher = sliceTracks[(size_t) (channels - 1)].timeStretcher;

    // The index is the channel count less one, which stays in range because build has already
    // refused counts other than 1 and 2.
    if (stretcher == nullptr)
        stretcher = std::make_unique<VoiceTimeStretcher> (PrimedStateCache::seed);

    return *stretcher;
}

bool PrimedStateBuilder::build (const PrimedBuildRequest& request, PrimedStateSlot& slot)
{
    const auto& key = request.key;
    const auto channels = juce::jmin (key.sourceChannels, key.voiceChannels, request.audio.getNumChannels());

    // Kind 0, the slice, may be mono or stereo, while kind 1, the polyphonic voice, has to be
    // stereo. These checks come first because the stretcher index and the view of the copied audio
    // below rely on them.
    if (! (key.kind == 0 || (key.kind == 1 && key.voiceChannels == 2)) || key.voiceChannels < 1 || key.voiceChannels > 2
        || request.capturedFrames < 1 || key.sourceLength < 1 || channels < 1 || request.capturedFrames > request.audio.getNumSamples())
        return false;

    auto& stretcher = stretcherFor (key.voiceChannels);
    stretcher.prepare (key.voiceChannels, key.sampleRate);
    stretcher.setSplitComputation (key.splitComputation != 0);
    stretcher.setPitchSemitones (key.pitchSemitones, key.timeRatio);

    settings.chopFadeInSeconds = key.defaultFadeInSeconds;
    settings.chopFadeOutSeconds = key.defaultFadeOutSeconds;
    settings.loopCrossfadeSeconds = key.loopCrossfadeSeconds;
    // The key records that the gain stage is present, the setting that it is off, hence the
    // inversion.
    settings.disableGainReduction = key.gainStage == 0;
    shape.sampleRate = key.sampleRate;
    shape.maxBlockSize = shape.blockSize = key.maxBlockSize;

    // The copy, read at the track's own positions.
    const juce::AudioBuffer<float> copy (const_cast<float* const*> (request.audio.getArrayOfReadPointers()), channels,
                                         request.capturedFrames);
    // The length given is the key's source length, not the number of copied frames, while the
    // captured start tells which track frame the copy begins at.
    const VoiceSourceReader::Source source { &copy, request.capturedStart, key.sourceLength };

    if (! (key.kind == 0 ? buildSlice (key, source, slot) : buildPoly (key, source, request.track, slot)))
        return false;

    // Reached after a completed warm-up; if saving fails, the slot goes back to prepared although
    // its progress was already written.
    return stretcher.savePrimedState (slot.snapshot);
}

bool PrimedStateBuilder::buildPoly (const PrimedStateKey& key, const VoiceSourceReader::Source& source, int track,
                                    PrimedStateSlot& slot)
{
    auto& stretcher = stretcherFor (key.voiceChannels);
    const auto window = stretcher.getBlockSamples() + stretcher.getIntervalSamples();

    // Preparing allocates, so it is repeated only when the block size or the stretcher's window
    // differs from the last build.
    if (key.maxBlockSize != preparedBlock || window != preparedWindow)
    {
        voices.prepare (key.maxBlockSize, window);
        preparedBlock = key.maxBlockSize;
        preparedWindow = window;
    }

    PolyVoice v;
    v.stretcher = &stretcher;
    v.track = track;
    v.chopStart = key.chopStart;
    v.chopEnd = key.chopEnd;
    v.position = key.startPosition;
    v.reverse = key.reversed != 0;
    v.loop = key.looping != 0;
    v.envelope = key.envelope;
    v.envelopePosition = key.envelopePosition;
    // Equal current and target gain means no ramp runs during the warm-up, in line with
    // makePrimedStateKey, which gives no key to a start with a running ramp.
    v.gainCurrent = v.gainTarget = key.gain;

    // Refuses a warm-up that read beyond the copied frames, wrapped round its loop or ended inside
    // the loop crossfade.
    if (! voices.warmUp (v, source) || v.wrapped || v.inLoopCrossfade)
        return false;

    slot.progress = PolyVoiceRenderer::primedProgress (v);
    return true;
}

bool PrimedStateBuilder::buildSlice (const PrimedStateKey& key, const VoiceSourceReader::Source& source, PrimedStateSlot& slot)
{
    // The tail of a chop that ends within the warm-up lasts through the output limiters' lookahead.
    auto& limiters = sliceProcessors.outputLimiters;

    if (limiters == nullptr)
        limiters = std::make_unique<LookaheadLimiterBank> (EngineProcessors::outputLookaheadMs);

    if (limiters->getSampleRate() != (double) key.sampleRate)
        limiters->prepare (1, key.sampleRate);

    // A lookahead of 0 in the key stands for a start with the limiter off. Otherwise the bank must
    // give exactly the key's lookahead, or the chop's tail would have a different length from the
    // one the key describes.
    settings.disableLimiter = key.outputLookahead == 0;

    if (key.outputLookahead != 0 && limiters->getLargestLookaheadSamples() != key.outputLookahead)
        return false;

    // One voice channel selects track 0 and two select track 1, as in stretcherFor. build has
    // called that already, so the track's stretcher exists when it is dereferenced below.
    sliceTrack = key.voiceChannels - 1;
    auto& track = sliceTracks[(size_t) sliceTrack];
    const auto window = track.timeStretcher->getBlockSamples() + track.timeStretcher->getIntervalSamples();

    if (key.maxBlockSize != slicePreparedBlock || window != slicePreparedWindow || key.sampleRate != slicePreparedRate)
    {
        slice.prepare (2, key.maxBlockSize, key.sampleRate, window);
        slicePreparedBlock = key.maxBlockSize;
        slicePreparedWindow = window;
        slicePreparedRate = key.sampleRate;
    }

    // The slice as a start from its starting bound leaves it.
    auto& s = track.slice;
    s.active = true;
    s.startFrame = key.chopStart;
    s.endFrame = key.chopEnd;
    s.reverse = key.reversed != 0;
    s.loop = key.looping != 0;
    s.wrapped = false;
    s.chop.envelope = key.envelope;
    s.envelopePosition = key.envelopePosition;
    s.currentGain = s.targetGain = key.gain;
    // Unlike buildPoly's new voice, this track voice is kept from build to build, so crossfade,
    // playhead and tail values left by the last one are cleared before the warm-up.
    track.inLoopCrossfade = false;
    track.reversePlay = false;
    track.crossfade.clear();
    sliceVoice.playheadIsReadPosition = false;
    sliceVoice.tailPending = false;
    sliceVoice.tailSamplesLeft = 0;
    sliceVoice.skipPlay = false;
    sliceVoice.postStopMuteArmed = false;
    sliceVoice.postStopGain = 1.0f;

    slice.warmUpSlice (key.startPosition, source);

    if (s.wrapped || track.inLoopCrossfade)
        return false;

    slot.progress = slice.sliceProgress();
    return true;
}
