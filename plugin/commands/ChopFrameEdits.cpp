/*
 * Edits a track's chop frames by changing a copy of the table and writing it back. Saving or
 * removing a frame records an undo step at once. A slide runs from beginFrameSlide, which keeps
 * the old table, through slideFrame calls that store straight to the session, to endFrameSlide,
 * which compares old and new to decide whether a step is due. slideFrame has to get the same index
 * as the begin, as the end looks at that frame alone.
 */
#include "ChopFrameEdits.h"

#include "core/UndoableStateCommand.h"

#include <algorithm>

namespace
{
    int numInUse (const Model::ChopFrames& frames) noexcept { return std::clamp (frames.count, 0, Model::ChopFrames::capacity); }
}

// index must lie in 0 to n - 1, which both callers check first. With three frames, removing 1
// moves frame 2 into slot 1, clears slot 2 and leaves a count of 2.
void ChopFrameEdits::removeFrom (Model::ChopFrames& frames, int index) noexcept
{
    const auto n = numInUse (frames);
    std::move (frames.frames.begin() + index + 1, frames.frames.begin() + n, frames.frames.begin() + index);
    frames.frames[(size_t) (n - 1)] = {};
    frames.count = n - 1;
}

bool ChopFrameEdits::saveFrameToPool (int track, int frameIndex)
{
    track = SessionModel::clampTrack (track);
    const auto& record = context.session.getTrack (track);
    auto frames = record.chopFrames.get();

    if (frameIndex < 0 || frameIndex >= numInUse (frames))
        return false;

    // The span is read before removeFrom, which shifts later frames into this slot.
    const auto start = frames.frames[(size_t) frameIndex].startPercent;
    const auto end = frameEnd (frames.frames[(size_t) frameIndex]);

    if (end - start <= 0.0)
        return false;

    auto chops = record.savedChops.get();

    // A refusal comes before any request or store, so the track's chops and frames stay as they
    // were.
    if (pool.refuseFullOrSaved (chops, start, end))
        return false;

    const auto name = pool.appendNewChop (chops, start, end);
    removeFrom (frames, frameIndex);
    context.requests.post ({ EngineRequest::Kind::releaseFrameSpan, 0, 0, true });

    // One step undoes both.
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Save Framed Chop To Pool",
                                       UndoableStateCommand::makeSavedChopsAction (context.session, track, chops));
    UndoableStateCommand::performEditInOpenTransaction (context.session, context.undoManager,
                                                        UndoableStateCommand::makeChopFramesAction (context.session, track, frames));
    context.hintText.setStatus ("Saved " + name + " to this page's pool");
    return true;
}

void ChopFrameEdits::removeFrame (int track, int frameIndex)
{
    track = SessionModel::clampTrack (track);
    auto frames = context.session.getTrack (track).chopFrames.get();

    if (frameIndex < 0 || frameIndex >= numInUse (frames))
        return;

    context.requests.post ({ EngineRequest::Kind::releaseFrameSpan, 0, 0, true });
    removeFrom (frames, frameIndex);
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Remove Fixed Frame",
                                       UndoableStateCommand::makeChopFramesAction (context.session, track, frames));
    context.hintText.setStatus ("Frame removed");
}

void ChopFrameEdits::beginFrameSlide (int track, int frameIndex)
{
    // The index is taken as given; slideFrame and endFrameSlide check theirs against the table.
    slide.track = SessionModel::clampTrack (track);
    slide.frameIndex = frameIndex;
    slide.before = context.session.getTrack (slide.track).chopFrames.get();
}

void ChopFrameEdits::slideFrame (int frameIndex, float newStart)
{
    if (slide.track < 0)
        return;

    auto& stored = context.session.getTrack (slide.track).chopFrames;
    auto frames = stored.get();

    if (frameIndex < 0 || frameIndex >= numInUse (frames))
        return;

    auto& frame = frames.frames[(size_t) frameIndex];
    // The start may go no further than 100 less the span: span 25 with newStart 0.9 asks for 90
    // and gets 75. A span above 100 leaves only 0.
    const auto start = std::clamp ((double) juce::jlimit (0.0f, 1.0f, newStart) * 100.0, 0.0, std::max (100.0 - frame.spanPercent, 0.0));

    if (juce::approximatelyEqual ((float) start, (float) frame.startPercent))
        return;

    // Straight to the engine; the undo step comes at the end.
    frame.startPercent = start;
    stored.store (frames);
}

bool ChopFrameEdits::endFrameSlide()
{
    if (slide.track < 0)
        return false;

    const auto taken = slide;
    // Cleared ahead of the exits below, so the slide is over whether or not a step is recorded.
    slide = {};
    const auto& now = context.session.getTrack (taken.track).chopFrames.get();
    const auto i = taken.frameIndex;

    // A table that changed shape meanwhile keeps the slid frame where it is, without a step.
    if (i < 0 || i >= numInUse (now) || now.count != taken.before.count)
        return false;

    const auto& before = taken.before.frames[(size_t) i];
    const auto& after = now.frames[(size_t) i];

    // A frame slid back to where it began gives no step, and neither does one whose span changed,
    // as that is not a pure move.
    if (! juce::approximatelyEqual (before.spanPercent, after.spanPercent)
        || juce::approximatelyEqual (before.startPercent, after.startPercent))
        return false;

    // From the frames before the slide to the frames now: the final frames are published once.
    const auto finalFrames = now;
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Move Fixed Frame",
                                       UndoableStateCommand::makeChopFramesAction (context.session, taken.track, finalFrames,
                                                                                   taken.before));
    return true;
}
