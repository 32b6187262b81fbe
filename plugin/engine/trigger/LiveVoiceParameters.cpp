/*
 * Carries saved-chop edits, live overrides, automation lanes and track settings into playback that
 * has already started. An edit enters through refreshSavedChopEdits, which moves the edges,
 * settings and direction of the active track's mono slice and of the track's matching poly voices.
 * refreshPolyVoices and refreshActiveSlice work out gain, speed, pitch and tempo again from the
 * same saved-chop tables. Both kinds of playback turn their offsets into semitones and a time
 * ratio through computeEffectivePlayback. A poly voice hands the result straight to its own
 * stretcher, while the slice leaves it in the track's state with a change flag.
 */
#include "LiveVoiceParameters.h"

#include "engine/voice/EngineBlockSettings.h"
#include "engine/voice/PolyVoice.h"
#include "engine/voice/PolyVoiceRenderer.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceState.h"
#include "TriggerInputs.h"

#include "audio/VoiceTimeStretcher.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"


#include <algorithm>
#include <cmath>

float LiveVoiceParameters::laneValueAt (const AutomationLane& lane, float x) noexcept
{
    return lane.valueAt (x);
}

// Decibels become a linear factor: -6 dB gives 10^(-0.3), about 0.5. From -100 dB down the result
// is exactly 0, so the bottom of the range is true silence and not a factor of 0.00001.
float LiveVoiceParameters::gainFromDb (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

void LiveVoiceParameters::effectiveStretchValues (int track, float speed, float pitch, float tempo, float& semitones, float& ratio) const noexcept
{
    TriggerSupport::computeEffectivePlayback (TriggerSupport::trackSettings (session, track), speed, pitch, tempo, semitones, ratio);
}

void LiveVoiceParameters::pushToStretcher (VoiceTimeStretcher* stretcher, int track, float speed, float pitch, float tempo) noexcept
{
    // A voice may play without a stretcher, and then there is nothing to push to; audiblePosition
    // allows for the same case.
    if (stretcher == nullptr)
        return;

    float semitones = 0.0f, ratio = 1.0f;
    effectiveStretchValues (track, speed, pitch, tempo, semitones, ratio);

    // A new transposition clears the stretcher's frequency map, so it is pushed only on a change.
    if (semitones != stretcher->semitones)
        stretcher->setPitchSemitones (semitones, ratio);
    else
        stretcher->timeRatio = ratio;
}

//==============================================================================
void LiveVoiceParameters::refreshSavedChopEdits (int track) noexcept
{
    const auto& state = tracks[(size_t) track];
    const auto& slice = state.slice;

    // The slice is looked at only when this track is the active one. A negative savedIndex means
    // the slice did not come from a saved chop, and the upper bound keeps an index beyond the
    // current table from being read.
    if (track == activeTrack && slice.active && slice.savedIndex >= 0 && slice.savedIndex < state.tables.savedChopCount)
        refreshSliceFromSavedChop (track);

    for (auto& v : polyVoices)
        if (playsSavedChopOf (v, track))
            refreshPolyVoiceFromSavedChop (v, track);
}

int LiveVoiceParameters::savedChopFrame (double percent, int length) noexcept
{
    // A percent that is not finite becomes frame 0. If both edges are like that, start and end are
    // equal and the callers' s < e test refuses the range.
    return std::isfinite (percent) ? TriggerSupport::percentToFrame (percent, length) : 0;
}

// The mono chop slice: one edge dragged moves its range; the whole chop moved leaves it be.
void LiveVoiceParameters::refreshSliceFromSavedChop (int track) noexcept
{
    auto& state = tracks[(size_t) track];
    auto& slice = state.slice;
    const auto& chop = state.tables.savedChops[(size_t) slice.savedIndex];
    const auto startChanged = chop.startPercent != slice.savedStartPercent;
    const auto endChanged = chop.endPercent != slice.savedEndPercent;

    // With saved percents 10 to 20, a chop now at 12 to 20 had one edge dragged and goes on, while
    // 12 to 22 returns here. That return also skips the settings and the direction, and since the
    // remembered percents stay as they were, later refreshes return too for as long as both edges
    // differ.
    if (startChanged && endChanged)
        return;

    // The edges move before the direction is handled, because the crossfade below clamps the
    // playhead to the slice's new range.
    if (startChanged || endChanged)
        moveSliceEdges (state, chop);

    copySavedChopSettings (slice, chop);

    // The slice is not ended here: it is marked and the hold-end check is asked for. This happens
    // on each refresh that gets this far with hold-to-sustain on, not just when the setting
    // changes.
    if (chop.holdToSustain && ! slice.gate && settings.triggerModes[(size_t) track] == 2)
    {
        slice.holdEndPending = true;
        triggers.releases.holdEndCheck = true;
    }

    // Overrides go on top of the chop values just copied, so the order matters. No volume is
    // passed: refreshActiveSlice applies that override to a local copy, which leaves
    // slice.volumeDb at the chop's own value.
    TriggerSupport::applyLiveOverrides (status, track, slice.savedIndex, slice.speedOffset, slice.pitchOffset,
                                        slice.tempoOffset, nullptr);

    if (chop.isReversed == slice.reverse || trackVoice.tailPending.load())
        return;

    // If the voice is neither playing nor warming up, slice.reverse keeps its old value, so the
    // next refresh sees the difference again.
    if (trackVoice.voicePlaying.load())
    {
        crossfadeToFlippedSlice (state, chop.isReversed);
    }
    else if (trackVoice.warmsUpUnderOutgoing())
    {
        // A chop that has not sounded yet (it warms up while the chop before it plays on) starts
        // from its other end.
        slice.reverse = chop.isReversed;
        TriggerSupport::placeAtSliceStart (state, trackVoice);
    }
}

// The slice takes the chop's new range when it is not empty, and the views its playing range.
void LiveVoiceParameters::moveSliceEdges (TrackRealtimeState& state, const SavedChopEntry& chop) noexcept
{
    auto& slice = state.slice;
    const auto length = state.recordedBuffer.getNumSamples();
    const auto s = savedChopFrame (chop.startPercent, length), e = savedChopFrame (chop.endPercent, length);

    // On an empty or inverted range the remembered percents stay untouched too, so the next
    // refresh compares against the old edges and tries again.
    if (! (s < e))
        return;

    slice.startFrame = s;
    slice.endFrame = e;
    // The views get the range in playing order: frames 1000 to 3000 of 10000 are told as 10 to 30
    // forward and as 30 to 10 in reverse.
    status.trackVoiceStatus.playingRangeFrom = (float) (slice.reverse ? e : s) * 100.0f / (float) length;
    status.trackVoiceStatus.playingRangeTo = (float) (slice.reverse ? s : e) * 100.0f / (float) length;
    slice.savedStartPercent = chop.startPercent;
    slice.savedEndPercent = chop.endPercent;
}

void LiveVoiceParameters::copySavedChopSettings (MonoChopSlice& slice, const SavedChopEntry& chop) noexcept
{
    // The whole entry is copied because refreshActiveSlice reads the automation switch and the
    // lanes from the slice's copy, not from the table.
    slice.chop = chop;
    slice.speedOffset = chop.speedSemitones;
    slice.pitchOffset = chop.pitchSemitones;
    slice.tempoOffset = chop.tempoOffset;
    slice.volumeDb = chop.volumeDb;
}

// A flipped direction crossfades from the old direction at the same place.
void LiveVoiceParameters::crossfadeToFlippedSlice (TrackRealtimeState& state, bool reverse) noexcept
{
    auto& slice = state.slice;
    auto& xf = state.crossfade;
    // The old direction and gain must be saved before slice.reverse is overwritten, since the
    // crossfade fades out from them.
    xf.previousReverse = slice.reverse;
    xf.previousGain = slice.currentGain;
    slice.reverse = reverse;
    state.inLoopCrossfade = false;
    // An edge drag in the same refresh can leave the playhead outside the range: at 900 with a
    // range of 1000 to 3000, the new direction starts at 1000.
    xf.position = juce::jlimit (slice.startFrame, slice.endFrame, state.playhead.load());
    xf.pending = true;
}

// A playing poly voice of one of the track's saved chops, still reading the audio it started on.
bool LiveVoiceParameters::playsSavedChopOf (const PolyVoice& v, int track) const noexcept
{
    const auto& state = tracks[(size_t) track];

    // The generation must match because the chop's percents are turned into frames of the track's
    // present buffer, which mean nothing for a voice reading earlier audio.
    return v.state == PolyVoice::playing && v.track == track && v.isSaved && v.savedIndex >= 0
        && v.savedIndex < state.tables.savedChopCount && ! v.inputEnded && v.audioGeneration == state.audioGeneration.load()
        && state.recordedBuffer.getNumSamples() >= 1;
}

// Poly voices of saved chops: an edge drag moves the range; a flip restarts at the same place.
void LiveVoiceParameters::refreshPolyVoiceFromSavedChop (PolyVoice& v, int track) noexcept
{
    const auto& state = tracks[(size_t) track];
    const auto& chop = state.tables.savedChops[(size_t) v.savedIndex];
    const auto length = state.recordedBuffer.getNumSamples();
    const auto s = savedChopFrame (chop.startPercent, length), e = savedChopFrame (chop.endPercent, length);

    // The slice's rule, but tested in frames: a voice on 1000 to 3000 follows a chop now at 1200
    // to 3000 and ignores one at 1200 to 3200. Unchanged edges pass as well, so edits to the
    // settings alone still reach the voice.
    if (! (s < e) || (s != v.chopStart && e != v.chopEnd))
        return;

    v.chopStart = s;
    v.chopEnd = e;

    if (chop.holdToSustain && ! v.gate && settings.triggerModes[(size_t) track] == 2)
    {
        v.holdEndPending = true;
        triggers.releases.holdEndCheck = true;
    }

    if (chop.isReversed == v.reverse)
        applySavedChopSettings (v, track, chop);
    else
        restartFlippedVoice (v, track, s, e);
}

void LiveVoiceParameters::applySavedChopSettings (PolyVoice& v, int track, const SavedChopEntry& chop) noexcept
{
    v.envelope = chop.envelope;
    v.useTailFx = chop.useTailFx;
    auto volume = chop.volumeDb;
    float speed = chop.speedSemitones, pitch = chop.pitchSemitones, tempo = chop.tempoOffset;

    // Under automation the lanes supply speed, pitch and tempo in refreshPolyVoices, so nothing is
    // pushed here. The gain target set below is likewise replaced by the volume lane's value
    // there.
    if (! chop.automationOn)
    {
        TriggerSupport::applyLiveOverrides (status, track, v.savedIndex, speed, pitch, tempo, &volume);
        pushToStretcher (v.stretcher, track, speed, pitch, tempo);
    }

    v.gainTarget = gainFromDb (volume);
}

// The new direction starts where the listener is, not where the reader is: the read position runs
// ahead of the sound by the stretcher's latency.
void LiveVoiceParameters::restartFlippedVoice (PolyVoice& v, int track, int startFrame, int endFrame) noexcept
{
    // The position is worked out first, while the voice still has its old stretcher and direction.
    // It is written back after setUpVoice and before priming, so that the source is primed from
    // that place.
    const auto position = juce::jlimit (startFrame, endFrame, audiblePosition (v));
    polyRenderer.fadeOutReplacedVoice (v, 0);
    polyRenderer.setUpVoice (v, track, true, v.savedIndex, startFrame, endFrame, v.velocityGain);
    v.position = position;
    polyRenderer.primePolyVoiceSource (v);
}

int LiveVoiceParameters::audiblePosition (const PolyVoice& v) noexcept
{
    if (v.stretcher == nullptr)
        return v.position;

    const auto& st = *v.stretcher;
    const auto block = st.getBlockSamples();
    // Half a block of lag is already in source frames; the rest is output latency, divided by the
    // time ratio to become source frames. With a block of 4096, an interval of 1024, split
    // computation and a ratio of 1.5, latency is 3072 and lag is 2048 + 2048 = 4096. A forward
    // reader at 20000 is then heard at 15904, a reversed one at 24096. The result can lie outside
    // the chop, so the caller clamps it.
    const auto latency = block - block / 2 + (st.splitComputation ? st.getIntervalSamples() : 0);
    const auto lag = block / 2 + (int) std::nearbyint ((double) latency / juce::jmax ((double) st.timeRatio, 1.0e-6));
    return v.reverse ? v.position + lag : v.position - lag;
}

void LiveVoiceParameters::refreshPolyVoices() noexcept
{
    for (auto& v : polyVoices)
    {
        if (v.state != PolyVoice::playing || v.inputEnded)
            continue;

        auto& state = tracks[(size_t) v.track];

        if (v.audioGeneration != state.audioGeneration.load())
            continue;

        const auto& tables = state.tables;

        if (! v.isSaved)
        {
            // Zero offsets still push the track's own speed, pitch and tempo settings, so a change
            // to them reaches voices that play no saved chop.
            pushToStretcher (v.stretcher, v.track, 0.0f, 0.0f, 0.0f);
            continue;
        }

        if (v.savedIndex < 0 || v.savedIndex >= tables.savedChopCount)
            continue;

        const auto& chop = tables.savedChops[(size_t) v.savedIndex];

        if (chop.automationOn)
        {
            // An empty range would make the division below a division by zero.
            if (v.chopEnd <= v.chopStart)
                continue;

            const auto position = juce::jlimit (v.chopStart, v.chopEnd, v.position);
            // Lanes are read by the percent travelled in playing direction: at frame 1500 of 1000
            // to 3000, x is 25 forward and 75 in reverse.
            const auto x = (float) (v.reverse ? v.chopEnd - position : position - v.chopStart) * 100.0f / (float) (v.chopEnd - v.chopStart);
            v.gainTarget = chop.volumeLane.count > 0 ? gainFromDb (laneValueAt (chop.volumeLane, x)) : 1.0f;
            pushToStretcher (v.stretcher, v.track, laneValueAt (chop.speedLane, x), laneValueAt (chop.pitchLane, x),
                             laneValueAt (chop.tempoLane, x));
            continue;
        }

        const auto length = state.recordedBuffer.getNumSamples();

        // The voice takes the chop's values only while the chop still lies on the frames being
        // played. After a move of the whole chop it keeps its last gain and stretch.
        if (length < 1 || TriggerSupport::percentToFrame (chop.startPercent, length) != v.chopStart
            || TriggerSupport::percentToFrame (chop.endPercent, length) != v.chopEnd)
            continue;

        float speed = chop.speedSemitones, pitch = chop.pitchSemitones, tempo = chop.tempoOffset, volume = chop.volumeDb;
        TriggerSupport::applyLiveOverrides (status, v.track, v.savedIndex, speed, pitch, tempo, &volume);
        v.gainTarget = gainFromDb (volume);
        pushToStretcher (v.stretcher, v.track, speed, pitch, tempo);
    }
}

void LiveVoiceParameters::refreshActiveSlice() noexcept
{
    auto& state = tracks[(size_t) activeTrack];
    auto& slice = state.slice;
    auto& voice = trackVoice;

    if (slice.active && slice.chop.automationOn && slice.startFrame < slice.endFrame)
    {
        const auto position = juce::jlimit (slice.startFrame, slice.endFrame, state.playhead.load());
        // While the tail is pending the lanes are held at their end value, wherever the playhead
        // stands.
        const auto x = voice.tailPending.load() ? 100.0f
                                                : (float) (slice.reverse ? slice.endFrame - position : position - slice.startFrame) * 100.0f
                                                      / (float) (slice.endFrame - slice.startFrame);
        slice.speedOffset = laneValueAt (slice.chop.speedLane, x);
        slice.pitchOffset = laneValueAt (slice.chop.pitchLane, x);
        slice.tempoOffset = laneValueAt (slice.chop.tempoLane, x);
        slice.targetGain = slice.chop.volumeLane.count > 0 ? gainFromDb (laneValueAt (slice.chop.volumeLane, x)) : 1.0f;
    }
    else if (slice.active && ! slice.chop.automationOn)
    {
        auto volume = slice.volumeDb;

        // A slice without a valid saved chop keeps the offsets and volume it already has.
        if (slice.savedIndex >= 0 && slice.savedIndex < state.tables.savedChopCount)
        {
            const auto& chop = state.tables.savedChops[(size_t) slice.savedIndex];
            slice.speedOffset = chop.speedSemitones;
            slice.pitchOffset = chop.pitchSemitones;
            slice.tempoOffset = chop.tempoOffset;
            TriggerSupport::applyLiveOverrides (status, activeTrack, slice.savedIndex, slice.speedOffset, slice.pitchOffset,
                                                slice.tempoOffset, &volume);
        }

        slice.targetGain = gainFromDb (volume);
    }

    // An original tempo of 0 or less would make every ratio 0/0: the voices' 120 BPM applies.
    const auto trackValues = TriggerSupport::trackSettings (session, activeTrack);
    float semitones = 0.0f, ratio = 1.0f;
    // This runs even with no active slice, so changed track settings still reach the views and the
    // stretcher values.
    const auto tempo = TriggerSupport::computeEffectivePlayback (trackValues, slice.speedOffset, slice.pitchOffset, slice.tempoOffset,
                                                                 semitones, ratio);
    status.trackVoiceStatus.playbackTempo = tempo;
    status.trackVoiceStatus.playbackTransposition = semitones;

    // The flag is raised only when a value differs, and after both are stored, so whoever acts on
    // it finds the new pair.
    if (ratio != state.effectiveTimeRatio.load() || semitones != state.effectivePitch.load())
    {
        state.effectiveTimeRatio = ratio;
        state.effectivePitch = semitones;
        state.stretcherValuesChanged = true;
    }

    status.trackVoiceStatus.sliceTailActive = slice.active && voice.tailPending.load();
}
