/*
 * Joins the voice, trigger and job layers around one audio block. It settles the shape the
 * processors work in, fills the drum and monitor inputs of the render pass, passes cancels, rate
 * changes and view requests on to blockRequests, and publishes a status frame for readers. The
 * changes found by decideBlockShape are what serveCancelsAndRateChange acts on, so the shape is
 * decided first. The waveform setters write positions that the next published frame picks up.
 */
#include "BlockLayer.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

BlockLayer::BlockLayer (VoiceLayer& voiceLayer, TriggerLayer& triggerLayer, JobLayer& jobs, const EngineControls& controls)
    : blockRequests (voiceLayer.core, voiceLayer.voices,
                     { voiceLayer.processors, triggerLayer.triggering, jobs.imports, jobs.importQueue, jobs.reversal, jobs.resampling },
                     controls.activeTrack),
      renderPass (voiceLayer.core, voiceLayer.voices,
                  { voiceLayer.processors, voiceLayer.trackVoiceRenderer, voiceLayer.polyRenderer, voiceLayer.primedStates, triggerLayer.triggering, blockRequests },
                  controls.activeTrack),
      voice (voiceLayer), trigger (triggerLayer), session (voiceLayer.core.session), status (voiceLayer.core.status)
{
}

//==============================================================================
// Each track's stretcher channel count and the shape of this block's processing. Inside the audio
// callback a new rate, channel count or largest block is only noted: the prepared shape stays until
// the host prepares again, so nothing is allocated here.
EngineProcessors::Changes BlockLayer::decideBlockShape (bool preparing, int reverbTypeBefore) noexcept
{
    // This is a reference to the stored shape, so the comparisons below see the previous values
    // until next is assigned to it.
    auto& shape = voice.shape;

    EngineProcessors::Changes changes;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = voice.tracks[(size_t) t];

        // A track without audio keeps the channel count it had, so emptying it does not by itself
        // report a change.
        if (track.recordedPosition.load() == 0)
            continue;

        // The stretcher works in mono or stereo: more than two channels count as 2, none as 1.
        const auto channels = track.recordedBuffer.getNumChannels() >= 2 ? 2 : 1;

        if (channels != track.stretcherChannels)
        {
            changes.trackChannels = true;
            changes.activeTrackChannels = changes.activeTrackChannels || t == voice.activeTrack;
        }

        // Stored even while construction is pending, so the processors are then built for the
        // current count.
        track.stretcherChannels = channels;
    }

    // Read after the loop, which may just have updated the active track's count.
    recordedChannelCount = voice.tracks[(size_t) voice.activeTrack].stretcherChannels;

    EngineProcessors::Shape next;
    next.sampleRate = (double) status.sampleRate.load();
    next.channelCount = juce::jmax (1, status.numChannels.load());
    next.blockSize = status.currentBlockSize.load();
    next.maxBlockSize = juce::jmax (1, status.maxBlockSize.load());

    // With construction still to come, a change of track channels needs no separate handling and
    // the comparisons are skipped. The new shape is still stored below.
    if (dspConstructionPending)
    {
        changes.trackChannels = changes.activeTrackChannels = false;
    }
    else
    {
        changes.rate = next.sampleRate != shape.sampleRate;
        changes.channelCount = next.channelCount != shape.channelCount;
        changes.blockSize = next.blockSize != shape.blockSize;
        changes.maxBlockSize = next.maxBlockSize != shape.maxBlockSize;
        // The caller passes the reverb type from before its settings were refreshed, since only
        // the new one can be read here.
        changes.reverbType = voice.settings.activeReverbType != reverbTypeBefore;
    }

    // Prepared at 44100 with the host now reporting 48000, the shape stays at 44100,
    // shapeChangePending is set and no rate change is returned. The current block size is not held
    // back and goes through with its own change flag.
    if (! preparing && ! dspConstructionPending && changes.shape())
    {
        shapeChangePending = true;
        next.sampleRate = shape.sampleRate;
        next.channelCount = shape.channelCount;
        next.maxBlockSize = shape.maxBlockSize;
        changes.rate = changes.channelCount = changes.maxBlockSize = false;
    }

    shape = next;
    // Follows the shape just settled, which may be the held one, and not the rate in the status.
    voice.sampleRate = (float) shape.sampleRate;

    // Only a prepare takes up the noted shape, so only then is the note cleared.
    if (preparing)
        shapeChangePending = false;

    return changes;
}

// The drum machine runs while the click track is on; with its sync switch on and a host that reports
// a transport, only while the host plays. The machine's block comes from its mailbox.
void BlockLayer::copyClickTrackAndMonitor() noexcept
{
    auto& hostTransport = trigger.hostTransport;

    const auto& machine = session.drumMachine.take();
    const auto& click = session.clickTrack;
    const auto enabled = click.enabled.load();

    DrumSequencer::Inputs inputs;
    // Sync takes effect only when the host reports a position; otherwise the machine runs on the
    // click switch alone.
    inputs.syncedToHost = machine.syncToDaw && hostTransport.positionKnown;
    // The condition groups as synced and enabled together. Enabled and synced follows the host's
    // transport, enabled without sync runs, and with the click off both branches give false.
    inputs.running = inputs.syncedToHost && enabled ? hostTransport.isPlaying : enabled;
    inputs.hostPlaying = hostTransport.isPlaying;
    inputs.hostPositionKnown = hostTransport.ppqKnown;
    inputs.hostBpm = hostTransport.bpm;
    inputs.hostQuarterNotes = hostTransport.ppqPosition;
    inputs.tempo = click.bpm.load();
    inputs.volume = click.volume.load();
    inputs.metronome = machine.isMetronome;
    inputs.swing = machine.swing;
    inputs.snareIsClap = machine.snareIsClap;
    inputs.stepCount = machine.stepCount;
    inputs.pattern = machine.pattern;
    renderPass.drums.beginBlock (inputs, machine.selectionRevision);

    // The monitor switch and gain are read once here, so the render pass works with one pair of
    // values for the block.
    renderPass.captureMonitor.monitoring = status.externalRecord.monitorEnabled.load();
    renderPass.captureMonitor.monitorGain = status.externalRecord.monitorGain.load();
}

// Export and import cancels, then a rate change (which resamples the tracks) and the active slice's
// live values.
void BlockLayer::serveCancelsAndRateChange (const EngineProcessors::Changes& changes) noexcept
{
    blockRequests.serveCancels();

    // The flag is raised but not lowered here, so a rate change noted earlier is not lost when
    // this block brings none.
    if (changes.rate)
        blockRequests.rateChanged = true;

    blockRequests.serveRateChange();
    // Refreshed last, once cancels and the rate change have been served.
    trigger.liveParameters.refreshActiveSlice();
}

// Re-imports, stop requests, skip-play and the reverse switch that the views and the state
// restore left as flags.
void BlockLayer::serveViewRequests() noexcept
{
    blockRequests.serveReimport();
    blockRequests.serveStopRequests();
    blockRequests.serveSkipPlayAndReverse();
}

// Collects the values in a local frame and publishes it in one step at the end, so readers take a
// whole frame instead of reading the separate atomics. Track and chop numbers are narrowed to
// small integers on the way.
void BlockLayer::publishStatusSnapshot() noexcept
{
    EngineStatusFrame frame;
    frame.blockSerial = voice.blockState.serial;
    frame.activeTrack = voice.activeTrack;
    frame.activeTrackPlayheadPercent = trigger.playbackCommands.getActiveTrackPlayheadPercent();

    const auto& voiceStatus = status.trackVoiceStatus;
    frame.activeTrackLength = voiceStatus.activeTrackLength.load();
    frame.playbackTempo = voiceStatus.playbackTempo.load();
    frame.playbackTransposition = voiceStatus.playbackTransposition.load();
    frame.playingRangeFrom = voiceStatus.playingRangeFrom.load();
    frame.playingRangeTo = voiceStatus.playingRangeTo.load();
    frame.trackVoiceStopping = voiceStatus.stopping.load();
    frame.playbackStopped = status.playbackStopped.load();
    frame.trackVoiceFinished = voiceStatus.finished.load();
    frame.trackTransportPlaying = voice.trackVoice.skipPlay.load();

    const auto& nowPlaying = status.voiceDisplay.nowPlaying;
    // The stored track counts only while the entry is valid; -1 stands for nothing playing.
    frame.nowPlayingTrack = (std::int8_t) (nowPlaying.valid.load() != 0 ? nowPlaying.track.load() : -1);

    for (size_t i = 0; i < frame.voices.size(); ++i)
    {
        const auto& slot = status.voiceDisplay.slots[i];
        auto& shown = frame.voices[i];
        shown.track = (std::int8_t) slot.track.load();
        shown.isSaved = slot.isSaved.load();
        shown.savedIndex = (std::int16_t) slot.savedIndex.load();
        shown.chopIndex = (std::int16_t) slot.chopIndex.load();
        shown.positionPercent = slot.positionPercent.load();
        shown.fromPercent = slot.fromPercent.load();
        shown.toPercent = slot.toPercent.load();
    }

    const auto& last = status.voiceDisplay.lastTriggered[0];
    frame.lastTriggered.track = (std::int8_t) last.track.load();
    frame.lastTriggered.isSaved = last.isSaved.load();
    frame.lastTriggered.savedIndex = (std::int16_t) last.savedIndex.load();
    frame.lastTriggered.chopIndex = (std::int16_t) last.chopIndex.load();
    frame.lastTriggered.fromPercent = last.fromPercent.load();
    frame.lastTriggered.toPercent = last.toPercent.load();
    // The trigger counter goes along as a serial, so a reader can tell a second trigger of the
    // same chop from the first.
    frame.lastTriggered.serial = (std::uint32_t) status.voiceDisplay.triggerCounter.load();

    // Relaxed loads are enough, as each entry is copied for itself and orders no other data.
    for (size_t n = 0; n < frame.heldNotes.size(); ++n)
        frame.heldNotes[n] = status.heldNotes[n].load (std::memory_order_relaxed);

    frame.startsWaiting = trigger.triggering.countWaitingStarts();
    frame.drumStep = (std::int8_t) status.drumStep.load();
    frame.racksRenderedLastBlock = status.renderStatistics.racksRenderedLastBlock.load();
    frame.nonFiniteBlocks = status.renderStatistics.nonFiniteBlocks.load();

    const auto& jobs = status.jobs;
    frame.importRunning = jobs.importRunning.load();
    frame.importProgressPercent = status.importStatus.importProgressPercent.load();
    frame.exportRunning = jobs.exportRunning.load();
    frame.resampleRunning = jobs.resampleRunning.load();
    frame.reverseRunning = jobs.reverseRunning.load();
    frame.chopAnalysisRunning = jobs.chopAnalysisRunning.load();

    for (size_t t = 0; t < (size_t) numTracks; ++t)
    {
        frame.stemSeparationStatus[t] = (std::int8_t) jobs.stemSeparationStatus[t].load();
        // Besides filling the frame, the loop writes each track's current stem mode back into the
        // shared job status.
        status.jobs.stemsPlaying[t] = voice.tracks[t].stemPlaybackMode;
        frame.audioGeneration[t] = voice.tracks[t].audioGeneration.load();
        frame.trackHasAudio[t] = voice.tracks[t].hasPlayableAudio();
        frame.waveforms[t] = { waveformPositions[t].playhead.load(), waveformPositions[t].markerA.load(),
                               waveformPositions[t].markerB.load() };
    }

    statusSnapshot.publish (frame);
}

void BlockLayer::setWaveformPlayhead (int track, float fraction) noexcept
{
    // Both values are clamped: track -1 writes to track 0, and a fraction of 1.2 is stored as 1.
    waveformPositions[(size_t) juce::jlimit (0, numTracks - 1, track)].playhead = juce::jlimit (0.0f, 1.0f, fraction);
}

void BlockLayer::clearWaveformMarkers (int track) noexcept
{
    auto& position = waveformPositions[(size_t) juce::jlimit (0, numTracks - 1, track)];
    // Both markers go to -1, which lies outside the 0 to 1 range of a playhead fraction.
    position.markerA = -1;
    position.markerB = -1;
}

void BlockLayer::setActiveTrackPlayhead (int sample) noexcept
{
    auto& state = voice.tracks[(size_t) voice.activeTrack];
    // The sample is stored as given; only the fraction for the display is clamped.
    state.playhead.exchange (sample);
    voice.trackVoice.playheadIsReadPosition = false;

    const auto length = state.recordedBuffer.getNumSamples();
    // Sample 12000 of 48000 gives 0.25. An empty buffer gives 0, which avoids dividing by zero.
    const auto fraction = length > 0 ? juce::jlimit (0.0f, 1.0f, (float) sample / (float) length) : 0.0f;
    setWaveformPlayhead (voice.activeTrack, fraction);
}

void BlockLayer::sizeSilentRecordings() noexcept
{
    // Uses the prepared rate, and below it the active track's channel count, so decideBlockShape
    // has to run first.
    const auto samples = (int) (initialRecordedSeconds * voice.shape.sampleRate);

    // The recorded position, not the buffer's length, tells whether a track has audio, so recorded
    // tracks are left alone. Buffers that already have the right shape are skipped to avoid a
    // needless resize.
    for (auto& track : voice.tracks)
        if (track.recordedPosition.load() <= 0
            && (track.recordedBuffer.getNumChannels() != recordedChannelCount || track.recordedBuffer.getNumSamples() != samples))
            track.recordedBuffer.setSize (recordedChannelCount, samples);
}
