#pragma once

#include "core/SavedChops.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

struct TrackRecord;

// Reads one track's element of a saved state into its record. A missing section leaves the track's
// value as it is (so a partial state changes only what it holds), a section without "version"
// stores that section's defaults, and every value that later indexes, divides or sizes something
// is clamped here. Large values are built whole in a scratch copy before they are stored, so no
// mailbox ever carries a half-read value; the track is not one transaction, though: a block may
// render between two sections.
//
// Threads: message thread. Posts nothing to the engine: the track's audio follows the restored
// last-import path through the state's apply.
namespace TrackStateReader
{
    void restoreTrackState (TrackRecord&, const juce::ValueTree& trackElement);

    // The pool of a "SavedChopsTree" with "version": at most 20 readable items, ids repaired to
    // unique 0..19 and empty names given the first free "Chop N"; nothing otherwise.
    std::optional<Model::SavedChops> restoreSavedChops (const juce::ValueTree& section);
}
