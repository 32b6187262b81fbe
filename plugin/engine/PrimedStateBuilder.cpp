/*
 * Turns each waiting build request into a saved stretcher state by replaying a voice start away
 * from live playback. buildRequested walks the requests and passes each one with its reserved slot
 * to build, which copies the request's key into the shared settings and shape, warms up a
 * temporary voice and saves the stretcher's snapshot. The renderer reads those members by
 * reference, so they have to be filled in before the warm-up runs. A slot's fields are written
 * before its state word is stored, since that store hands the slot over.
 */
#include "PrimedStateBuilder.h"

#include "audio/VoiceTimeStretcher.h"

// voices is given references to settings, shape and blockState, so the class must keep declaring
// those three members ahead of it.
PrimedStateBuilder::PrimedStateBuilder (PrimedStateCache& primedCache, const SessionModel& session, SessionStatus& status,
                                        const std::array<TrackRealtimeState, PolyVoiceRenderer::numTracks>& tracks,
                                        const TrackVoiceState& trackVoice,
                                        const std::array<PolyVoice, PolyVoiceRenderer::numVoices>& polyVoices,
                                        ActiveTrackControl& control, const LiveVoiceParameters& liveParameters)
    : cache (primedCache),
      voices (session, status, settings, shape, blockState, tracks, trackVoice, polyVoices, control, liveParameters, primedCache)
{
}

void PrimedStateBuilder::buildRequested()
{
    const juce::ScopedNoDenormals noDenormals;
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    int built = 0;

    for (auto& request : cache.requests)
    {
        // The acquire load comes before any other field is read, so the contents written before
        // the request was marked waiting are visible here.
        if (request.state.load (std::memory_order_acquire) != PrimedBuildRequest::waiting || request.targetSlot == nullptr)
            continue;

        auto& slot = *request.targetSlot;
        slot.ownerTrack = request.track;
        slot.ownerAudioGeneration = request.audioGeneration;

        if (build (request, slot))
        {
            // The key is written only after a successful build and before the release store, so
            // whoever sees ready also sees the matching key, snapshot and progress.
            slot.key = request.key;
            slot.state.store (PrimedStateSlot::ready, std::memory_order_release);
            ++built;
        }
        else
        {
            slot.state.store (PrimedStateSlot::prepared, std::memory_order_release);
        }

        // The pointer is cleared while the request is still held here; after the idle store the
        // request may be refilled, and a late clear would wipe the new target.
        request.targetSlot = nullptr;
        request.state.store (PrimedBuildRequest::idle, std::memory_order_release);

        // Checked after a build, so at least one waiting request is handled per job, however slow.
        // With builds of 3 ms each, the second still starts at 3 ms and the loop ends at 6 ms.
        if (juce::Time::getMillisecondCounterHiRes() - t0 >= budgetMs)
            break;
    }

    cache.counters.built += built;
    cache.publishHeld();
}

VoiceTimeStretcher& PrimedStateBuilder::stretcherFor (int channels)
{
    // Valid for 1 or 2 channels only, which map to index 0 and 1.
    auto& stretcher = stretchers[(size_t) (channels - 1)];

    if (stretcher == nullptr)
        stretcher = std::make_unique<VoiceTimeStretcher> (PrimedStateCache::seed);

    return *stretcher;
}

bool PrimedStateBuilder::build (const PrimedBuildRequest& request, PrimedStateSlot& slot)
{
    const auto& key = request.key;
    // The smallest of the three counts, so the replay reads no channel the copy lacks. A mono
    // source gives 1 here and is still built on the two-channel stretcher.
    const auto channels = juce::jmin (key.sourceChannels, key.voiceChannels, request.audio.getNumChannels());

    // The chop slice's states come from its own starts; only a polyphonic start is replayed here.
    if (key.kind != 1 || key.voiceChannels != 2 || request.capturedFrames < 1 || key.sourceLength < 1 || channels < 1
        || request.capturedFrames > request.audio.getNumSamples())
        return false;

    // The stretcher is reused between requests, so every setting taken from the key is applied
    // again for each build.
    auto& stretcher = stretcherFor (key.voiceChannels);
    stretcher.prepare (key.voiceChannels, key.sampleRate);
    stretcher.setSplitComputation (key.splitComputation != 0);
    stretcher.setPitchSemitones (key.pitchSemitones, key.timeRatio);

    settings.chopFadeInSeconds = key.defaultFadeInSeconds;
    settings.chopFadeOutSeconds = key.defaultFadeOutSeconds;
    settings.loopCrossfadeSeconds = key.loopCrossfadeSeconds;
    settings.disableGainReduction = key.gainStage == 0;
    shape.sampleRate = key.sampleRate;
    shape.maxBlockSize = shape.blockSize = key.maxBlockSize;

    const auto window = stretcher.getBlockSamples() + stretcher.getIntervalSamples();

    // The renderer is prepared again only when the block size or the window differs from the last
    // build, which spares repeated setup for similar requests.
    if (key.maxBlockSize != preparedBlock || window != preparedWindow)
    {
        voices.prepare (key.maxBlockSize, window);
        preparedBlock = key.maxBlockSize;
        preparedWindow = window;
    }

    // A local voice, separate from the engine's voice array, so the replay leaves sounding voices
    // alone. It borrows the stretcher, which the builder keeps.
    PolyVoice v;
    v.stretcher = &stretcher;
    v.track = request.track;
    v.chopStart = key.chopStart;
    v.chopEnd = key.chopEnd;
    v.position = key.startPosition;
    v.reverse = key.reversed != 0;
    v.loop = key.looping != 0;
    v.envelope = { key.attackSeconds, key.decaySeconds, key.sustainLevel, key.releaseSeconds, key.fadeInSeconds, key.fadeOutSeconds };
    v.envelopePosition = key.envelopePosition;
    v.gainCurrent = v.gainTarget = key.gain;

    // The copy, read at the track's own positions.
    const juce::AudioBuffer<float> copy (const_cast<float* const*> (request.audio.getArrayOfReadPointers()), channels,
                                         request.capturedFrames);

    // A start that wrapped or entered its loop crossfade during the warm-up is refused, even if
    // the warm-up itself succeeded.
    if (! voices.warmUp (v, { &copy, request.capturedStart, key.sourceLength }) || v.wrapped || v.inLoopCrossfade)
        return false;

    if (! stretcher.savePrimedState (slot.snapshot))
        return false;

    // Read after the warm-up, because the voice then holds the progress that belongs to the saved
    // snapshot.
    slot.progress = PolyVoiceRenderer::primedProgress (v);
    return true;
}
