/*
 * Builds the one-line hint texts for the waveform: what a click or drag would do at the pointer,
 * and the span of a saved chop or frame. For hovering, hoverText settles frames first, then Shift,
 * and leaves the rest to plainHoverText. Nothing is kept between calls; each text is made from the
 * session's track and the arguments. Positions passed in are fractions of the track's length,
 * while stored chops and frames hold percents, which are divided by 100 before formatting.
 */
#include "WaveformHints.h"

#include "DurationText.h"

#include "platform/linux/DesktopKeys.h"

#include <cmath>

namespace
{
    juce::String timeOf (float lengthSeconds, double fraction)
    {
        return formatDurationText (lengthSeconds > 0.0f ? fraction * (double) lengthSeconds : 0.0);
    }

    juce::String chopName (const SessionModel& session, int track, int savedChop)
    {
        const auto& pool = session.getTrack (track).savedChops.get();
        // The stored count is clamped to the capacity, so a bad count cannot let the index run
        // past the array.
        const auto valid = savedChop >= 0 && savedChop < juce::jlimit (0, Model::SavedChops::capacity, pool.count);
        return valid ? juce::String::fromUTF8 (pool.chops[(size_t) savedChop].name) : juce::String();
    }

    int poolCount (const SessionModel& session, int track)
    {
        return juce::jlimit (0, Model::SavedChops::capacity, session.getTrack (track).savedChops.get().count);
    }

    // "Chop 3 (Snare)"; a negative index has no number.
    juce::String chopTitle (const SessionModel& session, int track, int savedChop)
    {
        return "Chop " + (savedChop >= 0 ? juce::String (savedChop + 1) : juce::String()) + " (" + chopName (session, track, savedChop) + ")";
    }

    // The chop's own number stays with one half and the other takes the next number after the
    // pool's last: with 5 saved chops, splitting index 2 reads "into 3 and 6".
    juce::String splitText (const SessionModel& session, int track, int savedChop, const juce::String& verb)
    {
        return chopTitle (session, track, savedChop) + "   " + verb + " to split it into " + juce::String (savedChop + 1) + " and "
             + juce::String (poolCount (session, track) + 1);
    }

    juce::String spanText (float lengthSeconds, double start, double end)
    {
        return timeOf (lengthSeconds, start) + " to " + timeOf (lengthSeconds, end) + "  (" + timeOf (lengthSeconds, end - start) + ")";
    }

    // The text without Shift held: the first rule that applies.
    juce::String plainHoverText (const SessionModel& session, int track, float lengthSeconds, const WaveformHints::Hover& h)
    {
        // The pool-save rules come first, so while poolSave is set a saved chop offers deletion
        // instead of the split or drag hints below.
        if (h.poolSave && h.savedChop >= 0)
            return chopTitle (session, track, h.savedChop) + "   Click to delete it from the pool";

        if (h.poolSave && h.poolGapStart >= 0.0f)
            return spanText (lengthSeconds, h.poolGapStart, h.poolGapEnd) + "   Click to save it as a chop";

        if (h.splitTarget >= 0)
            return splitText (session, track, h.splitTarget, "Click");

        if (h.savedChop >= 0)
        {
            const auto& pool = session.getTrack (track).savedChops.get();
            // The cap only keeps the reference inside the array; an index at or past the pool's
            // count has its values ignored and reads as a span from 0 to 0.
            const auto& chop = pool.chops[(size_t) juce::jmin (h.savedChop, Model::SavedChops::capacity - 1)];
            const auto valid = h.savedChop < poolCount (session, track);
            const auto text = WaveformHints::savedChopSpanText (session, track, lengthSeconds, h.savedChop,
                                                                valid ? (float) (chop.startPercent / 100.0) : 0.0f,
                                                                valid ? (float) (chop.endPercent / 100.0) : 0.0f);
            return text + (h.move ? "   Drag to move it" : "   Drag either edge to resize, across another chop to overlap, right-click for options");
        }

        return timeOf (lengthSeconds, h.pos);
    }
}

juce::String WaveformHints::hoverText (const SessionModel& session, int track, float lengthSeconds, const Hover& h)
{
    // A frame is settled before Shift is looked at, so holding Shift does not change its text.
    if (h.frame >= 0)
    {
        const auto label = frameLabelText (session, track, lengthSeconds, h.frame);

        if (h.poolSave)
            return label + "   Click to save it as a chop";

        return label + (h.move || h.option ? "   Drag to move it" : "");
    }

    // With Shift the saved chop goes ahead of the split target, the reverse of plainHoverText's
    // order.
    const auto k = h.savedChop >= 0 ? h.savedChop : h.splitTarget;

    if (h.shift)
        return k >= 0 ? splitText (session, track, k, DesktopKeys::shiftName + "+click")
                      : timeOf (lengthSeconds, h.pos) + "   " + DesktopKeys::shiftName + "+click to place a chop here";

    return plainHoverText (session, track, lengthSeconds, h);
}

juce::String WaveformHints::savedChopSpanText (const SessionModel& session, int track, float lengthSeconds, int savedChop, float start, float end)
{
    return chopTitle (session, track, savedChop) + "  " + spanText (lengthSeconds, start, end);
}

juce::String WaveformHints::markerDragText (const SessionModel& session, int track, float lengthSeconds, float pos, int targetSavedChop)
{
    const auto time = timeOf (lengthSeconds, pos);

    if (targetSavedChop < 0)
        return time;

    return time + "   Drop to split " + chopTitle (session, track, targetSavedChop) + " into " + juce::String (targetSavedChop + 1) + " and "
         + juce::String (poolCount (session, track) + 1);
}

juce::String WaveformHints::frameLabelText (const SessionModel& session, int track, float lengthSeconds, int frameIndex)
{
    const auto& frames = session.getTrack (track).chopFrames.get();

    if (frameIndex < 0 || frameIndex >= juce::jlimit (0, Model::ChopFrames::capacity, frames.count))
        return {};

    const auto& frame = frames.frames[(size_t) frameIndex];
    // The end stops at the track's end: a start of 90 with a span of 20 gives 90 to 100, and the
    // length shown is 10 percent of the track.
    const auto start = frame.startPercent, end = std::min (frame.startPercent + frame.spanPercent, 100.0);
    return "Frame  " + spanText (lengthSeconds, start / 100.0, end / 100.0);
}

juce::String WaveformHints::framePlayText (const SessionModel& session, int track, float lengthSeconds, int frameIndex)
{
    const auto& record = session.getTrack (track);
    const auto& frames = record.chopFrames.get();

    if (frameIndex < 0 || frameIndex >= juce::jlimit (0, Model::ChopFrames::capacity, frames.count))
        return {};

    // The span in track seconds, played at the track's speed ratio and tempo offset.
    const auto seconds = frames.frames[(size_t) frameIndex].spanPercent / 100.0 * (double) std::max (lengthSeconds, 0.0f);
    // Twelve semitones double the ratio; the clamp keeps it between 1/16 and 16.
    const auto ratio = std::pow (2.0, (double) juce::jlimit (-48.0f, 48.0f, record.speed.speedSemitone.load()) / 12.0);
    const auto sourceTempo = record.originalTempo.originalTempo.load();
    // A source tempo that is not positive falls back to 120, which also keeps the division below
    // from dividing by zero.
    const auto tempo = sourceTempo > 0.0f ? (double) sourceTempo : 120.0;
    // The offset is added to the pitched tempo: at 120 with +12 semitones and an offset of 60, (60
    // + 240) / 120 is 2.5, so a 5 second span plays in 2. The floor keeps the rate above zero when
    // a negative offset outweighs the tempo.
    const auto rate = std::max (0.01, (double) record.tempo.bpmPlusMinus.load() + ratio * tempo) / tempo;

    return "Playing the framed " + formatDurationText (seconds / rate) + ". Keep holding to repeat it. Hold " + DesktopKeys::primaryName
         + " and click inside it to save it as a chop";
}
