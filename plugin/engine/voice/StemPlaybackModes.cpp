/*
 * Switches tracks between full mix and stems by exchanging buffers. updateRequestedModes stores
 * the normalised wish, and serveStemSelections compares it with the playing mode each block, then
 * waits, asks for a build or a reorientation through a callback, or calls applyStemPlaybackMode.
 * The playing audio sits in recordedBuffer while the others wait in stemBuffers, and stemComboSet
 * names the combination waiting in the last of these. Crossfades point at a slot in stemBuffers,
 * not at samples, so a slot must not be swapped or released under a running fade.
 */
#include "StemPlaybackModes.h"

#include "FreeBins.h"
#include "PolyVoice.h"
#include "TrackRealtimeState.h"
#include "TrackVoiceRenderer.h"
#include "TrackVoiceState.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/StemSelectionCode.h"
#include "core/StemTable.h"

#include <cmath>

namespace
{
    constexpr int combinationBuffer = TrackRealtimeState::numStemBuffers - 1;
    static_assert (combinationBuffer == numStems + 1, "a stem plays from the buffer of its code, after the full mix's");
    constexpr float stemSwitchFadeSeconds = 0.03f;

    bool isCombination (int code) noexcept
    {
        // The last test drops masks that mean something simpler: 17 holds one stem and becomes
        // that stem's own code, 31 holds all four and becomes 0, while 19 stays a combination.
        return code >= stemCombinationBase && code <= stemCombinationBase + allStemsMask && normaliseStemSelection (code) == code;
    }
}

int StemPlaybackModes::normaliseStemMode (int code) noexcept
{
    return normaliseStemSelection (code);
}

// A result of 0 or more names the slot but does not promise audio in it; serveStemSelections
// checks the length separately.
int StemPlaybackModes::bufferOf (const TrackRealtimeState& state, int code) noexcept
{
    if (isCombination (code))
        return state.stemComboSet == code ? combinationBuffer : -1;

    return code == 0 || isSingleStemCode (code) ? code : -1;
}

bool StemPlaybackModes::voiceFadesFrom (const juce::AudioBuffer<float>& buffer) const noexcept
{
    for (const auto& v : polyVoices)
        if (v.previousBuffer == &buffer)
            return true;

    return false;
}

// The track voice's crossfade from the audio it played reads `buffer` of `track`, or that of its
// playback before a retrigger, which still sounds.
bool StemPlaybackModes::trackVoiceFadesFrom (int track, const juce::AudioBuffer<float>& buffer) const noexcept
{
    const auto* outgoing = trackVoiceRenderer.outgoingCrossfade (track);
    return tracks[(size_t) track].crossfade.previousBuffer == &buffer || (outgoing != nullptr && outgoing->previousBuffer == &buffer);
}

// The shown track's previous switch, or the one of the playback before a retrigger, still fades.
bool StemPlaybackModes::trackVoiceSwitchFades (int track) const noexcept
{
    // A pending fade counts as well, because arm sets no length and isRunning is still false until
    // the fade has been started.
    const auto& xf = tracks[(size_t) track].crossfade;
    const auto* outgoing = trackVoiceRenderer.outgoingCrossfade (track);
    const auto fades = [] (const RetriggerCrossfade& f) { return f.pending || f.isRunning(); };
    return (track == activeTrack && fades (xf)) || (outgoing != nullptr && fades (*outgoing));
}

void StemPlaybackModes::releaseStemBuffer (TrackRealtimeState& state, int index) noexcept
{
    auto& buffer = state.stemBuffers[(size_t) index];

    // No voice may go on fading from memory that is handed away.
    for (auto& v : polyVoices)
        if (v.previousBuffer == &buffer)
        {
            v.previousBuffer = nullptr;
            v.crossfadeLength = v.crossfadeDone = 0;
        }

    freeBins.parkOrRelease (buffer);
    state.stemBufferReversed[(size_t) index] = false;

    // With the code forgotten, bufferOf answers -1 for this combination, so a later wish for it
    // leads to a new build.
    if (index == combinationBuffer)
        state.stemComboSet = -1;

    state.stemChangeCounter.fetch_add (1);
}

void StemPlaybackModes::discardTrackStemBuffers (int track) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    auto& state = tracks[(size_t) track];

    // The full mix stays: while a stem plays it is the only copy of it.
    for (int s = 1; s < TrackRealtimeState::numStemBuffers; ++s)
    {
        auto& buffer = state.stemBuffers[(size_t) s];

        // releaseStemBuffer detaches the poly voices but not the track voice, so a buffer that
        // voice still fades from is kept.
        if (buffer.getNumSamples() == 0 || trackVoiceFadesFrom (track, buffer))
            continue;

        releaseStemBuffer (state, s);
    }

    if (stemBuffersChanged)
        stemBuffersChanged (track);

    auto& stemStatus = status.jobs.stemSeparationStatus[(size_t) track];

    if (stemStatus.load() == JobFlags::stemsDone)
    {
        stemStatus = JobFlags::stemsReleased;
        status.jobs.stemSeparationProgress[(size_t) track] = 100;
    }
}

void StemPlaybackModes::applyStemPlaybackMode (int track, int code) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    auto& state = tracks[(size_t) track];
    const auto playing = state.stemPlaybackMode;

    if (code == playing)
        return;

    // bufferOf finds a combination only while it waits, so a playing one would give -1; its slot
    // is named directly.
    const auto from = isCombination (playing) ? combinationBuffer : bufferOf (state, playing);
    const auto to = bufferOf (state, code);

    // Leaves before anything has changed, so a refused switch needs no undoing.
    if (from < 0 || to < 0)
        return;

    auto& active = state.recordedBuffer;
    auto& slots = state.stemBuffers;

    if (from == combinationBuffer && to == combinationBuffer)
    {
        // One combination plays, another waits: they change places.
        std::swap (active, slots[(size_t) combinationBuffer]);
        state.stemComboSet = playing;
        state.stemBufferReversed[(size_t) combinationBuffer] = state.isReversed;
    }
    else
    {
        // Leaving a combination drops the one waiting in its buffer, which the playing one takes.
        if (from == combinationBuffer && slots[(size_t) combinationBuffer].getNumSamples() > 0)
            releaseStemBuffer (state, combinationBuffer);

        // From the full mix to stem 2, the first swap puts the mix in slot 0 and the second brings
        // stem 2 into recordedBuffer. Slot 2 is left with whatever slot 0 held before, normally an
        // empty buffer.
        std::swap (active, slots[(size_t) from]);
        state.stemBufferReversed[(size_t) from] = state.isReversed;

        if (from == combinationBuffer)
            state.stemComboSet = playing;

        std::swap (active, slots[(size_t) to]);

        // The waiting combination has just become the playing one, so its slot no longer holds it.
        if (to == combinationBuffer)
            state.stemComboSet = -1;
    }

    state.stemChangeCounter.fetch_add (1);
    const auto generation = state.audioGeneration.load() + 1;
    state.audioGeneration.store (generation);

    // The old audio, now in buffer `from`, fades out under the new over 30 ms.
    const auto& previous = slots[(size_t) from];
    // At 48000 Hz this is 1440 frames.
    const auto fadeFrames = (int32_t) std::lround (stemSwitchFadeSeconds * shape.sampleRate);

    for (auto& v : polyVoices)
        if (v.isOccupied() && v.track == track)
        {
            // Occupied voices move to the new generation with the track and keep their positions,
            // which still fit because both buffers have the same length.
            v.audioGeneration = generation;
            v.previousBuffer = &previous;
            v.crossfadeLength = fadeFrames;
            v.crossfadeDone = 0;
        }

    state.stemPlaybackMode = code;

    // The old audio reads on from the current playhead in the direction now heard: the slice's own
    // while one is active, otherwise the track's.
    if (track == activeTrack && trackVoice.voicePlaying.load())
        state.crossfade.arm (&previous, state.playhead.load(), state.slice.active ? state.slice.reverse : state.reversePlay,
                             stemSwitchFadeSeconds);

    // Passes the generation the track had before this switch.
    trackVoiceRenderer.followStemSwitch (track, previous, generation - 1, stemSwitchFadeSeconds);

    if (playingAudioChanged)
        playingAudioChanged (track);
}

bool StemPlaybackModes::trackAudioJobRuns (int track) const noexcept
{
    // An import blocks its own track alone; the other jobs block every track while they run.
    const auto& jobs = status.jobs;
    return (jobs.importRunning.load() && jobs.importTrack.load() == track) || jobs.resampleRunning.load()
        || jobs.reverseRunning.load() || jobs.trackDuplicateRunning.load() || jobs.trackClearRunning.load();
}

void StemPlaybackModes::serveStemSelections() noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& state = tracks[(size_t) t];
        const auto wanted = state.requestedStemMode.load();
        auto& combination = state.stemBuffers[(size_t) combinationBuffer];

        // Unlike discardTrackStemBuffers, this waits for the poly voices' fades to end rather than
        // cutting them off.
        if (state.stemComboSet >= 0 && combination.getNumSamples() > 0 && state.stemComboSet != wanted
            && state.stemComboSet != state.stemPlaybackMode && ! voiceFadesFrom (combination)
            && ! trackVoiceFadesFrom (t, combination))
            releaseStemBuffer (state, combinationBuffer);

        // Nothing is lost by skipping: the wish stays in requestedStemMode and is looked at again
        // next block.
        if (wanted == state.stemPlaybackMode || trackAudioJobRuns (t) || state.reversePlay || state.stemBuildInFlight)
            continue;

        // The previous switch fades out first.
        if (trackVoiceSwitchFades (t))
            continue;

        const auto buffer = bufferOf (state, wanted);
        const auto frames = state.recordedBuffer.getNumSamples();

        if (buffer < 0)
        {
            if (isCombination (wanted) && combinationWanted)
                combinationWanted (t, wanted);

            continue;
        }

        // Playheads carry over unchanged, so the lengths must match exactly. A stem with no audio
        // yet has 0 samples and waits here too.
        if (frames < 1 || state.stemBuffers[(size_t) buffer].getNumSamples() != frames)
            continue;

        if (state.stemBufferReversed[(size_t) buffer] != state.isReversed)
        {
            if (reorientWanted)
                reorientWanted (t, buffer);

            continue;
        }

        applyStemPlaybackMode (t, wanted);
    }
}

void StemPlaybackModes::updateRequestedModes() noexcept
{
    // Normalising first lets serveStemSelections compare plain codes: a one-stem mask and that
    // stem's own code count as the same wish and cause no switch.
    for (int t = 0; t < numTracks; ++t)
        tracks[(size_t) t].requestedStemMode = normaliseStemMode (session.tracks[(size_t) t].stemMode.stemMode.load());
}
