/*
 * Switches the active track, releases the stems of the track being left and turns stored stem mode
 * codes into usable ones. Switching works on the old track first, while it is still the active
 * one, and only then publishes the new track's length, format and playhead. Whether stems are
 * separated again depends on the released status that discarding them sets.
 */
#include "StemPlaybackModes.h"

#include "RealtimeManager.h"


// Code 18 has mask 2, a single bit at position 1, and becomes 2. Code 19 has mask 3, two stems,
// and stays 19. Codes 16 and 31 hold no stem and all four, so both become 0.
int StemPlaybackModes::normaliseStemMode (int code) noexcept
{
    if (code >= 0 && code <= 4)
        return code;

    if (code < 16 || code > 31)
        return 0;

    const auto mask = code - 16;
    int bits = 0, single = 0;

    for (int b = 0; b < 4; ++b)
        if ((mask & (1 << b)) != 0)
        {
            ++bits;
            single = b + 1;
        }

    if (bits == 1)
        return single;

    return bits == 2 || bits == 3 ? code : 0;
}

void StemPlaybackModes::switchActiveTrack (int track) noexcept
{
    const auto next = juce::jlimit (0, RealtimeManager::numTracks - 1, track);
    const auto old = engine.activeTrack;

    if (next != old)
        discardTrackStemBuffers (old);

    // Called before activeTrack changes, so that it acts on the track being left. It also runs
    // when the same track is selected again, in which case the stems are kept.
    engine.stopActiveTrackPlayback();

    if (auto& rack = engine.tracks[(size_t) old].effectsRack)
        rack->reset();

    engine.activeTrack = next;
    auto& state = engine.tracks[(size_t) next];

    // Stems released when the track was left are separated again when it comes back wanting them.
    const auto requested = normaliseStemMode (engine.session.tracks[(size_t) next].stemMode.stemMode.load());

    if (engine.status.jobs.stemSeparationStatus[(size_t) next].load() == JobFlags::stemsReleased && requested != 0
        && requested != state.stemPlaybackMode)
        engine.queueStartStemSeparation (next);

    // A track that cannot be played reports length 0, which also pulls its playhead to 0.
    // Otherwise a playhead of 48000 in a track of 30000 samples is moved to 30000.
    const auto length = engine.isTrackPlayable (next) ? state.recordedBuffer.getNumSamples() : 0;
    engine.status.trackVoiceStatus.activeTrackLength = length;
    engine.status.trackVoiceStatus.activeTrackSampleRate = state.audioSampleRate;
    engine.status.trackVoiceStatus.activeTrackBitDepth = state.audioBitDepth;
    state.playhead = juce::jlimit (0, length, state.playhead.load());

    auto& voice = engine.trackVoice;
    voice.voicePlaying = false;
    voice.tailPending = false;
    voice.tailSamplesLeft = 0;

    if (state.needsResample)
    {
        if (state.recordedBuffer.getNumSamples() > 0)
            engine.handleResample (next);

        // Cleared even when the buffer is empty, since there is nothing to resample then.
        state.needsResample = false;
    }

    engine.syncTrackPlaybackSettings (next);
}

void StemPlaybackModes::discardTrackStemBuffers (int track) noexcept
{
    auto& state = engine.tracks[(size_t) juce::jlimit (0, RealtimeManager::numTracks - 1, track)];
    bool released = false;

    for (int s = 0; s < TrackRealtimeState::numStemBuffers; ++s)
    {
        auto& buffer = state.stemBuffers[(size_t) s];

        if (buffer.getNumSamples() == 0 || (s == 0 && state.stemPlaybackMode != 0))
            continue;

        // Voices and the track's own crossfade are detached before the buffer is given away,
        // because they would otherwise go on reading from it.
        for (auto& v : engine.polyVoices)
            if (v.previousBuffer == &buffer)
            {
                v.previousBuffer = nullptr;
                v.crossfadeLength = v.crossfadeDone = 0;
            }

        if (state.crossfade.previousBuffer == &buffer)
            state.crossfade.clear();

        engine.freeBins.parkOrRelease (buffer);
        released = true;
    }

    state.stemComboSet = -1;

    // The generation and the status change only if a buffer was really handed over, so a track
    // without stems is not marked as released.
    if (released)
    {
        state.stemGeneration.fetch_add (1);
        engine.status.jobs.stemSeparationStatus[(size_t) track] = JobFlags::stemsReleased;
    }
}

void StemPlaybackModes::updateRequestedModes() noexcept
{

    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        engine.tracks[(size_t) t].requestedStemMode = normaliseStemMode (engine.session.tracks[(size_t) t].stemMode.stemMode.load());
}
