/*
 * Builds one text from a track's speed, pitch and tempo, its saved chops and its chop points. The
 * three settings share the first line, the pool's count has the second, and after that come a line
 * per saved chop and a line per chop point, so a mismatch can be traced to one entry.
 */
#pragma once

#include "commands/SavedChopNames.h"
#include "core/TrackRecord.h"

// What one track's edits can change, described in full so that two states compare as texts.
inline juce::String describeTrack (const TrackRecord& track)
{
    juce::StringArray lines;
    lines.add ("speed " + juce::String (track.speed.speedSemitone.load()) + " pitch " + juce::String (track.pitch.pitchSemitone.load())
               + " tempo " + juce::String (track.tempo.bpmPlusMinus.load()));

    const auto& pool = track.savedChops.get();
    lines.add ("pool " + juce::String (pool.count));

    // Slots at or past the count are left out, so pools that differ just in unused slots give the
    // same text.
    for (int i = 0; i < pool.count; ++i)
    {
        const auto& chop = pool.chops[(size_t) i];
        // Six decimals keep a shift of 0.00001 % visible in the text.
        juce::String line = savedChopName (chop) + " #" + juce::String (chop.id) + " " + juce::String (chop.startPercent, 6) + "-"
                          + juce::String (chop.endPercent, 6) + " offsets " + juce::String (chop.speedSemitoneOffset) + " "
                          + juce::String (chop.pitchSemitoneOffset) + " " + juce::String (chop.bpmPlusMinusOffset) + " flags "
                          + juce::String ((int) chop.isReversed) + juce::String ((int) chop.shouldLoop) + juce::String ((int) chop.allowOverlap)
                          + juce::String ((int) chop.holdToSustain) + " mode " + juce::String (chop.playbackMode) + " lanes";

        // Points follow in the fixed order speed, pitch, tempo, volume, up to the lane's own
        // count; an empty lane adds nothing.
        for (const auto* lane : { &chop.speedLane, &chop.pitchLane, &chop.tempoLane, &chop.volumeLane })
            for (int p = 0; p < lane->count; ++p)
                line << " " << lane->points[(size_t) p].positionNormalized << ":" << lane->points[(size_t) p].value;

        lines.add (line);
    }

    for (const auto& point : track.chopPoints.get().points)
        lines.add (juce::String (point.positionPercent, 6) + "/" + juce::String (point.priority) + (point.locked ? " locked" : "")
                   + (point.frozen ? " frozen" : "") + " w" + juce::String (point.placementWeight));

    return lines.joinIntoString ("\n");
}
