#pragma once

#include "CommandContext.h"

// Changing the shown track's chop layout at a position the user points at: splitting a saved chop
// in two, and placing a locked chop marker (which splits instead when the position lies inside a
// saved chop). Each is one undo step; refusals only write a hint.
//
// Threads: the message thread.
class ChopSplitting
{
public:
    explicit ChopSplitting (CommandContext& commandContext) : context (commandContext) {}

    // The saved chop a split at the position would cut (the preferred one when the position is
    // inside it), or -1; a pool that is full, or a position too near the chop's edges, is refused
    // with a hint.
    int findSplittableSavedChop (const Model::SavedChops&, int preferredIndex, double positionPercent);

    void splitSavedChop (int preferredIndex, float position);
    void placeLockedChop (int preferredIndex, float position);

    // A fraction of the track in percent, in single precision as the waveform hands it over.
    static float positionToPercent (float position) noexcept;

private:
    CommandContext& context;
};
