/*
 * Joins the voice parts into one owner and carries out the steps that span them. The constructor
 * hands the renderers, stem modes and primed-state builders the same core and voices bundles, so
 * they all work on the state held here. The audio-thread methods stop or retune the active track,
 * copy session settings into the realtime state and feed the stretchers. Primed-state work is
 * posted instead: preparePrimedStates and requestPrimedStateBuild each post one flagged job, which
 * ends in preparePrimedStorage or buildRequestedPrimedStates on the message thread. exportFacts
 * reads published snapshots, not the live tracks.
 */
#include "VoiceLayer.h"

#include "TriggerSupport.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

// Members are initialised in the order the class declares them, whatever the order of this list.
// The queues must therefore stay declared before posts, and core and voices after what they bundle
// and before the renderers and builders that take them.
VoiceLayer::VoiceLayer (SessionModel& session, SessionStatus& status, const std::shared_ptr<RealtimeManager>& aliveToken,
                        ActiveTrackControl& control)
    : posts (aliveToken, messageThreadQueue, audioThreadTasks, taskScheduler),
      core { session, status, settings, shape, blockState, posts },
      voices { tracks, trackVoice, polyVoices, activeTrack },
      polyRenderer (core, voices, control, primedStates),
      trackVoiceRenderer (core, processors, voices, control, primedStates),
      stemModes (core, voices, trackVoiceRenderer, freeBins),
      primedBuilder (primedStates, core, voices, control),
      primedWorkers (primedStates, core, voices, control)
{
}

//==============================================================================
void VoiceLayer::stopActiveTrackPlayback() noexcept
{
    auto& state = tracks[(size_t) activeTrack];
    state.slice = {};
    state.inLoopCrossfade = false;
    state.crossfade.clear();
    trackVoice.sliceReleasing = false;
    trackVoice.sliceReleaseOffset = trackVoice.sliceReleaseLength = trackVoice.sliceReleaseRemaining = 0;
    core.status.voiceDisplay.nowPlaying.clear();

    // The keyboards keep the last triggered chop's key lit until the track's playback stops.
    for (auto& record : core.status.voiceDisplay.lastTriggered)
        record.clear();

    // What the stretcher still holds of the slice keeps the slice's velocity gain until it is out.
    if (trackVoice.postStopGain != 1.0f && ! trackVoice.postStopMuteArmed && state.timeStretcher != nullptr)
    {
        const auto& st = *state.timeStretcher;
        const auto block = st.getBlockSamples();
        // Counts the output samples the held input can still produce: half a block as it stands,
        // one interval more with split computation, and the other half stretched by the time
        // ratio. With a block of 4096, an interval of 1024, split computation and a ratio of 1.5
        // that is 2048 + 1024 + 3072 = 6144.
        trackVoice.postStopSamplesLeft = juce::jmax (0, block - block / 2 + (st.splitComputation ? st.getIntervalSamples() : 0)
                                                        + (int) ((float) (block / 2) * st.timeRatio));
        // Once armed, a second stop skips this branch, so it cannot restart the countdown.
        trackVoice.postStopMuteArmed = true;
    }
}

void VoiceLayer::pushActiveStretcherValues() noexcept
{
    auto& state = tracks[(size_t) activeTrack];
    // Cleared even without a stretcher, so the request does not stay pending.
    state.stretcherValuesChanged = false;

    if (state.timeStretcher != nullptr)
        state.timeStretcher->setPitchSemitones (state.effectivePitch.load(), state.effectiveTimeRatio.load());
}

void VoiceLayer::syncTrackPlaybackSettings (int track) noexcept
{
    auto& state = tracks[(size_t) juce::jlimit (0, numTracks - 1, track)];
    const auto values = TriggerSupport::trackSettings (core.session, track);
    state.speedSemitones = values.speedSemitones;
    state.pitchSemitones = values.pitchSemitones;
    state.tempoOffset = values.tempoOffset;
    state.originalTempo = values.originalTempo;

    // Zero offsets give the track's own pitch and ratio. Any chop offsets that were in the
    // effective values are overwritten here.
    float semitones = 0.0f, ratio = 1.0f;
    TriggerSupport::computeEffectivePlayback (values, 0.0f, 0.0f, 0.0f, semitones, ratio);
    state.effectivePitch = semitones;
    state.effectiveTimeRatio = ratio;

    if (state.timeStretcher != nullptr)
        state.timeStretcher->setPitchSemitones (semitones, ratio);
}

// Unlike syncTrackPlaybackSettings, this leaves the effective pitch, the time ratio and the
// stretcher as they are, so a playing chop keeps its offsets.
void VoiceLayer::copyActiveTrackSettings() noexcept
{
    auto& active = tracks[(size_t) activeTrack];
    const auto values = TriggerSupport::trackSettings (core.session, activeTrack);
    active.speedSemitones = values.speedSemitones;
    active.pitchSemitones = values.pitchSemitones;
    active.originalTempo = values.originalTempo;
    active.tempoOffset = values.tempoOffset;
}

bool VoiceLayer::isTrackPlayable (int track) const noexcept
{
    return tracks[(size_t) juce::jlimit (0, numTracks - 1, track)].hasPlayableAudio();
}

//==============================================================================
void VoiceLayer::pickUpRackSettings() noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = tracks[(size_t) t];
        auto& spare = processors.spareRacks[(size_t) t];

        // The seen revision stays untouched here, so the settings are still picked up in a later
        // block once both racks exist.
        if (track.effectsRack == nullptr || spare == nullptr)
            continue;

        const auto& rackSettings = core.session.tracks[(size_t) t].effectsRack.take();

        if (rackSettings.revision == track.rackRevisionSeen)
            continue;

        // Both racks are set under one seen revision. Setting only one would leave the other
        // behind until the next change.
        track.effectsRack->setParameters (rackSettings);
        spare->setParameters (rackSettings);
        track.rackRevisionSeen = rackSettings.revision;
    }
}

void VoiceLayer::resetActiveReverbUnit() noexcept
{
    auto& active = tracks[(size_t) activeTrack];

    // Type 1 is the plain reverb unit and every other value falls to the filtered one. A unit that
    // does not exist is skipped.
    if (settings.activeReverbType == 1)
    {
        if (active.reverb != nullptr)
            active.reverb->reset();
    }
    else if (active.filteredReverb != nullptr)
    {
        active.filteredReverb->reset();
    }
}

void VoiceLayer::markTracksForResample() noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = tracks[(size_t) t];
        // Assigned rather than only set, so an old mark is also taken away from the active track
        // and from tracks without recorded audio or a positive rate.
        track.needsResample = t != activeTrack && track.recordedBuffer.getNumSamples() > 0 && track.audioSampleRate > 0.0f;
    }
}

// The voice stretchers and track 0's stretcher must exist before this call. The voices keep plain
// pointers to stretchers that the processors own, so it has to run again whenever those are
// replaced.
void VoiceLayer::prepareVoiceBuffers()
{
    for (int v = 0; v < numPolyVoices; ++v)
        polyVoices[(size_t) v].stretcher = processors.voiceStretchers[(size_t) v].get();

    // The first voice's stretcher stands for all voices, and track 0's for all tracks, when the
    // work buffers are sized.
    const auto& stretcher = *processors.voiceStretchers[0];
    polyRenderer.prepare (shape.maxBlockSize, stretcher.getBlockSamples() + stretcher.getIntervalSamples());
    const auto& trackStretcher = *tracks[0].timeStretcher;
    trackVoiceRenderer.prepare (shape.channelCount, shape.maxBlockSize, shape.sampleRate,
                                trackStretcher.getBlockSamples() + trackStretcher.getIntervalSamples());
}

PrimedStateCache::Stretchers VoiceLayer::primedStretchers() noexcept
{
    PrimedStateCache::Stretchers stretchers {};

    for (int t = 0; t < numTracks; ++t)
        stretchers[(size_t) t] = tracks[(size_t) t].timeStretcher.get();

    // Voice stretchers follow at firstVoiceStretcher, so voice 2 sits at firstVoiceStretcher + 2.
    // Saved states are matched by these positions, so the order must not change on one side only.
    for (int v = 0; v < numPolyVoices; ++v)
        stretchers[(size_t) (PrimedStateCache::firstVoiceStretcher + v)] = processors.voiceStretchers[(size_t) v].get();

    return stretchers;
}

//==============================================================================
template <typename Job>
void VoiceLayer::postPrimedJob (std::atomic<bool>& posted, Job&& job) noexcept
{
    // The exchange tests and claims the flag in one step. While a job is on its way, further
    // requests are dropped, not queued.
    if (posted.exchange (true))
        return;

    // A job that cannot be posted now is asked for again by the next block.
    if (! posts.toMessageThread ([&posted, job]
                                 {
                                     // The flag falls only after the job is done, so a second job
                                     // of the same kind cannot be posted while this one runs.
                                     job();
                                     posted = false;
                                 }))
        posted = false;
}

void VoiceLayer::preparePrimedStates() noexcept
{
    primedStates.engineSampleRate = (float) shape.sampleRate;

    if (! primedStates.needsPreparation (primedStates.engineSampleRate))
        return;

    // The job carries the rate by value. If the engine's rate changes before it runs,
    // needsPreparation is asked again with the new rate by a later call.
    const auto rate = primedStates.engineSampleRate;
    postPrimedJob (primedPreparationPosted, [this, rate] { preparePrimedStorage (rate); });
}

void VoiceLayer::preparePrimedStorage (float rate)
{
    // The build workers reserve the slots, several at once, and keep them topped up while they run.
    primedStates.prepareStorage (rate, primedWorkers.enabled ? 0 : PrimedStateCache::numSlots);
    primedWorkers.wake();
}

void VoiceLayer::requestPrimedStateBuild() noexcept
{
    postPrimedJob (primedBuildPosted, [this] { buildRequestedPrimedStates(); });
}

void VoiceLayer::buildRequestedPrimedStates()
{
    // Hashing comes before the builds of this pass. The workers are woken before buildRequested,
    // so they can build alongside it instead of waiting for it to return.
    primedStates.contentHashes.hashWanted (sharedAudio);
    primedWorkers.wake();
    primedBuilder.buildRequested();
}

//==============================================================================
void VoiceLayer::reapFreedMemory()
{
    freeBins.reap();
    sharedAudio.sweep();
}

ExportFacts VoiceLayer::exportFacts() const
{
    ExportFacts facts;

    for (int t = 0; t < numTracks; ++t)
    {
        // What the audio thread last published: the audio, its rate, depth, orientation and the
        // stems it holds belong to one installation or switch, whatever it does meanwhile.
        const auto audio = sharedAudio.snapshot (t);
        auto& f = facts.tracks[(size_t) t];
        f.hasAudio = audio.hasPlayableAudio();
        f.lengthFrames = f.hasAudio ? audio.playable->getNumSamples() : 0;
        f.sourceSampleRate = (double) audio.facts.sampleRate;
        f.fileSampleRate = (double) audio.facts.fileSampleRate;
        // A depth of zero or less counts as 16 bits.
        f.sourceBitDepth = audio.facts.bitDepth > 0 ? audio.facts.bitDepth : 16;
        f.reversed = audio.facts.reversed;

        // A stem or combination plays in the full mix's place, at its length and rate.
        f.heldStemSelection = audio.facts.stemSelection;
        f.stemBufferFrames = f.heldStemSelection != 0 ? f.lengthFrames : 0;

        // The first track that holds a stem and has audio sets the common stem rate. If track 2
        // holds one at 48000 and track 5 one at 44100, the result stays 48000.
        if (f.heldStemSelection != 0 && f.hasAudio && facts.stemSampleRate <= 0.0)
            facts.stemSampleRate = f.sourceSampleRate;
    }

    return facts;
}
