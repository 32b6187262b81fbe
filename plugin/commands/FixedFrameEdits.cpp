/*
 * Turns a musical length into a start and span in percent of a track, then appends it to the
 * track's chop frames. The arithmetic in plan only reads, and it fills in the lengths it has
 * reached even when it gives up, so the caller can report them. placeFixedFrame then checks room
 * and duplicates on a copy of the frames, and that copy reaches the session through one undoable
 * edit.
 */
#include "FixedFrameEdits.h"

#include "core/UndoableStateCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Equal within double precision: apart by no more than the smallest normal double, or by no
    // more than one epsilon of the larger magnitude.
    bool sameWithinPrecision (double a, double b) noexcept
    {
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<double>::min()
            || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    bool holdsFrameAt (const Model::ChopFrames& frames, const ChopFrame& frame) noexcept
    {
        // The count is clamped before it forms an iterator, so the search stays inside the fixed
        // array.
        const auto end = frames.frames.begin() + std::clamp (frames.count, 0, Model::ChopFrames::capacity);
        return std::any_of (frames.frames.begin(), end, [&] (const ChopFrame& f)
        {
            return sameWithinPrecision (f.startPercent, frame.startPercent) && sameWithinPrecision (f.spanPercent, frame.spanPercent);
        });
    }
}

FixedFrameEdits::Placement FixedFrameEdits::plan (const TrackRecord& track, const Request& request) const
{
    Placement placement;
    const auto length = request.audioLength;
    const auto rate = request.sampleRate;
    placement.trackSeconds = length > 0 && rate > 0.0 ? (double) (float) ((double) length / rate) : 0.0;

    // The outcome is still the default noAudio here, and returning now avoids dividing by a zero
    // length below.
    if (placement.trackSeconds <= 0.0)
        return placement;

    const auto tempo = juce::jlimit (minimumTempo, maximumTempo, request.targetBpm);
    placement.frameSeconds = (double) std::max (request.beats, 0.0f) * 60.0 / (double) std::max (tempo, 1.0f);

    // The source audio that plays in frameSeconds at the track's effective tempo.
    const auto storedSource = track.originalTempo.originalTempo.load();
    const auto source = storedSource > 0.0f ? storedSource : 120.0f;
    const auto factor = std::pow (2.0f, juce::jlimit (-48.0f, 48.0f, track.speed.speedSemitone.load()) / 12.0f);
    const auto effective = (track.tempo.bpmPlusMinus.load() / source + factor) * source;
    // At source tempo 120 and adjustment 12 with no speed change, effective is 132, so a 2 second
    // frame uses 2.2 seconds of source.
    placement.sourceSeconds = (double) (std::max (0.01f, effective) / source) * placement.frameSeconds;

    const auto span = placement.sourceSeconds * 100.0 * rate / (double) length;

    if (span > 100.0)
    {
        placement.outcome = Outcome::longerThanTrack;
        return placement;
    }

    if (span < shortestSpanPercent)
    {
        placement.outcome = Outcome::tooShort;
        return placement;
    }

    const auto centre = ((double) request.visibleStart + (double) request.visibleEnd) * 0.5 * 100.0;
    const auto start = centre - span / 2.0;
    // Centres the span on the view, then pushes it inside the track: a span of 20 with the view at
    // 0.9 to 1.0 wants to start at 85 and is held at 80.
    placement.frame = { start < 0.0 ? 0.0 : std::min (std::max (100.0 - span, 0.0), start), span, request.lengthId, tempo };
    placement.outcome = Outcome::placed;
    return placement;
}

FixedFrameEdits::Placement FixedFrameEdits::placeFixedFrame (int trackIndex, const Request& request)
{
    auto placement = plan (context.session.getTrack (trackIndex), request);

    if (placement.outcome != Outcome::placed)
        return placement;

    auto frames = context.session.getTrack (trackIndex).chopFrames.get();

    // A full track reports full even if it already holds this frame. Passing this test also
    // guarantees a slot for the write below.
    if (frames.count >= Model::ChopFrames::capacity)
        placement.outcome = Outcome::full;
    else if (holdsFrameAt (frames, placement.frame))
        placement.outcome = Outcome::alreadyThere;

    if (placement.outcome != Outcome::placed)
        return placement;

    frames.frames[(size_t) std::max (frames.count, 0)] = placement.frame;
    frames.count = std::max (frames.count, 0) + 1;
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Place Fixed Frame",
                                       UndoableStateCommand::makeChopFramesAction (context.session, trackIndex, frames));
    return placement;
}
