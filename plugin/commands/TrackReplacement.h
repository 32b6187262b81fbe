#pragma once

#include "CommandContext.h"

// The whole-track commands: copying one track onto another (its settings, chops, pool, rack and
// frames here, its audio through the engine) and returning a track to an empty one with default
// settings. Both are refused while the engine runs a job on track audio, and both report through
// the hint slot. Neither is an undo step; after an accepted one the track's earlier steps stay in
// the history but change nothing: they would put chops back over audio they were never made for.
//
// Threads: the message thread.
class TrackReplacement
{
public:
    explicit TrackReplacement (CommandContext& commandContext) : context (commandContext) {}

    // Indexes outside 0..8, or equal ones, are ignored without a hint.
    void duplicateTrack (int source, int target);
    void deleteTrack (int track);

    // "A" for track 0 .. "I" for track 8.
    static juce::String trackLetter (int track);

    // Whether the track holds anything of its own that a duplicate onto it would overwrite besides
    // audio: saved chops, frames, an effects rack changed from a new track's, or a name. The rack
    // panel's selection does not count. Message thread: reads the working copies.
    static bool holdsModelData (const TrackRecord& track);

private:
    // After an accepted replacement: the change is announced and the hint set; the history stays.
    void finishReplacement (const juce::String& done);

    CommandContext& context;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TrackReplacement)
};
