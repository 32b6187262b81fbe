#pragma once

#include "CommandContext.h"

#include <vector>

// The commands that add saved chops to a track's pool and take them away: Save Chop To Pool (with
// its snapping to the nearest anchor), Delete Saved Chop and Duplicate Saved Chop. Each change is
// one undo step over the whole pool; refusals only write a hint.
//
// Threads: the message thread.
class SavedChopPool
{
public:
    explicit SavedChopPool (CommandContext& commandContext) : context (commandContext) {}

    // Saves the stretch between two fractions of the shown track; the new entry's index, or -1.
    int saveChopToPool (float start, float end);

    void deleteSavedChop (int track, int index);
    void duplicateSavedChop (int track, int index);

    // A position (fraction of the track) in percent, moved onto an anchor closer than 0.0001
    // percent: the track's ends, the active chop positions, the pool's edges and the chop frames'
    // edges; the earlier anchor wins a tie.
    double snapToChopAnchor (int track, const std::vector<double>& activePositions, const Model::SavedChops& pool, float position) const;

    // The hint of a full pool (the number is the pool's capacity, whatever the count).
    static juce::String poolFullHint();

    // True, with the hint that says why, when the pool is full or holds a chop over that span
    // (percent).
    bool refuseFullOrSaved (const Model::SavedChops& pool, double start, double end);

    // Appends a new chop over the span (percent) with the smallest free id, the session's fades
    // and the first free default name, which it returns; the pool must have room.
    juce::String appendNewChop (Model::SavedChops& pool, double start, double end) const;

private:
    CommandContext& context;
};
