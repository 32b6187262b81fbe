/*
 * Turns a track's chop tables and settings into what a trigger needs: a frame range to play, and
 * the pitch, tempo and stretch ratio to play it with. Ranges are stored as percentages of the
 * track; resolveTriggerRange picks the pair for a saved chop, a frame, a gap or a chop region and
 * converts it to sample frames. Playback values start from the chop's own settings, may be
 * replaced by live overrides read from the session status, and are then combined with the track's
 * settings. The functions keep no state of their own; placeAtSliceStart is the one that writes to
 * the voice.
 */
#include "TriggerSupport.h"
#include "TrackRealtimeState.h"
#include "TrackVoiceState.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Clamps to 0..100 percent before scaling, so 12.5 percent of 48000 gives 6000 and 130 percent
// gives 48000. A NaN or infinite percentage returns -1, which callers must tell apart from frame
// 0.
int TriggerSupport::percentToFrame (double percent, int length) noexcept
{
    if (! std::isfinite (percent))
        return -1;

    const auto frame = std::round ((double) length * std::clamp (percent, 0.0, 100.0) * 0.01);
    return (int) std::clamp (frame, 0.0, (double) std::max (0, length));
}

int TriggerSupport::chopRegionCount (const TrackModelTables& tables) noexcept
{
    const auto n = std::clamp (tables.activePointCount, 0, TrackModelTables::maxActivePoints);

    if (n == 0)
        return 0;

    // Each point opens a region that runs to the next point or the track's end. A first point
    // beyond the threshold leaves a stretch before it that counts as one more region.
    return n + (tables.activePoints[0] > firstRegionThreshold ? 1 : 0);
}

bool TriggerSupport::chopRegion (const TrackModelTables& tables, int chopIndex, double& startPercent, double& endPercent) noexcept
{
    const auto n = std::clamp (tables.activePointCount, 0, TrackModelTables::maxActivePoints);

    if (n == 0 || chopIndex < 0 || chopIndex >= chopRegionCount (tables))
        return false;

    // g shifts the index by one when that leading region exists. With points 10 and 50 and g = 1,
    // chops 0, 1 and 2 span 0-10, 10-50 and 50-100; with g = 0, chop 0 starts at the first point
    // itself.
    const auto g = tables.activePoints[0] > firstRegionThreshold ? 1 : 0;
    const auto point = [&] (int i) { return i < 0 ? 0.0 : (i >= n ? 100.0 : tables.activePoints[(size_t) i]); };

    startPercent = point (chopIndex - g);
    endPercent = point (chopIndex - g + 1);
    return true;
}

bool TriggerSupport::percentagesMatch (double a, double b) noexcept
{
    if (std::isfinite (a) && std::isfinite (b))
    {
        const auto difference = std::abs (a - b);
        // The tolerance is relative to the larger value, so percentages that differ by a rounding
        // step still match. The fixed minimum covers two values at or next to zero.
        return difference <= std::numeric_limits<double>::min()
            || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
    }

    return a == b;
}

// Links a chop region to a saved chop by its bounds, as no index ties them together. With
// duplicates the lowest index wins; -1 means no match.
int TriggerSupport::findSavedChopForChop (const TrackModelTables& tables, int chopIndex) noexcept
{
    double start = 0.0, end = 0.0;

    if (! chopRegion (tables, chopIndex, start, end))
        return -1;

    const auto count = std::clamp (tables.savedChopCount, 0, TrackModelTables::maxSavedChops);

    for (int i = 0; i < count; ++i)
    {
        const auto& saved = tables.savedChops[(size_t) i];

        if (percentagesMatch (saved.startPercent, start) && percentagesMatch (saved.endPercent, end))
            return i;
    }

    return -1;
}

bool TriggerSupport::resolveTriggerRange (const TrackModelTables& tables, int length, bool saved, int index,
                                          int frameNumber, int& startFrame, int& endFrame) noexcept
{
    if (length <= 0)
        return false;

    double start = 0.0, end = 0.0;

    if (saved)
    {
        if (index < 0 || index >= std::clamp (tables.savedChopCount, 0, TrackModelTables::maxSavedChops))
            return false;

        start = tables.savedChops[(size_t) index].startPercent;
        end = tables.savedChops[(size_t) index].endPercent;
    }
    else if (index == frameSpan)
    {
        if (frameNumber < 0 || frameNumber >= std::clamp (tables.frameCount, 0, TrackModelTables::maxFrames))
            return false;

        start = tables.frameStarts[(size_t) frameNumber];
        end = tables.frameEnds[(size_t) frameNumber];

        // Written as a negated comparison so that a NaN bound is rejected along with an empty or
        // inverted span.
        if (! (end - start > 0.0))
            return false;
    }
    else if (index == gapSpan)
    {
        start = tables.gapSpanStart;
        end = tables.gapSpanEnd;

        if (! (end - start > 0.0))
            return false;
    }
    else if (! chopRegion (tables, index == firstRegion ? 0 : index, start, end))
    {
        return false;
    }

    if (! std::isfinite (end))
        return false;

    // A start that is not finite falls back to the track's beginning, while such an end was
    // refused above. Bounds that round to the same frame return false, yet both outputs are
    // already written by then.
    startFrame = std::isfinite (start) ? percentToFrame (start, length) : 0;
    endFrame = percentToFrame (end, length);
    return startFrame < endFrame;
}

// The override replaces the chop's offset rather than adding to it. Kind 3, the volume, changes
// nothing here; applyLiveOverrides handles it.
void TriggerSupport::applyOverride (const Override& override, int track, int savedIndex,
                                    float& speed, float& pitch, float& tempo) noexcept
{
    if (! override.active || override.track != track || override.savedIndex != savedIndex)
        return;

    switch (override.kind)
    {
        case 0: speed = std::clamp (override.value, -ChopPlaySettings::maxSpeedOffset, ChopPlaySettings::maxSpeedOffset); break;
        case 1: pitch = std::clamp (override.value, -ChopPlaySettings::maxPitchOffset, ChopPlaySettings::maxPitchOffset); break;
        case 2: tempo = std::clamp (override.value, -ChopPlaySettings::maxTempoOffset, ChopPlaySettings::maxTempoOffset); break;
        default: break;
    }
}

float TriggerSupport::computeEffectivePlayback (const TrackSettings& track, float speedOffset, float pitchOffset,
                                                float tempoOffset, float& pitchSemitones, float& timeRatio) noexcept
{
    constexpr auto limit = ChopPlaySettings::maxTotalSemitones;
    const auto speed = std::clamp (track.speedSemitones + speedOffset, -limit, limit);
    // Twelve semitones double the rate. Speed also goes into the pitch below, so it moves both
    // together as a tape would.
    const auto rateFactor = std::pow (2.0f, speed / 12.0f);
    pitchSemitones = std::clamp (track.pitchSemitones + speed + pitchOffset, -limit, limit);

    const auto original = track.originalTempo > 0.0f ? track.originalTempo : 120.0f;
    // Tempo offsets are in BPM and add to the speed's rate. At an original 120, speed +12 gives
    // 240 BPM and a ratio of 0.5; an offset of +10 alone gives 130 and about 0.92. The floor keeps
    // the division below positive.
    const auto targetBpm = std::max (((tempoOffset + track.tempoOffset) / original + rateFactor) * original, 0.01f);
    timeRatio = original / targetBpm;
    return targetBpm;
}

TriggerSupport::TrackSettings TriggerSupport::trackSettings (const SessionModel& session, int track) noexcept
{
    const auto& record = session.tracks[(size_t) SessionModel::clampTrack (track)];
    return { record.speed.speedSemitone.load(), record.pitch.pitchSemitone.load(),
             record.tempo.bpmPlusMinus.load(), record.originalTempo.originalTempo.load() };
}

TriggerSupport::Override TriggerSupport::exploreOverride (const SessionStatus& status) noexcept
{
    const auto& e = status.explore;
    return { e.active.load(), e.track.load(), e.savedChopIndex.load(), e.parameter.load(), e.value.load() };
}

TriggerSupport::Override TriggerSupport::editorOverride (const SessionStatus& status) noexcept
{
    const auto& d = status.dragPreview;
    return { d.active.load(), d.track.load(), d.chop.load(), d.parameter.load(), d.value.load() };
}

void TriggerSupport::applyLiveOverrides (const SessionStatus& status, int track, int savedIndex, float& speed, float& pitch,
                                         float& tempo, float* volume) noexcept
{
    applyOverride (exploreOverride (status), track, savedIndex, speed, pitch, tempo);
    const auto editor = editorOverride (status);
    // Applied second, so the editor's value wins when both overrides target the same parameter of
    // the same chop.
    applyOverride (editor, track, savedIndex, speed, pitch, tempo);

    if (volume != nullptr && editor.active && editor.track == track && editor.savedIndex == savedIndex && editor.kind == 3)
        *volume = juce::jlimit (ChopPlaySettings::minVolumeDb, ChopPlaySettings::maxVolumeDb, editor.value);
}

ChopPlaySettings::Values TriggerSupport::startValues (const SessionStatus& status, int track, int savedIndex,
                                                      const ChopPlaySettings& chop) noexcept
{
    auto values = chop.startValues();

    // With automation on, the chop's start values stand and live overrides are ignored, the
    // volume's included.
    if (! chop.automationOn)
        applyLiveOverrides (status, track, savedIndex, values.speed, values.pitch, values.tempo, &values.volumeDb);

    return values;
}

// True when the model's orientation differs from the audio's, in either direction, so it asks for
// a turn and not for reversed playback. The track index is not clamped here, unlike in
// trackSettings.
bool TriggerSupport::reverseWanted (const SessionModel& session, int track, bool audioReversed) noexcept
{
    return session.tracks[(size_t) track].reverse.isReversed.load() != audioReversed;
}

void TriggerSupport::placeAtSliceStart (TrackRealtimeState& state, TrackVoiceState& voice) noexcept
{
    const auto& slice = state.slice;
    // Reverse playback runs from the end frame downwards. Clearing the flag below marks the
    // playhead as a placed position, no longer one left over from earlier reading.
    state.playhead = slice.reverse ? slice.endFrame : slice.startFrame;
    voice.playheadIsReadPosition = false;
}
