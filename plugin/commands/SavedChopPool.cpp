/*
 * Adds, removes and duplicates entries in a track's pool of saved chops. Each command takes a copy
 * of the pool, makes its checks, edits the copy and records it as one undo step; a refusal returns
 * before anything is recorded. Saving first snaps both ends to known anchors, so that ends coming
 * from single-precision positions match the stored double values. Entries in use fill the front of
 * the array without gaps, which appending at count and closing up after a delete preserve.
 */
#include "SavedChopPool.h"

#include "ChopPointQueries.h"
#include "SavedChopNames.h"

#include "core/UndoableStateCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Single-precision thresholds, widened as the waveform hands them over.
    const double snapDistance = (double) 0.0001f;
    // Both thresholds are in percent of the track, not in 0..1 positions.
    const double shortestStretch = (double) 0.05f;

    // Relative equality within one unit of the last place; non-finite values only equal themselves.
    // (The framework's own version of this release scales by the larger signed value instead.)
    bool approximatelyEqual (double a, double b) noexcept
    {
        // Equal infinities would subtract to NaN and fail the test below, so they are compared
        // directly.
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<double>::min()
            || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
    }
}

juce::String SavedChopPool::poolFullHint()
{
    return "Pool is full: this page already holds " + juce::String (Model::SavedChops::capacity) + " saved chops";
}

double SavedChopPool::snapToChopAnchor (int track, const std::vector<double>& activePositions, const Model::SavedChops& pool,
                                        float position) const
{
    const auto p = std::clamp ((double) position * 100.0, 0.0, 100.0);
    auto best = p;
    auto distance = snapDistance;

    const auto consider = [&] (double anchor)
    {
        // The limit shrinks with each hit, so the nearest anchor wins and a tie stays with the one
        // considered first. With no anchor in reach, the clamped position itself is returned.
        if (std::abs (anchor - p) < distance)
        {
            best = anchor;
            distance = std::abs (anchor - p);
        }
    };

    consider (0.0);
    consider (100.0);

    for (const auto anchor : activePositions)
        consider (anchor);

    for (int i = 0; i < std::min (pool.count, Model::SavedChops::capacity); ++i)
    {
        consider (pool.chops[(size_t) i].startPercent);
        consider (pool.chops[(size_t) i].endPercent);
    }

    const auto& frames = context.session.getTrack (track).chopFrames.get();

    for (int i = 0; i < std::min (frames.count, Model::ChopFrames::capacity); ++i)
    {
        const auto& frame = frames.frames[(size_t) i];
        consider (frame.startPercent);
        // Capped because start plus span can round to slightly above 100.
        consider (std::min (frame.startPercent + frame.spanPercent, 100.0));
    }

    return best;
}

int SavedChopPool::saveChopToPool (float start, float end)
{
    const auto track = context.shownTrack();
    const auto positions = getActiveChopPositions (context.session, track);

    if (positions.empty())
    {
        context.hintText.setStatus ("No chops to save yet: import audio and reveal chops with the slider first");
        return -1;
    }

    // Written as a negated comparison so that a NaN at either end is refused too.
    if (start < 0.0f || ! (start < end))
        return -1;

    auto pool = context.session.getTrack (track).savedChops.get();
    const auto s = snapToChopAnchor (track, positions, pool, start);
    const auto e = snapToChopAnchor (track, positions, pool, end);

    // Measured after snapping, since these are the ends that would be stored: 10 to 10.04 percent
    // is refused.
    if (e - s < shortestStretch)
    {
        context.hintText.setStatus ("Not enough free space here: the gap beside the saved chop is too small to hold another one");
        return -1;
    }

    if (refuseFullOrSaved (pool, s, e))
        return -1;

    // The new entry lands at the old count, so this must be read before appendNewChop raises it.
    const auto index = pool.count;
    const auto name = appendNewChop (pool, s, e);

    UndoableStateCommand::performEdit (context.session, context.undoManager, "Save Chop To Pool",
                                       UndoableStateCommand::makeSavedChopsAction (context.session, track, pool));
    context.hintText.setStatus ("Saved " + name + " to this page's pool");
    return index;
}

bool SavedChopPool::refuseFullOrSaved (const Model::SavedChops& pool, double start, double end)
{
    // Tested first, which also keeps the loop below inside the array and gives appendNewChop its
    // free slot.
    if (pool.count >= Model::SavedChops::capacity)
    {
        context.hintText.setStatus (poolFullHint());
        return true;
    }

    for (int i = 0; i < pool.count; ++i)
    {
        const auto& chop = pool.chops[(size_t) i];

        if (approximatelyEqual (chop.startPercent, start) && approximatelyEqual (chop.endPercent, end))
        {
            context.hintText.setStatus ("This chop is already saved as " + savedChopName (chop));
            return true;
        }
    }

    return false;
}

juce::String SavedChopPool::appendNewChop (Model::SavedChops& pool, double start, double end) const
{
    auto& entry = pool.chops[(size_t) pool.count];
    entry = {};
    entry.startPercent = start;
    entry.endPercent = end;
    // The id is chosen before the count rises, so the search leaves out the new slot.
    entry.id = smallestFreeSavedChopId (pool);
    // Takes the engine's fades as they are now; later changes to the config do not alter the
    // stored numbers.
    entry.chopFadeInSeconds = context.session.samplerEngineConfig.chopFadeInSeconds.load();
    entry.chopFadeOutSeconds = context.session.samplerEngineConfig.chopFadeOutSeconds.load();
    ++pool.count;
    const auto name = makeDefaultSavedChopName (pool);
    writeSavedChopName (entry, name);
    return name;
}

void SavedChopPool::deleteSavedChop (int track, int index)
{
    track = SessionModel::clampTrack (track);
    auto pool = context.session.getTrack (track).savedChops.get();

    if (index < 0 || index >= pool.count)
        return;

    // Closes the gap and keeps the order: with 4 entries and index 1, entries 2 and 3 move to 1
    // and 2, and slot 3 is reset.
    std::move (pool.chops.begin() + index + 1, pool.chops.begin() + pool.count, pool.chops.begin() + index);
    --pool.count;
    pool.chops[(size_t) pool.count] = {};

    UndoableStateCommand::performEdit (context.session, context.undoManager, "Delete Saved Chop",
                                       UndoableStateCommand::makeSavedChopsAction (context.session, track, pool));
}

void SavedChopPool::duplicateSavedChop (int track, int index)
{
    track = SessionModel::clampTrack (track);
    auto pool = context.session.getTrack (track).savedChops.get();

    if (index < 0 || index >= pool.count)
        return;

    if (pool.count >= Model::SavedChops::capacity)
    {
        context.hintText.setStatus (poolFullHint());
        return;
    }

    const auto copyIndex = pool.count;
    auto& copy = pool.chops[(size_t) copyIndex];
    copy = pool.chops[(size_t) index];
    ++pool.count;
    // The count already includes the copy, which still carries the source's id, so its own slot is
    // skipped.
    copy.id = smallestFreeSavedChopId (pool, copyIndex);

    const auto sourceName = savedChopName (copy);
    // A default name such as Chop 3 gets the lowest free number, while Kick becomes Kick copy.
    writeSavedChopName (copy, isDefaultSavedChopName (sourceName) ? makeDefaultSavedChopName (pool) : sourceName + " copy");

    UndoableStateCommand::performEdit (context.session, context.undoManager, "Duplicate Saved Chop",
                                       UndoableStateCommand::makeSavedChopsAction (context.session, track, pool));
    context.hintText.setStatus ("Duplicated " + juce::String (index + 1) + " as " + juce::String (copyIndex + 1));
}
